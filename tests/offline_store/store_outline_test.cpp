// A launch that reads the store file by the outline the writer left beside it: the same
// document as a whole read, and a whole read whenever the outline cannot be trusted.

#include "offline_store/store_outline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <functional>

#include "store_fixture.h"

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

void let_idle_work_run() {
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

// Overwrites the bytes after the `nth` occurrence of `after` in place, then sets the file's
// times back, as a writer that keeps the size and the time (or damage on disk) would.
void edit_in_place(const QString& path, const QByteArray& after, const QByteArray& with,
                   int nth = 0) {
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    const QByteArray bytes = read_whole_file(path).value_or(QByteArray());
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i) at = bytes.indexOf(after, at + 1);
    ASSERT_GE(at, 0) << after.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at + after.size()));
    ASSERT_EQ(file.write(with), with.size());
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

class OutlineTest : public StoreTest {
protected:
    QString outline() const { return file() + ".outline"; }

    // Three finished rides whose points are held as text, a small one, a report and a key of a
    // peer's, saved by the store: the file and its outline.
    QByteArray save_history() {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        auto store = open_store();
        for (int i = 0; i < 3; ++i) {
            Map ride = make_ride(QStringLiteral("r%1").arg(i), 150, 1);
            ride.insert("distance_m", 13644.0 + i);
            store->finish_ride(ride);
        }
        store->update_ride(make_ride("small", 2));
        store->add_report(Map{{"kind", "MUD"}, {"latitude", 34.7}, {"longitude", -92.2}});
        store->data.insert(
            "from_a_peer",
            Map{{"whole", qint64(9007199254740993)}, {"negative_zero", -0.0}, {"real_whole", 3.0}});
        store->save_store();
        store.reset();
        // The rides just recorded are not in the outline yet: the next launch reads them with
        // the small part, and names them in a new outline.
        open_store()->flush();
        const std::optional<StoreOutline> written = decode_outline(*read_whole_file(outline()));
        EXPECT_TRUE(written && written->holes.size() >= 3);
        return file_bytes();
    }
};

TEST_F(OutlineTest, StoreReopenedByItsOutlineEqualsOneReadWhole) {
    const QByteArray saved = save_history();
    QTemporaryDir other;
    const QString whole_path = other.filePath("kelvaro_offline.json");
    for (bool warmed : {false, true}) {
        SCOPED_TRACE(warmed ? "after the idle-time check" : "before it");
        ASSERT_TRUE(write_file_atomically(whole_path, file_bytes()));
        QFile::remove(whole_path + ".outline");
        auto by_outline = open_store();
        auto whole = std::make_unique<OfflineStore>(OfflineStore::Options{whole_path, &clock});
        ASSERT_TRUE(by_outline->loaded_by_outline());
        ASSERT_FALSE(whole->loaded_by_outline());
        if (warmed) let_idle_work_run();
        // Every key in its order, every number of its type.
        EXPECT_EQ(by_outline->data, whole->data);
        EXPECT_EQ(by_outline->data.keys(), whole->data.keys());
        EXPECT_EQ(by_outline->data.map(u"rides").keys(), whole->data.map(u"rides").keys());
        EXPECT_EQ(to_json(by_outline->data), file_bytes());

        // A file read whole gets its outline too, and the next launch goes by it.
        whole->flush();
        auto relaunched = std::make_unique<OfflineStore>(OfflineStore::Options{whole_path});
        EXPECT_TRUE(relaunched->loaded_by_outline());
        EXPECT_EQ(relaunched->data, whole->data);
        relaunched.reset();

        // The same changes in both, saved: the same bytes, which are a full write's.
        for (OfflineStore* store : {by_outline.get(), whole.get()}) {
            Map ride = store->data.map(u"rides").map(u"r1");
            ride.list(u"points").at(5).to_map().insert("speed_mps", 7.25);
            store->update_ride(ride);
            store->data.map(u"rides").map(u"r2").list(u"points").remove_at(0);
            store->save_store();
            store->flush();
        }
        EXPECT_EQ(file_bytes(), read_whole_file(whole_path).value_or(""));
        EXPECT_EQ(file_bytes(), to_json(whole->data));
    }
    EXPECT_NE(file_bytes(), saved);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OutlineTest, OutlineThatDoesNotFitTheFileIsPassedOverForAWholeRead) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool readable;
    };
    const auto rewrite_outline = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = read_whole_file(outline()).value_or(QByteArray());
        change(bytes);
        ASSERT_TRUE(write_file_atomically(outline(), bytes));
    };
    const Case cases[] = {
        {"no outline", [&] { QFile::remove(outline()); }, true},
        {"outline cut short", [&] { rewrite_outline([](QByteArray& b) { b.chop(5); }); }, true},
        {"outline with a changed byte",
         [&] {
             rewrite_outline([](QByteArray& b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 1); });
         },
         true},
        {"outline whose holes are moved, checksum and all",
         [&] {
             StoreOutline moved = *decode_outline(*read_whole_file(outline()));
             ASSERT_GE(moved.holes.size(), 2u);
             moved.holes[1].offset += 1;
             ASSERT_TRUE(write_file_atomically(outline(), encode_outline(moved)));
         },
         true},
        {"file replaced by another writer",
         [&] {
             auto other = open_store();
             Map ride = other->data.map(u"rides").map(u"r0");
             ride.insert("name", "Changed by another copy of the app");
             QFile::remove(outline());
             Map document = other->data.deep_copy();
             document.map(u"rides").insert("r0", ride.deep_copy());
             other.reset();
             write_file(to_json(document));
         },
         true},
        {"file changed in place, its time set back",
         [&] { edit_in_place(file(), R"("id":"r2","name":")", "Trail Fun!"); }, true},
        {"file replaced by text that is not JSON", [&] { write_file("not json at all"); }, false},
        {"a number beyond a double put in place, the time set back",
         [&] { edit_in_place(file(), R"("distance_m":)", "1e99999"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save_history();
        c.spoil();
        if (HasFatalFailure()) return;
        const QByteArray on_disk = file_bytes();
        warnings.clear();
        auto store = open_store();
        EXPECT_FALSE(store->loaded_by_outline());
        store->flush();
        if (c.readable) {
            EXPECT_EQ(to_json(store->data), on_disk);
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(to_json(store->data), kStartDocument);
            EXPECT_EQ(warnings.size(), 1u);
            EXPECT_EQ(QDir(dir.path()).entryList({"*.unreadable-*"}, QDir::Files).size(), 1);
        }
    }
}

// Damage on disk inside text the launch did not read: found at the idle-time check (or when
// the text is first built), the rest is kept, the damaged part starts empty, and the file as
// it was is kept aside for whoever can mend it.
TEST_F(OutlineTest, DamageInTextTheLaunchDidNotReadKeepsTheRestAndTheFileAside) {
    struct Case {
        const char* name;
        QByteArray after;
        QByteArray with;
        bool read_first;
    };
    const Case cases[] = {
        {"a broken character, found at idle", R"("client_id":"r1-p10")", "#", false},
        {"a broken character, the ride read and saved first", R"("client_id":"r1-p10")", "#", true},
        {"a number beyond a double, found at idle", R"("r1-p11","longitude":)", "1e999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save_history();
        edit_in_place(file(), c.after, c.with);
        const QByteArray damaged = file_bytes();
        warnings.clear();
        auto store = open_store();
        ASSERT_TRUE(store->loaded_by_outline());
        const Map rides = store->data.map(u"rides");
        if (c.read_first) {
            EXPECT_EQ(rides.map(u"r1").list(u"points").size(), 0);
            store->save_store();
        }
        let_idle_work_run();
        store->flush();

        EXPECT_EQ(warnings.size(), 1u);
        const QStringList kept = QDir(dir.path()).entryList({"*.damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(read_whole_file(dir.filePath(kept.first())), damaged);
        EXPECT_EQ(rides.map(u"r1").list(u"points").size(), 0);
        EXPECT_EQ(rides.map(u"r0").list(u"points").size(), 150);
        EXPECT_EQ(rides.map(u"r2").list(u"points").size(), 150);
        EXPECT_EQ(rides.map(u"r1").text(u"name"), "Trail Ride");
        EXPECT_EQ(file_bytes(), to_json(store->data)) << "the file is whole again";

        store.reset();
        auto relaunched = open_store();
        let_idle_work_run();
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(relaunched->data.map(u"rides").map(u"r2").list(u"points").size(), 150);
    }
}

// Another program cuts the file short in place while the launch has it mapped: the text it no
// longer holds reads as damage (no SIGBUS), what was read is kept and the file is whole again.
TEST_F(OutlineTest, AFileCutShortWhileMappedReadsAsDamageNotACrash) {
    const QByteArray saved = save_history();
    warnings.clear();
    auto store = open_store();
    ASSERT_TRUE(store->loaded_by_outline());
    const qsizetype cut = saved.indexOf(R"("client_id":"r2-p0")");
    ASSERT_GT(cut, saved.indexOf(R"("client_id":"r1-p149")"));
    ASSERT_EQ(::truncate(QFile::encodeName(file()).constData(), cut), 0);
    let_idle_work_run();
    store->flush();

    const Map rides = store->data.map(u"rides");
    EXPECT_EQ(rides.map(u"r0").list(u"points").size(), 150);
    EXPECT_EQ(rides.map(u"r1").list(u"points").size(), 150);
    EXPECT_EQ(rides.map(u"r2").list(u"points").size(), 0);
    EXPECT_EQ(rides.map(u"r2").text(u"name"), "Trail Ride");
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.damaged-*"}, QDir::Files).size(), 1);
    EXPECT_EQ(file_bytes(), to_json(store->data)) << "the file is whole again";
}
