// What the store reads from its file at start-up, and that what it writes is exactly the
// compact JSON of the document however the save was assembled.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "store_fixture.h"

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

// Puts files in place, or builds them through a first store, opens a store on them, changes the
// document and compares what a launch would read with the JSON expected of it. Map and List are
// handles: a ride taken from `data` can be changed in place, after which the store is told through
// update_ride, mark_ride_changed or save_store. A flush, or the end of the store that wrote, comes
// before the bytes are read. Turns of the event loop give the store its idle time, in which it
// warms its caches, so some tests run both with and without them.
const QStringList kStartKeys{"rides",   "ride_server_ids", "pending", "saved_trails",
                             "regions", "vehicles",        "reports"};

}  // namespace

// Documents are compared as bytes, so the order of keys counts too: the start keys come first in
// their own order, then unknown keys in the order of the file. In the third case `future`
// therefore ends up after `reports`, though the file begins with it.
TEST_F(StoreTest, LoadingMergesTheFileOverTheStartDocument) {
    struct Case {
        const char* name;
        QByteArray file;  // empty: no file at all
        QByteArray document;
    };
    const Case cases[] = {
        {"no file", {}, kStartDocument},
        {"only rides", R"({"rides":{"r1":{"id":"r1","points":[]}}})",
         R"({"rides":{"r1":{"id":"r1","points":[]}},"ride_server_ids":{},"pending":[],)"
         R"("saved_trails":[],"regions":[],"vehicles":[],"reports":[]})"},
        {"unknown keys and another key order",
         R"({"future":[1],"saved_trails":["t"],"rides":{},"x":{"y":null}})",
         R"({"rides":{},"ride_server_ids":{},"pending":[],"saved_trails":["t"],"regions":[],)"
         R"("vehicles":[],"reports":[],"future":[1],"x":{"y":null}})"},
        {"wrong types are kept until an operation needs the key", R"({"rides":[],"pending":{}})",
         R"({"rides":[],"ride_server_ids":{},"pending":{},"saved_trails":[],"regions":[],)"
         R"("vehicles":[],"reports":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        // No file is not the same as an empty one: a file of zero bytes counts as unreadable in
        // the next test.
        if (!c.file.isEmpty()) write_file(c.file);
        auto store = open_store();
        EXPECT_EQ(to_json(store->data), c.document);
        // Saving with nothing changed still writes the merged document: in the "only rides" case
        // the file goes from one key to seven.
        store->save_store();
        store->flush();
        EXPECT_EQ(file_bytes(), c.document);  // unknown keys are written back
        EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(StoreTest, UnreadableFileIsKeptAsideUnderANewNameAndTheStoreStartsEmpty) {
    // The second and third contents are valid JSON but have no object at the top, and the fourth
    // is a file of zero bytes; they count as unreadable like the broken ones.
    const QByteArray contents[] = {"not json {", "[1,2,3]", "\"text\"", "",
                                   "{\"rides\":{} trailing"};
    // Names in the order they appeared. The directory listing is sorted by name, so its last entry
    // need not be the newest copy.
    QStringList kept_names;
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        warnings.clear();
        QFile raw(file());
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(content);
        raw.close();

        auto store = open_store();
        EXPECT_EQ(to_json(store->data), kStartDocument);
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(file())) << "moved before any save can replace it";

        store->add_vehicle(Map{{"id", "v"}});
        store->flush();
        EXPECT_EQ(file_document().to_map().list(u"vehicles").size(), 1);
        store->save_store();  // the next round's file is another: no journal is left for it

        // Every earlier copy is still there, each under its own name, unchanged.
        const QStringList names =
            QDir(dir.path())
                .entryList({"kelvaro_offline.json.unreadable-*"}, QDir::Files, QDir::Name);
        // One more copy each round: in the third, two names are known and three must be listed. It
        // is an ASSERT because the lines below take the new name to be the last in `kept_names`.
        ASSERT_EQ(names.size(), kept_names.size() + 1);
        for (const QString& name : names)
            if (!kept_names.contains(name)) kept_names << name;
        EXPECT_EQ(read_whole_file(dir.path() + "/" + kept_names.last()).value(), content);
        QFile::remove(file());
    }
    // The fixture's clock stands still, so each round asks for the same time stamp; the second
    // copy gets -1 instead of replacing the first.
    EXPECT_EQ(kept_names.first(), "kelvaro_offline.json.unreadable-20260304T050607Z");
    EXPECT_EQ(kept_names[1], "kelvaro_offline.json.unreadable-20260304T050607Z-1");
}

// A number that once crashed the reader at every start is read as its nearest double and the
// file stays; one beyond a double's range makes the file unreadable, so it is moved aside.
TEST_F(StoreTest, StartsOnAFileWithExtremeNumbers) {
    struct Case {
        const char* speed;
        bool readable;
    };
    // The first number is about 6e16 times 1e-369, near 6e-353 and far under the smallest positive
    // double (about 4.9e-324), so its nearest double is 0; 0e112 is zero whatever its exponent.
    // The third has 46 digits before its e305, which makes about 6.8e350, and like 1e400 it is
    // past the largest double, about 1.8e308.
    const Case cases[] = {{"60700708000000000.0000000003569246957861787438e-369", true},
                          {"0e112", true},
                          {"6787890123446478560000708901230789012300000111e305", false},
                          {"1e400", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        warnings.clear();
        // Clears journals and copies set aside as well, so that the single unreadable copy counted
        // below belongs to this round.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.path() + "/" + name);
        const QByteArray content = QByteArray(R"({"rides":{"r1":{"id":"r1","points":[)") +
                                   R"({"lat":34.7,"lng":-92.2,"speed_mps":)" + c.speed + "}]}}}";
        write_file(content);
        auto store = open_store();
        store->flush();
        if (c.readable) {
            const Map point = store->data.map(u"rides").map(u"r1").list(u"points").at(0).to_map();
            EXPECT_EQ(point.value(u"speed_mps"), Value(0.0));
            // Reading the number as 0 does not rewrite it: with nothing saved, the file keeps its
            // own spelling.
            EXPECT_EQ(file_bytes(), content);
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(to_json(store->data), kStartDocument);
            EXPECT_EQ(warnings.size(), 1u);
            EXPECT_FALSE(QFileInfo::exists(file()));
            EXPECT_EQ(QDir(dir.path()).entryList({"*.unreadable-*"}, QDir::Files).size(), 1);
        }
    }
}

TEST_F(StoreTest, DemoVehicleIsPurgedAtStartUpAndOnlyThenWritten) {
    struct Case {
        const char* name;
        QByteArray file;
        QStringList vehicle_ids;
        bool rewritten;
    };
    // Spaced-out JSON, so that any rewrite shows in the bytes.
    const Case cases[] = {
        {"demo vehicles go",
         R"({ "vehicles": [ {"id":"demo-utv"}, {"id":"v1"}, {"id":"demo-utv"} ] })",
         {"v1"},
         true},
        {"no demo vehicle",
         R"({ "vehicles": [ {"id":"v1"}, {"nickname":"no id"} ] })",
         {"v1", ""},
         false},
        {"vehicles of the wrong type", R"({ "vehicles": {"id":"demo-utv"} })", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.file);
        // Taken before the store opens, because opening is what may rewrite the file.
        const QDateTime before = file_modified(file()).value();
        auto store = open_store();
        store->flush();
        // A vehicle without an id reads as an empty string, hence the "" expected in the second
        // case. A map under `vehicles` reads as an empty list, so the demo entry in it is neither
        // listed nor purged.
        QStringList ids;
        for (const Value& v : store->data.list(u"vehicles")) ids << v.to_map().text(u"id");
        EXPECT_EQ(ids, c.vehicle_ids);
        if (c.rewritten) {
            EXPECT_EQ(file_bytes(), to_json(store->data));
        } else {
            EXPECT_EQ(file_bytes(), c.file);
            // Equal bytes would not reveal a rewrite with the same content; the modification time
            // can.
            EXPECT_EQ(file_modified(file()).value(), before);
        }
    }
}

TEST_F(StoreTest, AssembledSavesEqualAFullWriteThroughMixedChanges) {
    // Each step changes the document in a way that a stale cached ride or queued operation
    // would hide; after each, the file must be what a full write gives.
    auto store = open_store();
    Map live = make_ride("live", 0);
    Map other = make_ride("other", 3, 1);
    using Step = std::pair<const char*, std::function<void()>>;
    // The steps build on each other and must run in this order. Each begins on a compacted file
    // without a journal, since expect_file_matches first checks file and journal together and then
    // ends with a save_store.
    const Step steps[] = {
        {"create", [&] { store->create_ride(live); }},
        {"points through update_ride",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 live.list(u"points").append(make_ride("p", 1).list(u"points").at(0));
                 store->update_ride(live);
             }
         }},
        {"second ride finished", [&] { store->finish_ride(other); }},
        {"mark placed: in the ride and in the reports",
         [&] {
             // One map goes into the ride's waypoints and to add_report, so the two edits that
             // follow, made through the ride, may concern the reports as well.
             const Map mark{{"id", "w"}, {"kind", "MUD"}, {"ride_id", "live"}};
             live.list(u"waypoints").append(mark);
             store->add_report(mark, false);
             store->update_ride(live);
         }},
        {"mark edited through its ride",
         [&] {
             live.list(u"waypoints").at(0).to_map().insert("description", "deeper than it looks");
             store->update_ride(live);
         }},
        {"mark edited, its ride marked changed",
         [&] {
             // The ride is not stored again here: the mark names the id whose cached bytes no
             // longer hold, and save_store does the writing.
             live.list(u"waypoints").at(0).to_map().insert("severity", 3);
             store->mark_ride_changed("live");
             store->save_store();
         }},
        {"unrelated save keeps cached rides", [&] { store->save_trail("t1"); }},
        {"hand edit marked",
         [&] {
             other.insert("name", "Edited by hand");
             store->mark_ride_changed("other");
             store->save_store();
         }},
        {"new map under the same id, stored directly",
         [&] {
             // Puts another map, with one point, under `live` without update_ride or a mark; a
             // cache that went by id alone would write the old ride. From here on the variable
             // `live` is no longer the ride in the document.
             store->data.map(u"rides").insert("live", make_ride("live", 1));
             store->save_store();
         }},
        {"same id again through update_ride", [&] { store->update_ride(make_ride("live", 2)); }},
        {"replay removes the first operation and records a server id",
         [&] {
             // Both keys are edited through `data`, so save_store is the only call that can notice
             // the missing operation and the new id.
             store->data.list(u"pending").remove_at(0);
             store->data.map(u"ride_server_ids").insert("other", "srv-9");
             store->save_store();
         }},
        {"operation queued while others were removed",
         [&] {
             store->queue_operation("save_trail", Map{{"trail_id", "t1"}, {"saved", true}});
         }},
        {"unknown top-level key and a ride that is not a map",
         [&] {
             store->data.insert("future", Map{{"v", 2}});
             store->data.map(u"rides").insert("odd", List{1, "two"});
             store->save_store();
         }},
        {"queued operation list replaced",
         [&] {
             // The same content in new objects: whatever was cached for the old operations, the
             // bytes must come out equal.
             store->data.insert("pending", store->data.list(u"pending").deep_copy());
             store->save_store();
         }},
        {"rides replaced by another type and back",
         [&] {
             // Keeps hold of the rides while the key carries a string, so the very same objects
             // come back after a save that had none.
             const Value rides = store->data.value(u"rides");
             store->data.insert("rides", "gone");
             store->save_store();
             store->data.insert("rides", rides);
             store->save_store();
         }},
        {"key needing escapes",
         [&] { store->update_ride(make_ride("quote\"and\\back\u00e9", 1)); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        expect_file_matches(*store);
    }
    // A store opened on the result reads the same document back.
    const QByteArray written = to_json(store->data);
    store.reset();
    EXPECT_EQ(to_json(open_store()->data), written);
}

// A file written by hand (or by an older build) may keep a ride under a key other than its id;
// storing it adds it under its id, and both keys must show the ride as it is now.
TEST_F(StoreTest, RideUnderAForeignKeyIsWrittenAfreshUnderEveryKey) {
    // With warm caches there can be bytes for `old-key` before the ride changes, with cold ones
    // they are made on demand; both runs must end in the same file.
    for (bool warmed : {false, true}) {
        SCOPED_TRACE(warmed ? "caches warmed" : "caches cold");
        write_file(R"({"rides":{"old-key":{"id":"r1","name":"Before","points":[]},)"
                   R"("r2":{"id":"r2","points":[]}}})");
        auto store = open_store();
        if (warmed)
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        store->save_store();
        // `ride` is the map stored under `old-key`, and update_ride also puts it under `r1`, its
        // id. One change then has to reach two keys; if only `r1` were written afresh, `old-key`
        // would still say "Before".
        Map ride = store->data.map(u"rides").map(u"old-key");
        ride.insert("name", "After");
        store->update_ride(ride);
        expect_file_matches(*store);
        EXPECT_EQ(file_document().to_map().map(u"rides").map(u"old-key").text(u"name"), "After");

        ride.list(u"points").append(Map{{"latitude", 1.0}});
        store->mark_ride_changed("r1");
        store->save_store();
        expect_file_matches(*store);

        // Changed in place while kept only under the foreign key.
        store->data.map(u"rides").remove(u"r1");
        store->save_store();
        ride.insert("name", "Again");
        // No key `r1` is left, so the mark has to reach the ride through the id inside it. A
        // lookup by key would find nothing, and the file would go on saying "After".
        store->mark_ride_changed("r1");
        store->save_store();
        expect_file_matches(*store);
    }
}

TEST_F(StoreTest, CachesWarmedAfterALoadNeverWriteStaleBytes) {
    {
        auto first = open_store();
        for (int i = 0; i < 40; ++i)
            first->finish_ride(make_ride(QStringLiteral("r%1").arg(i), 50, 1));
    }
    auto store = open_store();
    // Let the warm-up run part way, change the document under it, then let it finish.
    QCoreApplication::processEvents();
    // Three changes made while the warm-up may be half done: r3 drops from 50 points to 49, r30 is
    // replaced through `data`, and the operation at index 5 goes, which is r5's, as each
    // finish_ride queued one. Bytes cached earlier for these are stale, and a warm-up that reaches
    // them later must see the new state.
    Map edited = store->data.map(u"rides").map(u"r3");
    edited.list(u"points").remove_at(0);
    store->update_ride(edited);
    store->data.map(u"rides").insert("r30", make_ride("r30", 2));
    store->data.list(u"pending").remove_at(5);
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    store->save_store();
    expect_file_matches(*store);

    // Changes r3 again after the caches had 50 more turns to fill. `edited` is still the stored
    // map, so a mark is enough.
    edited.insert("name", "Renamed");
    store->mark_ride_changed("r3");
    store->save_store();
    expect_file_matches(*store);
}

class LazyStoreTest : public StoreTest, public ::testing::WithParamInterface<bool> {};

// With and without the idle-time warm-up after the load, which packs the points it checked.
INSTANTIATE_TEST_SUITE_P(Warmed, LazyStoreTest, ::testing::Bool());

TEST_P(LazyStoreTest, LazilyHeldRidesReadChangedAndSavedEqualAFullWrite) {
    {
        auto first = open_store();
        for (int i = 0; i < 6; ++i)
            first->finish_ride(make_ride(QStringLiteral("r%1").arg(i), 120, 1));
    }
    const QByteArray saved = file_bytes();
    auto store = open_store();
    if (GetParam()) {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_LT(store->held_bytes(), size_t(saved.size())) << "the points are held packed";
    }
    // Saved before anything is read: the file's own text goes back unchanged.
    store->save_store();
    expect_file_matches(*store);
    EXPECT_EQ(file_bytes(), saved);

    using Step = std::pair<const char*, std::function<void()>>;
    // The queue starts with six operations, one for each ride, at indexes 0 to 5. Index 4 is
    // therefore r4's, and the copy queued in the last step lands at index 6, where the check after
    // the loop looks for it.
    const Step steps[] = {
        {"points read, nothing changed",
         [&] {
             EXPECT_EQ(store->data.map(u"rides").map(u"r1").list(u"points").size(), 120);
             store->save_store();
         }},
        {"one point edited in place",
         [&] {
             // Neither update_ride nor a mark follows: save_store alone has to find a change deep
             // inside the ride.
             List points = store->data.map(u"rides").map(u"r2").list(u"points");
             points.at(7).to_map().insert("speed_mps", 9.75);
             store->save_store();
         }},
        {"a point appended to a read ride",
         [&] {
             Map ride = store->data.map(u"rides").map(u"r3");
             ride.list(u"points").append(make_ride("x", 1).list(u"points").at(0));
             store->update_ride(ride);
         }},
        {"a queued payload's points read and edited",
         [&] {
             List pending = store->data.list(u"pending");
             List points = pending.at(4).to_map().map(u"payload").list(u"points");
             // Points inside a queued payload need the same care as those under `rides`; here the
             // payload goes from 120 points to 119.
             points.remove_at(0);
             store->save_store();
         }},
        {"a copy of an unread ride queued, then the ride changed",
         [&] {
             // The payload has to be fixed at the call. Afterwards the first point's altitude
             // becomes 1 in the ride, while the queued copy must still have 185.
             Map ride = store->data.map(u"rides").map(u"r5");
             store->queue_operation("finish_ride", ride);
             ride.list(u"points").at(0).to_map().insert("altitude_m", 1);
             store->save_store();
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        expect_file_matches(*store);
    }
    EXPECT_EQ(store->data.list(u"pending").at(6).to_map().map(u"payload").list(u"points").at(0),
              make_ride("r5", 120, 1).list(u"points").at(0))
        << "the queued copy keeps the ride as it was";
}

// The store that saves in parts is checked against a twin whose document was read whole and
// never held text in place of records: both take the same steps, and the file must always be
// what a full write of the twin's document gives.
TEST_P(LazyStoreTest, SavesAfterPointsAndEditsDeepOrThroughDataEqualAFullWrite) {
    {
        auto first = open_store();
        for (int i = 0; i < 40; ++i)
            first->finish_ride(make_ride(QStringLiteral("r%1").arg(i), 30, 1));
    }
    auto store = open_store();
    if (GetParam())
        for (int i = 0; i < 40; ++i) QCoreApplication::processEvents();
    // A path of its own keeps the twin off the file under test, and its document is parsed from
    // the same bytes, so both start equal. Only its `data` is used, as the reference.
    OfflineStore twin(OfflineStore::Options{dir.filePath("twin.json"), &clock, &random});
    twin.data = parse_json(file_bytes())->to_map();

    // Stores the ride after each point, so 40 points mean 40 calls of update_ride. The ride is
    // looked up through `s`, so the store and the twin each grow their own.
    auto live_points = [](OfflineStore& s, int count) {
        Map ride = s.data.map(u"rides").map(u"live");
        for (int i = 0; i < count; ++i) {
            ride.list(u"points").append(make_ride("live", 1).list(u"points").at(0));
            s.update_ride(ride);
        }
    };
    auto rides = [](OfflineStore& s) { return s.data.map(u"rides"); };
    using Step = std::pair<const char*, std::function<void(OfflineStore&)>>;
    // A step reaches the document through the store it is given. A ride kept in a variable and
    // handed to both stores would tie the two documents together and hide a difference.
    const Step steps[] = {
        {"a ride started and points appended",
         [&](OfflineStore& s) {
             s.update_ride(make_ride("live", 0));
             live_points(s, 40);
         }},
        {"a point deep in an old ride edited, the ride stored again",
         [&](OfflineStore& s) {
             Map ride = rides(s).map(u"r7");
             ride.list(u"points").at(12).to_map().insert("speed_mps", 7.5);
             s.update_ride(ride);
         }},
        {"a point deep in an old ride edited through data, no ride marked",
         [&](OfflineStore& s) {
             rides(s).map(u"r21").list(u"points").at(3).to_map().insert("altitude_m", 2);
             s.save_store();
         }},
        {"a value replaced through a reference from data",
         [&](OfflineStore& s) {
             *rides(s).map(u"r30").find(u"name") = Value("Renamed");
             // The name was replaced through the pointer that `find` gave, with no call that
             // changes the ride's map, and the save has to pick it up all the same.
             s.save_store();
         }},
        {"a point appended to an old ride through data",
         [&](OfflineStore& s) {
             rides(s).map(u"r2").list(u"points").append(Map{{"latitude", 1.5}});
             s.save_store();
         }},
        {"more live points", [&](OfflineStore& s) { live_points(s, 20); }},
        {"a queued payload's point edited",
         [&](OfflineStore& s) {
             s.data.list(u"pending")
                 .at(3)
                 .to_map()
                 .map(u"payload")
                 .list(u"points")
                 .at(0)
                 .to_map()
                 .insert("speed_mps", 0.5);
             s.save_store();
         }},
        {"a ride removed and another added through data",
         [&](OfflineStore& s) {
             rides(s).remove(u"r5");
             rides(s).insert("r99", make_ride("r99", 20));
             s.save_store();
         }},
        {"the same old point edited again, its ride marked, and a live point",
         [&](OfflineStore& s) {
             // This point was already changed and saved in an earlier step, so bytes cached since
             // then have to be dropped in turn.
             rides(s).map(u"r21").list(u"points").at(3).to_map().insert("altitude_m", 3);
             s.mark_ride_changed("r21");
             live_points(s, 1);
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step(*store);
        step(twin);
        // No save_store is added between steps, so records can pile up in the journal until a step
        // saves. Comparing with the twin also shows an error that reached the store's own document
        // and its file alike.
        store->flush();
        EXPECT_EQ(file_bytes().toStdString(), to_json(twin.data).toStdString());
    }
}

TEST_F(StoreTest, RideReadFirstAfterAReloadEqualsWhatWasSaved) {
    // Every kind of value, keys in an unusual order, numbers of both types and edge values.
    Map ride = make_ride("r", 60, 2);
    List points = ride.list(u"points");
    // `points` shares its list with `ride`, so this record becomes the ride's point 60. Its values
    // are easily spoilt: 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992;
    // 3.0 must not return as a whole number; 5e-324 is the smallest positive double.
    points.append(Map{{"z_last_key_first", "é \"quoted\" \\ \n\u0001 \U0001F6B5"},
                      {"whole", qint64(9007199254740993)},
                      {"real_whole", 3.0},
                      {"tiny", 5e-324},
                      {"negative_zero", -0.0},
                      {"big", 1.7976931348623157e308},
                      {"flag", false},
                      {"nothing", nullptr},
                      {"nested", Map{{"list", List{1, 2.5, "x", List{}}}}}});
    // Copied before the store gets the ride, so that nothing done to the store's map can reach the
    // expectation.
    const Map expected = ride.deep_copy();
    {
        auto first = open_store();
        first->finish_ride(ride);
    }
    auto store = open_store();
    const Map read = store->data.map(u"rides").map(u"r");
    EXPECT_EQ(read, expected);
    const Map odd = read.list(u"points").at(60).to_map();
    // Key order, number type and the sign of zero get checks of their own; for doubles -0.0 == 0.0
    // holds, so plain equality would let a lost sign through.
    EXPECT_EQ(odd.keys(), expected.list(u"points").at(60).to_map().keys());
    EXPECT_TRUE(odd.value(u"whole").is_int());
    EXPECT_TRUE(odd.value(u"real_whole").is_real());
    EXPECT_TRUE(std::signbit(odd.real(u"negative_zero")));
    EXPECT_EQ(to_json(read), to_json(expected));
}
