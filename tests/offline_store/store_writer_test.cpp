// The writer thread: order, failures, and what a killed process leaves on disk.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <csignal>

#include "store_fixture.h"

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

constexpr char kChildDirVariable[] = "KELVARO_STORE_CRASH_CHILD_DIR";
constexpr char kChildShapeVariable[] = "KELVARO_STORE_CRASH_SHAPE";

// How many rides of how many points the crash states hold.
struct CrashShape {
    int rides = 20;
    int points = 800;
};

CrashShape child_shape() {
    const QStringList parts = qEnvironmentVariable(kChildShapeVariable).split('x');
    if (parts.size() != 2) return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

// Several MB of rides plus queued copies; state `counter` differs from its neighbours in the
// counter and in the name of one ride, so every state the child saves is distinct and can be
// rebuilt here from its counter alone.
Map crash_state(qint64 counter, CrashShape shape = {}) {
    Map rides;
    List pending;
    for (int i = 0; i < shape.rides; ++i) {
        const QString id = QStringLiteral("ride-%1").arg(i);
        Map ride = make_ride(id, shape.points, 2);
        // The last counter up to `counter` that renamed this ride.
        if (counter >= i)
            ride.insert("name",
                        QStringLiteral("Ride %1").arg(counter - (counter - i) % shape.rides));
        rides.insert(id, ride);
        if (i % 4 == 0)
            pending.append(Map{{"client_id", id + "-op"},
                               {"kind", "finish_ride"},
                               {"payload", make_ride(id, shape.points, 2)},
                               {"queued_at", "2026-03-04T05:06:07"}});
    }
    Map state{{"rides", rides},         {"ride_server_ids", Map()}, {"pending", pending},
              {"saved_trails", List()}, {"regions", List()},        {"vehicles", List()},
              {"reports", List()}};
    state.insert("counter", counter);
    return state;
}

}  // namespace

TEST_F(StoreTest, ManyQuickSavesEndWithTheNewestDocument) {
    auto store = open_store();
    store->update_ride(make_ride("big", 3000));
    for (int i = 0; i < 300; ++i) {
        store->data.insert("counter", i);
        if (i % 10 == 0) store->save_trail(QString::number(i));
        store->save_store();
    }
    expect_file_matches(*store);
    EXPECT_EQ(file_document().to_map().integer(u"counter", -1), 299);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({"kelvaro_offline.json", "kelvaro_offline.json.outline"}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StoreTest, FailedWriteKeepsTheOldFileAndTheNextSaveCatchesUp) {
    struct Case {
        const char* name;
        std::function<void()> break_writes;
        std::function<void()> mend_writes;
        bool journal_refused;  // else only the whole file is
    };
    // Running as root makes read-only directories writable, so the limits are the kernel's.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const Case cases[] = {
        {"file size limit",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved;
             small.rlim_cur = 64 * 1024;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &saved); }, true},
        {"store path taken by a directory",
         [&] {
             QFile::remove(file() + ".new");
             QDir().mkpath(file() + ".new/inside");
         },
         [&] { QDir(file() + ".new").removeRecursively(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        warnings.clear();
        auto store = open_store();
        store->add_vehicle(Map{{"id", "v1"}});
        store->save_store();
        store->flush();
        const QByteArray old_file = stored_bytes();

        c.break_writes();
        store->update_ride(make_ride("r1", 1500));  // well over 64 KiB
        store->save_store();
        EXPECT_FALSE(store->flush());
        EXPECT_TRUE(store->storage_failing());
        store->add_vehicle(Map{{"id", "v2"}});
        store->flush();
        c.mend_writes();

        EXPECT_EQ(warnings.size(), 1u) << "one warning per streak of failures";
        EXPECT_EQ(stored_bytes(), old_file);
        if (!c.journal_refused) {
            // Only the whole write failed: the journal holds every change.
            EXPECT_EQ(file_bytes(), to_json(store->data));
        }
        EXPECT_EQ(store->data.list(u"vehicles").size(), 2) << "the document stays current";

        // Tried again until the disk takes it, with no operation needed to start it.
        for (int i = 0; i < 200 && store->storage_failing(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        EXPECT_FALSE(store->storage_failing());
        store->add_report(Map{{"kind", "MUD"}}, false);
        expect_file_matches(*store);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList({"kelvaro_offline.json", "kelvaro_offline.json.outline"}));

        // A later failure starts a new streak, with its own warning.
        c.break_writes();
        store->update_ride(make_ride("r2", 1500));
        store->save_store();
        store->flush();
        c.mend_writes();
        EXPECT_EQ(warnings.size(), 2u);
    }
}

// Starts the child test `name` on `dir`, lets it get ready and work on for a random while
// between `from_ms` and `to_ms`, then kills it (SIGKILL: no destructor, no flush). What it
// printed is left in `output`.
void kill_child_when_busy(const char* name, const QString& dir, const QString& shape, int from_ms,
                          int to_ms, QByteArray* output) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildDirVariable, dir);
    if (!shape.isEmpty()) env.insert(kChildShapeVariable, shape);
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StoreCrashChild.") + name});
    ASSERT_TRUE(child.waitForStarted(10'000));
    while (!output->contains("child-ready")) {
        ASSERT_TRUE(child.waitForReadyRead(60'000)) << output->toStdString();
        *output += child.readAllStandardOutput();
    }
    QThread::msleep(QRandomGenerator::global()->bounded(from_ms, to_ms));
    *output += child.readAllStandardOutput();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10'000));
}

// Run only as the child of the test below: saves changing states until it is killed.
TEST(StoreCrashChild, SavesUntilKilled) {
    const QString dir = qEnvironmentVariable(kChildDirVariable);
    if (dir.isEmpty()) GTEST_SKIP() << "runs only as the child of a crash test";
    const CrashShape shape = child_shape();
    // Opened on state 0 as the parent wrote it, so that the rides are read as a phone reads them.
    OfflineStore store({dir + "/kelvaro_offline.json"});
    for (qint64 counter = 1;; ++counter) {
        const QString id = QStringLiteral("ride-%1").arg(counter % shape.rides);
        store.data.map(u"rides").map(id).insert("name", QStringLiteral("Ride %1").arg(counter));
        store.mark_ride_changed(id);
        store.data.insert("counter", counter);
        store.save_store();
        if (counter % 8 == 0) store.flush();  // keep a steady stream of completed writes
        // Ready once a changed state is on disk, so that the kill lands among later writes.
        if (counter == 8) {
            std::fputs("child-ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

// Kills a child that saves changing states of `shape` a few times; each time the file must be
// one whole state that the child saved.
void expect_kills_leave_whole_states(const QString& dir, CrashShape shape, int rounds) {
    const QByteArray start = to_json(crash_state(0, shape));
    // Under the sanitizers the child is slower; the delays still land inside write streams.
    qint64 latest = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(write_file_atomically(dir + "/kelvaro_offline.json", start));
        QByteArray output;
        kill_child_when_busy("SavesUntilKilled", dir,
                             QStringLiteral("%1x%2").arg(shape.rides).arg(shape.points), 30, 400,
                             &output);
        if (::testing::Test::HasFatalFailure()) return;

        const QByteArray bytes = read_whole_file(dir + "/kelvaro_offline.json").value_or("");
        const std::optional<Value> on_disk = parse_json(bytes);
        ASSERT_TRUE(on_disk && on_disk->is_map()) << "the file must parse after a kill";
        const qint64 counter = on_disk->to_map().integer(u"counter", -1);
        ASSERT_GE(counter, 0);
        EXPECT_TRUE(bytes == to_json(crash_state(counter, shape))) << "counter " << counter;
        // Whatever outline the kill left beside the file, the next launch reads that state.
        OfflineStore relaunched({dir + "/kelvaro_offline.json"});
        EXPECT_TRUE(to_json(relaunched.data) == bytes) << "counter " << counter;
        latest = std::max(latest, counter);
    }
    EXPECT_GT(latest, 0) << "the child was killed before it saved anything after the start";
}

// Run only as the child of the test below: records a ride point by point until it is killed,
// folding the journal into the file every few points, and says which points are kept.
TEST(StoreCrashChild, RidesUntilKilled) {
    const QString dir = qEnvironmentVariable(kChildDirVariable);
    if (dir.isEmpty()) GTEST_SKIP() << "runs only as the child of a crash test";
    OfflineStore store({dir + "/kelvaro_offline.json"});
    Map ride = make_ride("live", 0);
    store.create_ride(ride);
    for (int i = 0;; ++i) {
        ride.list(u"points").append(make_ride("live", i + 1).list(u"points").at(i));
        ride.insert("duration_s", i);
        store.update_ride(ride);
        if (i % 25 == 24) store.save_store();
        if (store.flush()) std::printf("kept %d\n", i + 1);
        if (i == 8) std::puts("child-ready");
        std::fflush(stdout);
    }
}

// The ride the child above recorded, after `points` points, as a relaunch must read it.
Map ride_after(int points) {
    Map ride = make_ride("live", points);
    ride.insert("duration_s", points - 1);
    return ride;
}

TEST_F(StoreTest, KilledWhileSavingARideKeepsEveryPointSavedBeforeTheKill) {
    const CrashShape shape{20, 200};
    const Map start = crash_state(0, shape);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        ASSERT_TRUE(write_file_atomically(file(), to_json(start)));
        QByteArray output;
        kill_child_when_busy("RidesUntilKilled", dir.path(), {}, 20, 600, &output);
        if (HasFatalFailure()) return;
        const qsizetype last = output.lastIndexOf("kept ");
        const int kept = output.mid(last + 5, output.indexOf('\n', last) - last - 5).toInt();

        warnings.clear();
        OfflineStore relaunched({file()});
        EXPECT_TRUE(warnings.empty());
        const Map ride = relaunched.data.map(u"rides").map(u"live");
        const int points = int(ride.list(u"points").size());
        EXPECT_GE(points, kept) << "a point the child was told is saved is gone";
        EXPECT_EQ(to_json(ride), to_json(ride_after(points))) << points << " points";
        Map rest = relaunched.data.deep_copy();
        rest.map(u"rides").remove(u"live");
        List pending = rest.list(u"pending");
        ASSERT_EQ(pending.size(), start.list(u"pending").size() + 1);
        EXPECT_EQ(pending.at(pending.size() - 1).to_map().text(u"kind"), "create_ride");
        pending.remove_at(pending.size() - 1);
        EXPECT_TRUE(to_json(rest) == to_json(start)) << "the history is as it was";
    }
}

TEST_F(StoreTest, KilledWhileSavingLeavesOneWholeSavedState) {
    expect_kills_leave_whole_states(dir.path(), CrashShape{}, 4);
}

TEST_F(StoreTest, KilledWhileSavingAFiveHundredRideHistoryLeavesOneWholeSavedState) {
    // A history of 500 rides (about 2.5 MB), read lazily by the child as at a phone's launch.
    expect_kills_leave_whole_states(dir.path(), CrashShape{500, 20}, 2);
}

TEST_F(StoreTest, WrittenTellsWhenAWriteIsOnTheDiskAndNotWhileTheDiskRefusesIt) {
    auto store = open_store();
    QList<quint64> written;
    QObject::connect(store.get(), &OfflineStore::written, [&](quint64 w) { written << w; });
    const auto confirmed = [&](quint64 write) {
        return std::any_of(written.begin(), written.end(), [&](quint64 w) { return w >= write; });
    };
    store->add_vehicle(Map{{"id", "v1"}});
    const quint64 first = store->last_write();
    EXPECT_GT(first, 0u);
    store->flush();
    QCoreApplication::processEvents();
    EXPECT_TRUE(confirmed(first));

    // Refused by the disk: not a word of it until the disk takes it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    store->update_ride(make_ride("r1", 1500));  // well over 64 KiB
    const quint64 refused = store->last_write();
    store->flush();
    QCoreApplication::processEvents();
    const bool said_while_refused = confirmed(refused);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_GT(refused, first);
    EXPECT_FALSE(said_while_refused);
    for (int i = 0; i < 100 && !confirmed(refused); ++i) {
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(confirmed(refused));
}
