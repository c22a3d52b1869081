// The store's operations, seen through the document and the file they leave.

#include <QRegularExpression>
#include <QSet>

#include "store_fixture.h"

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

// Stands in for the system's randomness, so that the UUID made from known bytes can be compared
// character by character.
class FixedBytes final : public RandomSource {
public:
    explicit FixedBytes(std::array<unsigned char, 16> bytes) : bytes_(bytes) {}
    void fill(std::span<std::byte> out) override {
        // Wraps around after 16 bytes, so a longer request is filled too, with the same pattern
        // repeated.
        for (size_t i = 0; i < out.size(); ++i) out[i] = std::byte(bytes_[i % 16]);
    }

private:
    std::array<unsigned char, 16> bytes_;
};

}  // namespace

TEST_F(StoreTest, UuidSetsVersionAndVariantBitsAndKeepsTheRest) {
    struct Case {
        std::array<unsigned char, 16> bytes;
        const char* uuid;
    };
    // Only six bits are forced. In the last case byte 6 goes from 0x76 to 0x46, its high half
    // replaced by version 4, and byte 8 goes from 0x48 to 0x88, its top two bits set to 10. All
    // ones become 4f and bf in the same places.
    const Case cases[] = {
        {{}, "00000000-0000-4000-8000-000000000000"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
          0xff},
         "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {{0, 1, 2, 3, 4, 5, 0x76, 7, 0x48, 9, 10, 11, 12, 13, 14, 15},
         "00010203-0405-4607-8809-0a0b0c0d0e0f"},
    };
    for (const Case& c : cases) {
        FixedBytes bytes(c.bytes);
        OfflineStore store({file(), &clock, &bytes});
        EXPECT_EQ(store.new_uuid(), QString(c.uuid));
    }

    // The system source: the same form every time, and no repeats.
    OfflineStore store({file()});
    // The fixed 4 is the version digit; a variant of binary 10 leaves only 8, 9, a or b for the
    // first digit of the fourth group.
    const QRegularExpression form(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString uuid = store.new_uuid();
        ASSERT_TRUE(form.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 500);
}

TEST_F(StoreTest, SaveTrailTogglesAndWritesEachTime) {
    struct Case {
        QStringList before;
        QString id;
        bool result;
        QStringList after;
    };
    // The result says whether the id is saved after the call: true when it was added, false when
    // it was taken out. An empty id is toggled like any other.
    const Case cases[] = {
        {{"a", "b"}, "c", true, {"a", "b", "c"}},
        {{"a", "b", "c"}, "b", false, {"a", "c"}},
        {{"a"}, "", true, {"a", ""}},
        {{"", "a"}, "", false, {"a"}},
        {{"x", "a", "x"}, "x", false, {"a"}},  // a doubled entry from an old file goes entirely
    };
    for (const Case& c : cases) {
        auto store = open_store();
        List trails;
        for (const QString& id : c.before) trails.append(id);
        // Puts the starting list straight into the document, since building it through save_trail
        // could not produce the doubled entry.
        store->data.insert("saved_trails", trails);
        EXPECT_EQ(store->save_trail(c.id), c.result) << c.id.toStdString();
        List expected;
        for (const QString& id : c.after) expected.append(id);
        EXPECT_EQ(store->data.list(u"saved_trails"), expected);
        expect_file_matches(*store);
    }

    // Twice with an id that was not saved leaves the list as it was; with one that was, it
    // ends up last.
    auto store = open_store();
    store->data.insert("saved_trails", List{"a", "b"});
    EXPECT_TRUE(store->save_trail("n"));
    EXPECT_FALSE(store->save_trail("n"));
    EXPECT_EQ(store->data.list(u"saved_trails"), (List{"a", "b"}));
    EXPECT_FALSE(store->save_trail("a"));
    EXPECT_TRUE(store->save_trail("a"));
    EXPECT_EQ(store->data.list(u"saved_trails"), (List{"b", "a"}));
}

TEST_F(StoreTest, AddVehicleReplacesInPlaceOrAppends) {
    auto store = open_store();
    auto vehicle = [](Value id, const char* name) { return Map{{"id", id}, {"nickname", name}}; };
    store->add_vehicle(vehicle("v1", "one"));
    store->add_vehicle(vehicle("v2", "two"));
    store->add_vehicle(vehicle(3, "three"));  // an id that is a number is compared as text
    store->add_vehicle(vehicle("3", "third again"));
    store->add_vehicle(vehicle("v4", "four"));
    store->add_vehicle(Map{{"nickname", "no id"}});
    store->add_vehicle(vehicle(Value(), "null id"));  // "" like a missing id: replaces it

    // Seven calls leave five entries: 3 and "3" share one slot, as do the missing and the null id.
    // A replacement keeps its position, so "third again" still comes before "four".
    QStringList names;
    for (const Value& v : store->data.list(u"vehicles")) names << v.to_map().text(u"nickname");
    EXPECT_EQ(names, QStringList({"one", "two", "third again", "four", "null id"}));
    expect_file_matches(*store);
}

TEST_F(StoreTest, RemoveVehicleRemovesEveryMatchAndAlwaysRewrites) {
    auto store = open_store();
    // The plain string has no id to compare; it must neither match nor be dropped when its
    // neighbours are removed.
    store->data.insert("vehicles", List{Map{{"id", "a"}}, Map{{"id", "b"}}, "not a vehicle",
                                        Map{{"id", "a"}, {"nickname", "twin"}}});
    const QByteArray before = to_json(store->data);

    store->remove_vehicle("nobody");
    store->flush();
    EXPECT_EQ(to_json(store->data), before);
    EXPECT_EQ(file_bytes(), before);

    // Taken after the first flush, so any growth comes from the second removal alone. The
    // document's bytes stay equal, which is why the journal's size is the evidence of a write.
    const qint64 journal_size = QFileInfo(journal()).size();
    store->remove_vehicle("nobody");
    store->flush();
    EXPECT_GT(QFileInfo(journal()).size(), journal_size)
        << "a removal that matched nothing must still write";
    EXPECT_EQ(file_bytes(), before);

    store->remove_vehicle("a");
    EXPECT_EQ(store->data.list(u"vehicles"), (List{Map{{"id", "b"}}, "not a vehicle"}));
    expect_file_matches(*store);
}

TEST_F(StoreTest, QueuedOperationsCarryUuidKindCopyAndClockTime) {
    auto store = open_store();
    Map payload{{"trail_id", "t1"}, {"saved", true}, {"nested", Map{{"k", 1}}}};
    store->queue_operation("save_trail", payload);
    // Map copies are handles to shared data, so these two changes would reach the queue if it kept
    // the caller's map. The nested one would also show up after a shallow copy: the queued k must
    // still be 1.
    payload.insert("saved", false);
    payload.map(u"nested").insert("k", 2);

    // 61 seconds carry into the minute: the first entry is stamped 05:06:07, the second 05:07:08.
    clock.advance_ms(61'000);
    const Map report{{"kind", "MUD"}, {"latitude", 34.7}, {"longitude", -92.3}};
    store->add_report(report, true);
    // With false the report is stored but not queued, so there are two reports and two pending
    // operations, one of which is the trail.
    store->add_report(Map{{"kind", "ROCKS"}}, false);

    ASSERT_EQ(store->pending_count(), 2);
    const Map first = store->data.list(u"pending").at(0).to_map();
    EXPECT_EQ(first.keys(), QStringList({"client_id", "kind", "payload", "queued_at", "user"}));
    EXPECT_EQ(first.text(u"user"), "");  // no account source: made signed out
    EXPECT_EQ(first.text(u"kind"), "save_trail");
    EXPECT_EQ(first.text(u"queued_at"), "2026-03-04T05:06:07");
    EXPECT_EQ(first.text(u"client_id").size(), 36);
    EXPECT_EQ(first.map(u"payload"),
              (Map{{"trail_id", "t1"}, {"saved", true}, {"nested", Map{{"k", 1}}}}));

    const Map second = store->data.list(u"pending").at(1).to_map();
    EXPECT_EQ(second.text(u"kind"), "trail_report");
    EXPECT_EQ(second.text(u"queued_at"), "2026-03-04T05:07:08");
    EXPECT_EQ(second.map(u"payload"), report);
    // same() tests identity where == tests content: the queued payload equals the report but is
    // another object. The reports list below holds the caller's own map.
    EXPECT_FALSE(second.map(u"payload").same(report));
    EXPECT_NE(second.text(u"client_id"), first.text(u"client_id"));

    // Reports themselves are kept as given, synced or not.
    ASSERT_EQ(store->data.list(u"reports").size(), 2);
    EXPECT_TRUE(store->data.list(u"reports").at(0).to_map().same(report));

    store->add_region(Map{{"id", "r1"}, {"name", "Current trail metadata"}});
    EXPECT_EQ(store->data.list(u"regions").size(), 1);
    expect_file_matches(*store);
}

TEST_F(StoreTest, RidesAreLiveWhileQueuedPayloadsAreCopies) {
    auto store = open_store();
    Map ride = make_ride("ride-1", 0);
    store->create_ride(ride);
    // A handle to the ride's own list, not a copy: each append below changes the ride that the
    // store already holds.
    List points = ride.list(u"points");
    for (int i = 0; i < 5; ++i) {
        // A throwaway ride with one point serves as the source of a well-formed point.
        points.append(make_ride("x", 1).list(u"points").at(0));
        store->update_ride(ride);
    }
    ride.insert("status", "COMPLETED");
    store->finish_ride(ride);
    // Changes made after the finish must reach the stored ride and leave the queued payload alone,
    // hence six points in one and five in the other.
    points.append(Map{{"client_id", "after the finish"}});
    ride.insert("name", "renamed later");

    const List pending = store->data.list(u"pending");
    // Only creating and finishing queue an operation; the five updates in between add none.
    ASSERT_EQ(pending.size(), 2);
    const Map created = pending.at(0).to_map().map(u"payload");
    const Map finished = pending.at(1).to_map().map(u"payload");
    EXPECT_EQ(pending.at(0).to_map().text(u"kind"), "create_ride");
    // Copied when the ride was created, before the first point was appended.
    EXPECT_EQ(created.list(u"points").size(), 0);
    EXPECT_EQ(created.text(u"status"), "RECORDING");
    EXPECT_EQ(pending.at(1).to_map().text(u"kind"), "finish_ride");
    EXPECT_EQ(finished.list(u"points").size(), 5);
    EXPECT_EQ(finished.text(u"name"), "Trail Ride");

    EXPECT_TRUE(store->data.map(u"rides").map(u"ride-1").same(ride));
    EXPECT_EQ(store->data.map(u"rides").map(u"ride-1").list(u"points").size(), 6);
}

TEST_F(StoreTest, ARideRemovedWithItsQueuedOperationsStaysGoneAfterARestart) {
    auto store = open_store();
    store->create_ride(make_ride("ride-1", 2));
    store->create_ride(make_ride("ride-2", 2));
    store->finish_ride(make_ride("ride-1", 2));
    store->queue_operation("rename_ride", Map{{"id", "ride-2"}, {"name", "Loop"}});
    store->add_report(Map{{"kind", "MUD"}});

    // Both the ride's id and the kind must match: the create_ride of ride-2 stays, as the list of
    // kinds left shows. The result is the number withdrawn, so the second call returns 0.
    EXPECT_EQ(store->withdraw_queued_ride("ride-1", {"create_ride", "finish_ride"}), 2);
    EXPECT_EQ(store->withdraw_queued_ride("ride-1", {"create_ride"}), 0);
    EXPECT_TRUE(store->remove_ride("ride-1"));
    EXPECT_FALSE(store->remove_ride("ride-1"));
    QStringList left;
    for (const Value& op : store->data.list(u"pending")) left << op.to_map().text(u"kind");
    EXPECT_EQ(left, QStringList({"create_ride", "rename_ride", "trail_report"}));
    expect_file_matches(*store);

    // Closes the old store before the new one opens. Without the reset, open_store() would run
    // first and read the file while the old store was still alive.
    store.reset();
    store = open_store();
    EXPECT_EQ(store->data.map(u"rides").keys(), QStringList{"ride-2"});
    EXPECT_EQ(store->pending_count(), 3);
}

TEST_F(StoreTest, RideOrderAndContentSurviveARestart) {
    QStringList started;
    Map expected_rides;
    {
        auto store = open_store();
        for (int i = 0; i < 3; ++i) {
            Map ride = make_ride(store->new_uuid(), 0);
            started << ride.text(u"id");
            store->create_ride(ride);
            ride.list(u"points").append(make_ride("x", 1).list(u"points").at(0));
            store->update_ride(ride);
        }
        // The first ride is stored again last: it keeps its place.
        Map first = store->data.map(u"rides").map(started[0]);
        first.insert("status", "COMPLETED");
        store->finish_ride(first);
        // A deep copy, because the maps in the document are live; the expectation must not share
        // data with the store it is checked against.
        expected_rides = store->data.map(u"rides").deep_copy();
    }  // no flush: closing the store must write what is waiting

    auto restarted = open_store();
    EXPECT_EQ(restarted->data.map(u"rides").keys(), started);
    EXPECT_EQ(restarted->data.map(u"rides"), expected_rides);
    // Three creations and one finish; the updates leave no pending operation.
    EXPECT_EQ(restarted->pending_count(), 4);
}

TEST_F(StoreTest, WrongTypedTopLevelValuesNeverBreakAnOperation) {
    // Every key of the document holds a value of the wrong type; each operation replaces only
    // what it has to write to and keeps everything else.
    write_file(R"({"rides":[1,2],"ride_server_ids":"x","pending":{"a":1},"saved_trails":"t",)"
               R"("regions":{},"vehicles":7,"reports":null,"future":{"kept":true}})");
    auto store = open_store();
    // pending holds a map here, which counts as no operations instead of failing.
    EXPECT_EQ(store->pending_count(), 0);
    store->remove_vehicle("v");
    // There is nothing to remove from a number, so it is left alone and not replaced by an empty
    // list.
    EXPECT_EQ(store->data.value(u"vehicles"), Value(7));
    expect_file_matches(*store);

    store->update_ride(make_ride("r1", 2));
    // Updating a ride turns rides into a map but queues nothing, so the wrong value of pending
    // survives. The create_ride that follows has to queue, and only then does pending become a
    // list.
    EXPECT_EQ(store->data.value(u"pending"), Value(Map{{"a", 1}}));
    store->create_ride(make_ride("r2", 0));
    EXPECT_EQ(store->pending_count(), 1);
    EXPECT_TRUE(store->save_trail("t1"));
    store->add_region(Map{{"id", "g"}});
    store->add_vehicle(Map{{"id", "v"}});
    store->add_report(Map{{"kind", "MUD"}}, false);

    // A replaced value keeps its key's position, so the order is still that of the file as written
    // above.
    EXPECT_EQ(store->data.keys(),
              QStringList({"rides", "ride_server_ids", "pending", "saved_trails", "regions",
                           "vehicles", "reports", "future"}));
    EXPECT_EQ(store->data.map(u"rides").keys(), QStringList({"r1", "r2"}));
    // None of these operations writes to this key, so its wrong value stays.
    EXPECT_EQ(store->data.value(u"ride_server_ids"), Value("x"));
    EXPECT_EQ(store->data.list(u"saved_trails"), List{"t1"});
    EXPECT_EQ(store->data.list(u"regions").size(), 1);
    EXPECT_EQ(store->data.list(u"vehicles").size(), 1);
    EXPECT_EQ(store->data.list(u"reports").size(), 1);
    EXPECT_EQ(store->data.value(u"future"), Value(Map{{"kept", true}}));
    expect_file_matches(*store);

    // Entries of the wrong type inside the lists are carried along, too.
    store->data.insert("pending", List{"junk", 5});
    store->queue_operation("save_trail", Map{{"trail_id", "t"}});
    // The two odd entries count as well: "junk", 5 and the new operation make three.
    EXPECT_EQ(store->pending_count(), 3);
    expect_file_matches(*store);
}
