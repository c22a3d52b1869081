#pragma once
// A store on a real file in a temporary directory, with a fixed clock and counting random bytes.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <vector>

#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/distinct_bytes.h"

namespace kelvaro {
// Readable failure messages for records.
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << to_json(v).toStdString();
}
inline void PrintTo(const Map& m, std::ostream* os) {
    PrintTo(Value(m), os);
}
inline void PrintTo(const List& l, std::ostream* os) {
    PrintTo(Value(l), os);
}
}  // namespace kelvaro

namespace kelvaro::test {

// The store's document when there is no file, as a full write gives it.
inline const QByteArray kStartDocument =
    R"({"rides":{},"ride_server_ids":{},"pending":[],"saved_trails":[],"regions":[],)"
    R"("vehicles":[],"reports":[]})";

class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        old_sink_ = set_log_sink([this](LogLevel level, const QString& line) {
            if (level == LogLevel::Warning) warnings.push_back(line);
        });
    }
    ~StoreTest() override { set_log_sink(std::move(old_sink_)); }

    QString file() const { return dir.path() + "/kelvaro_offline.json"; }

    std::unique_ptr<OfflineStore> open_store() {
        return std::make_unique<OfflineStore>(OfflineStore::Options{file(), &clock, &random});
    }

    QString journal() const { return file() + ".journal"; }

    void write_file(const QByteArray& bytes) { ASSERT_TRUE(write_file_atomically(file(), bytes)); }
    // The store file alone, as written by the last compaction.
    QByteArray stored_bytes() const { return read_whole_file(file()).value_or(QByteArray()); }
    // What a launch reads now: the store file, and its journal applied over it when there is one.
    QByteArray file_bytes() const {
        if (!QFile::exists(journal())) return stored_bytes();
        OfflineStore relaunched(OfflineStore::Options{file(), &clock, &random});
        return to_json(relaunched.data);
    }
    Value file_document() const { return parse_json(file_bytes()).value_or(Value()); }

    // After the newest save a launch reads the document; after a compaction the file alone is
    // what a full write of the document gives.
    void expect_file_matches(OfflineStore& store) {
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(file_bytes(), to_json(store.data));
        store.save_store();
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(stored_bytes(), to_json(store.data));
        EXPECT_FALSE(QFile::exists(journal())) << "a compaction empties the journal";
    }

    QTemporaryDir dir;
    mutable ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    mutable ScriptedRandom random{distinct_byte};
    std::vector<QString> warnings;

private:
    LogSink old_sink_;
};

// A ride as the recorder makes it, with `points` points and `marks` waypoints.
inline Map make_ride(const QString& id, int points, int marks = 0) {
    List point_list;
    for (int i = 0; i < points; ++i) {
        point_list.append(Map{{"client_id", QStringLiteral("%1-p%2").arg(id).arg(i)},
                              {"longitude", -92.2896 + i * 1e-5},
                              {"latitude", 34.749 + i * 1e-5},
                              {"recorded_at", "2026-03-04T05:06:07"},
                              {"speed_mps", 4.2},
                              {"altitude_m", 185.0 + i % 7},
                              {"accuracy_m", 6.0}});
    }
    List waypoints;
    for (int i = 0; i < marks; ++i) {
        waypoints.append(Map{{"id", QStringLiteral("%1-w%2").arg(id).arg(i)},
                             {"kind", "HAZARD"},
                             {"severity", 2},
                             {"description", ""},
                             {"latitude", 34.75},
                             {"longitude", -92.29},
                             {"recorded_at", "2026-03-04T05:06:07"},
                             {"ride_id", id}});
    }
    return Map{{"id", id},
               {"name", "Trail Ride"},
               {"status", "RECORDING"},
               {"started_at", "2026-03-04T05:06:07"},
               {"ended_at", ""},
               {"distance_m", 0.0},
               {"duration_s", 0},
               {"speed_mps", 0.0},
               {"max_speed_mps", 0.0},
               {"elevation_gain_m", 0.0},
               {"points", point_list},
               {"waypoints", waypoints}};
}

inline QStringList keys_of(const Value& map) {
    return map.to_map().keys();
}

}  // namespace kelvaro::test
