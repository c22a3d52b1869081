// The stand-in's database on real files: migrations per area, one transaction per request, and
// the service binary killed with SIGKILL in the middle of a load.
#include "store/database.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>

#include "core/json.h"
#include "load_client.h"

namespace kelvaro::dev {
namespace {

SchemaArea trails_area(int versions) {
    SchemaArea area{"trails", {}};
    area.migrations.push_back({1, {"CREATE TABLE trail (id TEXT PRIMARY KEY)"}});
    if (versions > 1) {
        area.migrations.push_back({2,
                                   {"ALTER TABLE trail ADD COLUMN name TEXT NOT NULL "
                                    "DEFAULT ''"}});
    }
    return area;
}

TEST(Database, MigrationsRunOncePerAreaAndLaterOnesAreAppended) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.db");
    const SchemaArea garage{"garage", {{1, {"CREATE TABLE bike (id TEXT PRIMARY KEY)"}}}};
    {
        Database db;
        ASSERT_TRUE(db.open(path)) << db.error_text().toStdString();
        const std::vector<SchemaArea> first{trails_area(1), garage};
        ASSERT_TRUE(db.migrate(first)) << db.error_text().toStdString();
        db.begin();
        db.change("INSERT INTO trail (id) VALUES (?)", {"t-1"});
        ASSERT_TRUE(db.commit());
    }
    Database db;
    ASSERT_TRUE(db.open(path));
    // The same migrations again are a no-op; a second one of one area runs alone.
    const std::vector<SchemaArea> second{trails_area(2), garage};
    ASSERT_TRUE(db.migrate(second)) << db.error_text().toStdString();
    db.begin();
    const auto row = db.one("SELECT id, name FROM trail");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("id"), "t-1");
    EXPECT_EQ(db.all("SELECT * FROM schema_migrations").size(), 3u);
    EXPECT_TRUE(db.commit());

    // A migration that fails leaves neither its tables nor its record behind.
    const std::vector<SchemaArea> broken{
        {"broken", {{1, {"CREATE TABLE half (id TEXT)", "CREATE TABLE half (id TEXT)"}}}}};
    EXPECT_FALSE(db.migrate(broken));
    db.begin();
    EXPECT_FALSE(db.one("SELECT name FROM sqlite_master WHERE name = 'half'"));
    EXPECT_FALSE(db.one("SELECT * FROM schema_migrations WHERE area = 'broken'"));
    db.commit();
}

TEST(Database, AFailedStatementKeepsNothingOfTheTransaction) {
    Database db;
    ASSERT_TRUE(db.open({}));
    const std::vector<SchemaArea> schema{trails_area(2)};
    ASSERT_TRUE(db.migrate(schema));
    db.begin();
    db.change("INSERT INTO trail (id, name) VALUES (?, ?)", {"t-1", "Ridge"});
    // The value is bound, never spliced: a quote in it is just a character.
    db.change("INSERT INTO trail (id, name) VALUES (?, ?)", {"t-2", "x'); DROP TABLE trail; --"});
    db.change("INSERT INTO trail (id) VALUES (?)", {"t-1"});  // duplicate key
    EXPECT_TRUE(db.failed());
    EXPECT_FALSE(db.commit());
    db.begin();
    EXPECT_TRUE(db.all("SELECT * FROM trail").empty());
    db.change("INSERT INTO trail (id, name) VALUES (?, ?)", {"t-2", "x'); DROP TABLE trail; --"});
    EXPECT_TRUE(db.commit());
    db.begin();
    EXPECT_EQ(db.one("SELECT name FROM trail")->text("name"), "x'); DROP TABLE trail; --");
    db.commit();
}

// The service binary on a free port with its state in `data`; nullopt when it did not start.
std::optional<quint16> start_binary(QProcess& process, const QString& data) {
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{"--port", "0", "--data", data};
    for (int i = 0; i < 3; ++i) arguments << "--user" << QString("rider%1:ride-pass-%1").arg(i);
    process.start(QStringLiteral(KELVARO_DEV_SERVICE_BINARY), arguments);
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(30000)) return std::nullopt;
    const QByteArray line = process.readLine().trimmed();  // "Listening on http://...:N/api/v1"
    return quint16(line.mid(line.lastIndexOf(':') + 1).split('/').value(0).toUInt());
}

TEST(DevServiceProcess, StateSurvivesAKillInTheMiddleOfALoad) {
    QTemporaryDir dir;
    const QString data = dir.filePath("service.db");
    QProcess service;
    const auto port = start_binary(service, data);
    ASSERT_TRUE(port);

    LoadPlan plan;
    plan.port = *port;
    plan.clients = 6;
    plan.requests_per_client = 200;
    for (int i = 0; i < 3; ++i) {
        const Exchange answer =
            exchange(plan.host, plan.port, "POST", "/auth/token/",
                     to_json(Map{{"username", QString("rider%1").arg(i)},
                                 {"password", QString("ride-pass-%1").arg(i)}}));
        ASSERT_EQ(answer.status, 200);
        plan.tokens.push_back(parse_json(answer.body)->to_map().text(u"access").toUtf8());
    }
    // Killed once a quarter of the load is answered: the rest is in flight or not yet sent.
    plan.progress = [&](int answered) {
        if (answered == plan.clients * plan.requests_per_client / 4)
            ::kill(service.processId(), SIGKILL);
    };
    plan.deadline_ms = 60000;
    const LoadResult load = run_load(plan);
    service.waitForFinished();
    ASSERT_FALSE(load.finished);

    QProcess restarted;
    const auto again = start_binary(restarted, data);
    ASSERT_TRUE(again);
    for (const RiderOutcome& rider : load.riders) {
        SCOPED_TRACE(rider.ride_id.toStdString());
        ASSERT_FALSE(rider.ride_id.isEmpty());
        ASSERT_GT(rider.points_acknowledged, 0);
        // The tokens handed out before the kill still work.
        const Exchange answer =
            exchange(plan.host, *again, "GET", "/rides/" + rider.ride_id + "/", {}, rider.token);
        ASSERT_EQ(answer.status, 200);
        const Map ride = parse_json(answer.body)->to_map();
        const qsizetype stored = ride.list(u"points").size();
        // Every acknowledged batch is there, at most the one in flight besides, and batches
        // are kept whole.
        EXPECT_GE(stored, rider.points_acknowledged);
        EXPECT_LE(stored, rider.points_acknowledged + plan.points_per_batch);
        EXPECT_EQ(stored % plan.points_per_batch, 0);
        EXPECT_EQ(ride.integer(u"point_count"), stored);
    }
    restarted.kill();
    restarted.waitForFinished();
}

}  // namespace
}  // namespace kelvaro::dev
