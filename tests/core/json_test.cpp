#include "core/json.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(Json, CompactOutputKeepsOrderAndNumberKinds) {
    Map m{{"z", 1}, {"a", 1.0}, {"t", "q\"\\\n\u00e9"}, {"l", List{nullptr, false, -2.5}}};
    EXPECT_EQ(
        to_json(m),
        QByteArray("{\"z\":1,\"a\":1.0,\"t\":\"q\\\"\\\\\\n\xc3\xa9\",\"l\":[null,false,-2.5]}"));
    auto back = parse_json(to_json(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(m));
}

TEST(Json, NumbersRoundTrip) {
    const QList<Value> cases = {Value(0),
                                Value(qint64(9007199254740993)),
                                Value(-92.2896),
                                Value(34.7465),
                                Value(0.1),
                                Value(1e-300),
                                Value(1.7976931348623157e308),
                                Value(std::numeric_limits<qint64>::min())};
    for (const Value& v : cases) {
        auto back = parse_json(to_json(v));
        ASSERT_TRUE(back) << to_json(v).constData();
        EXPECT_EQ(*back, v) << to_json(v).constData();
    }
    // Beyond int64 a whole number is read as the nearest real.
    auto big = parse_json("18446744073709551615");
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->is_real());
}

TEST(Json, NonFiniteRealsAreWrittenAsNull) {
    EXPECT_EQ(to_json(List{std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}),
              QByteArray("[null,null]"));
}

TEST(Json, BadInputIsACleanFailure) {
    const QList<QByteArray> cases = {
        "",
        "{\"a\":",
        "[1,2",
        "{\"a\" 1}",
        "\"\xff\xfe\"",      // invalid UTF-8
        "\"\xed\xa0\x80\"",  // encoded surrogate
        "1e400",             // beyond a double
        "-1e400",
        "[1] [2]",  // trailing content
        "NaN",
        QByteArray(100000, '['),  // nesting thousands deep
        QByteArray(100000, '[') + QByteArray(100000, ']'),
    };
    for (const QByteArray& text : cases) {
        JsonError error;
        EXPECT_FALSE(parse_json(text, &error)) << text.left(40).constData();
        EXPECT_FALSE(error.message.isEmpty());
    }
}

TEST(Json, NestingUpToTheLimitParsesAndWrites) {
    QByteArray text = QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']');
    auto v = parse_json(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(to_json(*v), text);
}

TEST(Json, EscapedSurrogatePairsAndControlCharacters) {
    auto v = parse_json("\"\\ud83d\\ude00\\u0001\"");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->to_text(), QString::fromUtf8("\xf0\x9f\x98\x80") + QChar(1));
    EXPECT_EQ(to_json(*v), QByteArray("\"\xf0\x9f\x98\x80\\u0001\""));
}
