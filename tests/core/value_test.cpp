/*
 * Checks how Map, List and Value share contents, keep key order, fall back on wrong types and tell
 * whole numbers from reals. Copying a Map or wrapping it in a Value gives another handle on the
 * same contents, while deep_copy gives independent ones.
 */
#include "core/value.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(Value, MapsAndListsAreSharedByHandle) {
    Map ride{{"id", "r1"}, {"points", List()}};
    Map same = ride;
    Value held(ride);
    // list() hands out a handle, so appending through same also grows the list seen through ride.
    same.list(u"points").append(Map{{"latitude", 1.0}});
    EXPECT_EQ(ride.list(u"points").size(), 1);
    EXPECT_TRUE(held.to_map().same(ride));

    Map copy = ride.deep_copy();
    // The nested list was copied too, so ride still has one point after this.
    copy.list(u"points").append(Map{});
    copy.insert("id", "other");
    EXPECT_EQ(ride.list(u"points").size(), 1);
    EXPECT_EQ(ride.text(u"id"), "r1");
    EXPECT_FALSE(copy.same(ride));
}

TEST(Value, MapKeepsInsertionOrderAndReplacedKeyKeepsItsPlace) {
    Map m{{"b", 1}, {"a", 2}, {"c", 3}};
    m.insert("a", 20);
    m.insert("d", 4);
    EXPECT_EQ(m.keys(), QStringList({"b", "a", "c", "d"}));
    EXPECT_EQ(m.integer(u"a"), 20);
    EXPECT_TRUE(m.remove(u"b"));
    EXPECT_EQ(m.keys(), QStringList({"a", "c", "d"}));
}

TEST(Value, LargeMapLookupStaysCorrectAcrossIndexGrowthAndRemoval) {
    Map m;
    for (int i = 0; i < 5000; ++i) m.insert(QString::number(i), i);
    // The key already exists, so its value changes and the size stays 5000.
    m.insert("42", -1);
    EXPECT_EQ(m.size(), 5000);
    EXPECT_EQ(m.integer(u"42"), -1);
    EXPECT_TRUE(m.remove(u"10"));
    EXPECT_FALSE(m.contains(u"10"));
    EXPECT_EQ(m.integer(u"4999"), 4999);
    // Keys 0 to 9 hold positions 0 to 9, and with "10" gone "11" moves up to position 10.
    EXPECT_EQ(m.keys().at(10), "11");
    Map copy = m.deep_copy();
    EXPECT_EQ(copy.integer(u"4999"), 4999);
    EXPECT_EQ(copy, m);
}

TEST(Value, TypedReadersFallBackOnWrongTypes) {
    Map m{{"n", 3}, {"r", 2.5}, {"t", "x"}, {"b", true}, {"z", nullptr}};
    EXPECT_EQ(m.real(u"n"), 3.0);  // whole numbers read as reals
    // A real is not cut to a whole number: 2.5 gives the fallback 7, not 2.
    EXPECT_EQ(m.integer(u"r", 7), 7);
    EXPECT_EQ(m.text(u"n", "fb"), "fb");
    EXPECT_TRUE(m.boolean(u"b"));
    EXPECT_FALSE(m.boolean(u"t"));
    EXPECT_TRUE(m.list(u"t").empty());
    EXPECT_TRUE(m.map(u"missing").empty());
    EXPECT_TRUE(m.value(u"missing").is_null());
}

TEST(Value, WholeNumbersAndRealsStayDistinct) {
    // The type counts in equality, although real() accepts a whole number.
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_TRUE(Value(1) == Value(qint64(1)));
    EXPECT_EQ(Value(1).type(), Type::Int);
    EXPECT_EQ(Value(1.0).type(), Type::Real);
}

TEST(Value, TakenAsText) {
    EXPECT_EQ(Value().as_text(), "");
    EXPECT_EQ(Value("demo-utv").as_text(), "demo-utv");
    EXPECT_EQ(Value(12).as_text(), "12");
    EXPECT_EQ(Value(true).as_text(), "true");
}
