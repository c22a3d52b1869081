// The journal: what each change writes, what a launch makes of the journal it finds (torn,
// another file's, sealed by a compaction a crash cut short), and a disk that fills up.

#include "offline_store/store_journal.h"

#include <sys/mount.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "store_fixture.h"

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

// Checks the journal next to the store file: changes append records to it, save_store and
// finish_ride fold it into the file, and a launch applies what it finds over the file. The tests
// let one store make both, then cut, swap or starve them and compare the document a later store
// reads with the one expected. stored_bytes reads the file alone while file_bytes opens a store on
// file and journal, so together they tell an append from a compaction. The full-disk test uses a
// path of its own on a small mounted file system.
qint64 size_of(const QString& path) {
    return QFileInfo(path).size();
}

// Builds i + 1 points and takes the last, so point i is the one a longer ride has there:
// a_point(2) has the client_id live-p2 and lies 2e-5 degrees from the first on both axes.
Map a_point(int i) {
    return make_ride("live", i + 1).list(u"points").at(i).to_map();
}

}  // namespace

TEST_F(StoreTest, EachChangeAppendsASmallRecordAndLeavesTheFileAlone) {
    auto store = open_store();
    for (int i = 0; i < 12; ++i)
        store->finish_ride(make_ride(QStringLiteral("old-%1").arg(i), 700));
    store->flush();
    // Read without the journal: the twelve rides, 8,400 points in all, must be in the file itself,
    // as finish_ride compacts.
    const QByteArray history = stored_bytes();
    ASSERT_GT(history.size(), 1'000'000);

    Map ride = make_ride("live", 0);
    store->create_ride(ride);
    store->flush();
    // Measured after create_ride, so the record that starts the ride stays out of the average.
    const qint64 before = size_of(journal());
    constexpr int kPoints = 200;
    for (int i = 0; i < kPoints; ++i) {
        ride.list(u"points").append(a_point(i));
        ride.insert("duration_s", i * 3);
        store->update_ride(ride);
    }
    const Map mark{{"id", "w1"}, {"kind", "MUD"}, {"ride_id", "live"}};
    ride.list(u"waypoints").append(mark);
    store->add_report(mark, false);
    store->update_ride(ride);
    store->set_ride_server_id("live", "srv-1");
    store->add_vehicle(Map{{"id", "v1"}, {"nickname", "Blue"}});
    EXPECT_TRUE(store->flush());

    EXPECT_EQ(stored_bytes(), history) << "no whole write while riding";
    // The bound allows the journal to grow by less than 203 * 1024 = 207,872 bytes. A single copy
    // of the history, over 1,000,000 bytes, would already come to more than 4,900 per change.
    const qint64 per_change = (size_of(journal()) - before) / (kPoints + 3);
    EXPECT_LT(per_change, 1024) << "a record is the change, never the history";
    EXPECT_EQ(file_bytes(), to_json(store->data));

    // Finishing folds the journal into the file.
    store->finish_ride(ride);
    EXPECT_TRUE(store->flush());
    EXPECT_FALSE(QFile::exists(journal()));
    EXPECT_EQ(stored_bytes(), to_json(store->data));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StoreTest, EveryKindOfChangeIsReadBackInOrder) {
    auto store = open_store();
    store->add_vehicle(Map{{"id", "v1"}});
    store->save_store();  // a file under the journal
    Map ride = make_ride("r1", 3, 1);
    store->create_ride(ride);
    store->queue_operation("create_vehicle", Map{{"id", "v2"}});
    store->update_queued_vehicle("v2", Map{{"id", "v2"}, {"nickname", "Red"}});
    // `v1` is in the file already. Whatever a second add does to the live document, the replay has
    // to do as well, and the removal below then has to meet the same list.
    store->add_vehicle(Map{{"id", "v1"}, {"nickname", "again"}});
    store->add_vehicle(Map{{"id", "v2"}});
    store->remove_vehicle("v1");
    EXPECT_TRUE(store->save_trail("t1"));
    EXPECT_TRUE(store->save_trail("t2"));
    EXPECT_FALSE(store->save_trail("t1"));
    store->add_region(Map{{"id", "g1"}});
    store->add_report(Map{{"kind", "MUD"}});
    store->set_ride_server_id("r1", "srv-1");
    const QString first = store->data.list(u"pending").at(0).to_map().text(u"client_id");
    EXPECT_TRUE(store->remove_operation(first));
    EXPECT_FALSE(store->remove_operation(first));
    store->queue_operation("save_trail", Map{{"trail_id", "t3"}});
    EXPECT_EQ(store->claim_operations("rider-1"), store->pending_count());
    store->withdraw_queued_vehicle("v2");
    ride.insert("name", "Renamed");
    store->mark_ride_changed("r1");
    store->queue_operation("rename_ride", Map{{"id", "r1"}, {"name", "Renamed"}});
    store->withdraw_queued_ride("r1", {"rename_ride"});
    store->update_ride(make_ride("r2", 2));
    EXPECT_TRUE(store->remove_ride("r2"));
    EXPECT_TRUE(store->flush());
    // No save_store follows the early one, because it would fold the records into the file.
    // Without a journal the comparison below would pass with no record replayed.
    ASSERT_TRUE(QFile::exists(journal()));
    EXPECT_EQ(file_bytes(), to_json(store->data));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StoreTest, ATornOrDamagedLastRecordIsPassedOver) {
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> spoil;
    };
    // The first three spoil the last record, the one with ROCK; the fourth adds 4,096 zero bytes
    // behind whole records. In the second, lastIndexOf finds where the last record's JSON begins
    // and the chop takes six bytes more, so the cut falls in front of that JSON.
    const Case cases[] = {
        {"cut in its bytes", [](QByteArray& b) { b.chop(7); }},
        {"cut in its length", [](QByteArray& b) { b.chop(b.size() - b.lastIndexOf("[[\"") + 6); }},
        {"a byte changed", [](QByteArray& b) { b[b.size() - 3] = char(b[b.size() - 3] ^ 0x20); }},
        {"zeros after it (a preallocated tail)", [](QByteArray& b) { b.append(4096, '\0'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        warnings.clear();
        // `before_last` is the document with MUD alone, `all` the one with ROCK as well. The store
        // closes at the end of the block, before its journal is spoilt.
        QByteArray before_last;
        QByteArray all;
        {
            auto store = open_store();
            store->add_vehicle(Map{{"id", "v1"}});
            store->add_report(Map{{"kind", "MUD"}}, false);
            store->flush();
            before_last = to_json(store->data);
            store->add_report(Map{{"kind", "ROCK"}}, false);
            store->flush();
            all = to_json(store->data);
        }
        QByteArray bytes = *read_whole_file(journal());
        c.spoil(bytes);
        ASSERT_TRUE(write_file_atomically(journal(), bytes));
        auto store = open_store();
        const bool kept_last = QByteArray(c.name).startsWith("zeros");
        EXPECT_EQ(to_json(store->data), kept_last ? all : before_last);
        EXPECT_TRUE(warnings.empty());
        // Appending goes on from the last whole record.
        store->add_report(Map{{"kind", "SAND"}}, false);
        // The new record must land where the next launch gets to it, not behind damaged bytes. The
        // reports then are MUD and SAND, or MUD, ROCK and SAND in the case with zeros.
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(file_bytes(), to_json(store->data));
    }
}

// A kill during a compaction, at each step of it, leaves the old file with its journal or the
// new file with a journal that says so; never a change applied twice or lost.
TEST_F(StoreTest, ACompactionCutShortAtAnyStepLosesAndRepeatsNothing) {
    // The old file holds MUD and its journal ROCK, while the new file holds both. Each case must
    // therefore give MUD, ROCK: without ROCK a change was lost, and with two the journal was
    // applied over a file that already had it.
    auto store = open_store();
    store->add_report(Map{{"kind", "MUD"}}, false);
    store->save_store();
    store->add_report(Map{{"kind", "ROCK"}}, false);  // appended: applied twice it would show
    store->flush();
    const QByteArray old_file = stored_bytes();
    // Its records, without the zeros held ahead of them while the store is open: where the
    // writer appends the seal.
    QByteArray old_journal = *read_whole_file(journal());
    while (old_journal.endsWith('\0')) old_journal.chop(1);
    const QByteArray document = to_json(store->data);
    store->save_store();
    store->flush();
    const QByteArray new_file = stored_bytes();
    const FileIdentity new_identity = *identity_of(file());
    store.reset();

    struct Case {
        const char* name;
        bool new_file_in_place;
        QByteArray journal;
        QByteArray temporary;  // the compaction's file not yet renamed
        size_t warnings;
    };
    // The seal names the compacted file's identity, so a launch can tell from the file in place
    // whether the records are already in it.
    const QByteArray sealed = old_journal + encode_journal_seal(new_identity);
    const Case cases[] = {
        {"killed while writing the new file", false, old_journal, new_file.left(40), 0},
        {"killed after sealing, before the rename", false, sealed, new_file, 0},
        {"killed after the rename, before the journal went", true, sealed, {}, 0},
        {"killed after the journal went", true, {}, {}, 0},
        {"a journal of the old file, not sealed (another build compacted)",
         true,
         old_journal,
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        // The files as the crash left them, with their identities as the writer saw them.
        ASSERT_TRUE(write_file_atomically(file(), c.new_file_in_place ? new_file : old_file));
        if (!c.journal.isEmpty()) {
            QByteArray journal_bytes = c.journal;
            if (!c.new_file_in_place) {
                // The old file is a new inode now: the journal names it as it is.
                journal_bytes.replace(0, kJournalHeaderBytes,
                                      encode_journal_header(*identity_of(file())));
            } else if (journal_bytes.size() > old_journal.size()) {
                // Writing the file again gives it a new identity, so the old seal is cut off by
                // its length and one for the file in place is added. The unsealed journal is no
                // longer than `old_journal` and takes neither branch: its header goes on naming
                // the old file, which is what the last case needs.
                const FileIdentity in_place = *identity_of(file());
                journal_bytes.chop(journal_bytes.size() - old_journal.size());
                journal_bytes += encode_journal_seal(in_place);
            }
            ASSERT_TRUE(write_file_atomically(journal(), journal_bytes));
        }
        // A compaction's leftover must not be taken for the store file, whether it is cut at 40
        // bytes or whole.
        if (!c.temporary.isEmpty()) {
            ASSERT_TRUE(write_file_atomically(file() + ".new", c.temporary));
        }

        auto relaunched = open_store();
        EXPECT_EQ(to_json(relaunched->data), document);
        EXPECT_EQ(warnings.size(), c.warnings);
        if (c.warnings > 0) {
            EXPECT_EQ(QDir(dir.path()).entryList({"*.journal-aside-*"}, QDir::Files).size(), 1);
        }
    }
}

TEST_F(StoreTest, AJournalOfAnotherStoreFileIsSetAsideNotApplied) {
    {
        auto store = open_store();
        store->add_report(Map{{"kind", "MUD"}}, false);
        store->save_store();
        store->add_report(Map{{"kind", "ROCK"}}, false);
    }
    const QByteArray journal_bytes = *read_whole_file(journal());
    // The store file replaced by another (a restore, another build's compaction).
    write_file(R"({"rides":{},"reports":[{"kind":"ICE"}]})");
    ASSERT_TRUE(write_file_atomically(journal(), journal_bytes));
    auto store = open_store();
    // ICE alone: the journal's ROCK belongs to the replaced file and must not be laid over this
    // one.
    EXPECT_EQ(store->data.list(u"reports").size(), 1);
    EXPECT_EQ(warnings.size(), 1u);
    const QStringList aside = QDir(dir.path()).entryList({"*.journal-aside-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(read_whole_file(dir.filePath(aside.first())), journal_bytes);
    store->add_report(Map{{"kind", "SAND"}}, false);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(file_bytes(), to_json(store->data));
    // file_bytes has opened another store by now, so the unchanged count also shows that the new
    // journal fits the new file and is not set aside in turn.
    EXPECT_EQ(warnings.size(), 1u);
}

// A real full disk: a small file system filled up while a ride goes on.
TEST_F(StoreTest, AFullDiskKeepsEveryChangeAndWritesItOnceThereIsRoom) {
    const QString mount_point = dir.filePath("small");
    QDir().mkpath(mount_point);
    if (::mount("tmpfs", QFile::encodeName(mount_point).constData(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    // Declared before the store and so destroyed after it, also when an ASSERT leaves the test
    // early. MNT_DETACH takes the mount out of the tree even while something on it is open.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{mount_point};
    const QString path = mount_point + "/kelvaro_offline.json";
    auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path, &clock, &random});
    bool told = false;
    QObject::connect(store.get(), &OfflineStore::storage_failing_changed,
                     [&](bool failing) { told = told || failing; });
    Map ride = make_ride("live", 0);
    store->create_ride(ride);
    ASSERT_TRUE(store->flush());

    // Whatever room is left goes to a file of someone else's.
    const QString filler = mount_point + "/filler";
    {
        QFile fill(filler);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // flush empties QFile's own buffer, so the loop ends when the disk refuses a block and not
        // some blocks later.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    // `i` counts the points of both loops and is compared with the ride read back at the end. A
    // full disk need not fail the first record, as the journal can hold room ahead of its records,
    // so points are added until the store reports failure.
    int i = 0;
    for (; i < 3000 && !store->storage_failing(); ++i) {
        ride.list(u"points").append(a_point(i));
        store->update_ride(ride);
        store->flush();
    }
    ASSERT_TRUE(store->storage_failing()) << "the disk never filled up";
    // These 20 points and the finish arrive while storage is failing; the document must keep them
    // until there is room.
    for (int k = 0; k < 20; ++k, ++i) {
        ride.list(u"points").append(a_point(i));
        store->update_ride(ride);
    }
    store->finish_ride(ride);
    EXPECT_FALSE(store->flush());
    for (int k = 0; k < 20 && !told; ++k) QCoreApplication::processEvents();
    EXPECT_TRUE(told) << "the app is told at once";
    EXPECT_EQ(warnings.size(), 1u) << "one warning for the streak";
    const QByteArray document = to_json(store->data);

    QFile::remove(filler);
    // Nothing is saved or flushed here: the store has to try again by itself from the event loop.
    // 200 turns of 50 ms give it about ten seconds.
    for (int k = 0; k < 200 && store->storage_failing(); ++k) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    EXPECT_FALSE(store->storage_failing());
    store.reset();
    OfflineStore relaunched(OfflineStore::Options{path, &clock, &random});
    EXPECT_EQ(to_json(relaunched.data), document) << "nothing is missing";
    EXPECT_EQ(relaunched.data.map(u"rides").map(u"live").list(u"points").size(), i);
}
