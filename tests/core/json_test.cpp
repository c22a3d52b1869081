/*
 * Checks the JSON reader and writer against fixed texts, against a slow reference writer and
 * against each other. Tables pin number ranges, error messages and offsets, while seeded
 * generators build large documents whose output must match byte for byte. The lazy tests read a
 * text with its longer lists still held as text, change the document and write it again, to show
 * that held text and kept pieces follow the changes. The last tests pack lists and write them back
 * through chunks, strings and byte arrays. Fixed seeds make a failing document come back on the
 * next run.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "core/container_data.h"
#include "core/real_text.h"

using namespace kelvaro;

// "z" stays ahead of "a", so entries are written in insertion order, not sorted. The integer 1 and
// the real 1.0 are written differently, which lets the reader give each its own kind back.
TEST(Json, CompactOutputKeepsOrderAndNumberKinds) {
    Map m{{"z", 1}, {"a", 1.0}, {"t", "q\"\\\n\u00e9"}, {"l", List{nullptr, false, -2.5}}};
    EXPECT_EQ(
        to_json(m),
        QByteArray("{\"z\":1,\"a\":1.0,\"t\":\"q\\\"\\\\\\n\xc3\xa9\",\"l\":[null,false,-2.5]}"));
    auto back = parse_json(to_json(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(m));
}

// Plain ASCII is written in one pass up to the first character that is not; what follows
// must come out the same as if the whole text had gone the careful way.
TEST(Json, TextsWithEscapesAfterAPlainStartAreWrittenWhole) {
    const struct {
        QString text;
        QByteArray json;
    } cases[] = {
        {"", "\"\""},
        {"r1-p12", "\"r1-p12\""},
        {"Lake é trail", "\"Lake \xc3\xa9 trail\""},
        {"end\"", "\"end\\\"\""},
        {"tab\tand\x01", "\"tab\\tand\\u0001\""},
        {QString::fromUtf8("\xf0\x9f\x8f\x8d ride"), "\"\xf0\x9f\x8f\x8d ride\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_json(Value(c.text)), c.json) << c.text.toStdString();
        // The bracket stands for output already written: append_json_text() must add after it and
        // leave it in place.
        std::string out = "[";
        append_json_text(c.text, out);
        EXPECT_EQ(QByteArray::fromStdString(out), "[" + c.json) << c.text.toStdString();
    }
}

namespace {

// The writer's output written the plain way, one character and one value at a time.
void write_plainly(const Value& v, std::string& out) {
    switch (v.type()) {
        case Type::Null:
            out += "null";
            return;
        case Type::Bool:
            out += v.to_bool() ? "true" : "false";
            return;
        case Type::Int:
            out += std::to_string(v.to_int());
            return;
        // The digits come from write_real_text() and are not worked out a second time here. NaN
        // and the infinities have no JSON form, so they become null.
        case Type::Real: {
            char buffer[kRealTextCapacity];
            if (std::isfinite(v.to_real()))
                out.append(buffer, write_real_text(v.to_real(), buffer));
            else
                out += "null";
            return;
        }
        case Type::Text: {
            out += '"';
            const QString text = v.to_text();
            // The walk goes by UTF-16 units, so a character outside the basic plane takes two
            // steps unless its halves are handled together.
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t c = text[i].unicode();
                static const char* hex = "0123456789abcdef";
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += char(c);
                } else if (c == '\n') {
                    out += "\\n";
                } else if (c == '\t') {
                    out += "\\t";
                } else if (c == '\r') {
                    out += "\\r";
                } else if (c == '\b') {
                    out += "\\b";
                } else if (c == '\f') {
                    out += "\\f";
                } else if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                           text[i + 1].isLowSurrogate()) {
                    // The two halves are converted together, as neither is a character alone, and
                    // the extra step of i then skips the low one.
                    out += QString(text.mid(i, 2)).toStdString();
                    ++i;
                } else if (QChar::isSurrogate(c)) {
                    // A half without its partner cannot be encoded in UTF-8, so U+FFFD is written
                    // in its place.
                    out += "\xef\xbf\xbd";
                } else {
                    out += QString(QChar(c)).toStdString();
                }
            }
            out += '"';
            return;
        }
        case Type::List: {
            out += '[';
            bool first = true;
            for (const Value& item : *v.list_ptr()) {
                if (!first) out += ',';
                first = false;
                write_plainly(item, out);
            }
            out += ']';
            return;
        }
        case Type::Map: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : *v.map_ptr()) {
                if (!first) out += ',';
                first = false;
                // Keys take the same path as text values, so they get the same escapes.
                write_plainly(Value(key), out);
                out += ':';
                write_plainly(item, out);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

// Every path of the fast writer (bulk-copied ASCII runs, texts longer than its pieces, a pair
// of surrogates at a piece's edge, empty containers, numbers of every kind) gives the bytes of
// the plain one, into a fresh buffer and appended to a long string.
TEST(Json, WriterGivesThePlainWritersBytes) {
    std::mt19937_64 random(7);
    // The alphabet holds the characters with short escapes, other control characters, 0x7f, which
    // is written as it is, and letters of two and three UTF-8 bytes. Its four surrogates are drawn
    // independently, so a text can hold real pairs as well as lone or reversed halves.
    const QString alphabet =
        QString::fromUtf8("abcXYZ019 _-:.\"\\\n\t\r\b\f\x7f\x01\x1f\xc3\xa9\xe2\x82\xac") +
        QChar(0xD83D) + QChar(0xDE00) + QChar(0xDC00) + QChar(0xD800);
    auto random_text = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) text += alphabet[qsizetype(random() % alphabet.size())];
        return text;
    };
    // The high half sits at index 2047 and the low half at 2048, so a piece of 2048 units would
    // end between them.
    QString at_piece_edge = QString(2047, QChar('a')) + QChar(0xD83D) + QChar(0xDE00) + "tail";
    List items;
    items.append(Map());
    items.append(List());
    items.append(Map{{"empty", List()}, {"also", Map()}});
    items.append(at_piece_edge);
    items.append(QString(50000, QChar('x')) + QChar(0xE9));
    for (int i = 0; i < 400; ++i) {
        // The draws below stand in braced lists, which C++ evaluates from left to right, so their
        // order is fixed and the seed gives the same document each time. Raw bits taken as a
        // double can give subnormals, huge values, NaN or infinity, and a random key may be empty.
        const int length = int(random() % 40);
        items.append(Map{{random_text(int(random() % 12)), random_text(length)},
                         {"plain", QString(length, QChar('p'))},
                         {"real", std::bit_cast<double>(random())},
                         {"coordinate", -92.2896 + double(random() % 100000) * 1e-7},
                         {"whole", qint64(random())},
                         {"flag", bool(random() % 2)},
                         {"nothing", nullptr},
                         {"nested", List{List{i}, Map{{"k", i * 0.5}}}}});
    }
    const Value document(Map{{"items", items}});
    std::string expected;
    write_plainly(document, expected);
    EXPECT_EQ(to_json(document).toStdString(), expected);

    std::string appended(70000, '#');
    append_json(document, appended);
    EXPECT_EQ(appended, std::string(70000, '#') + expected);
    // Written one at a time, the items give short outputs after a single byte, and the first
    // mismatch points to a small value.
    for (const Value& item : items) {
        std::string one = "[";
        append_json(item, one);
        std::string plain = "[";
        write_plainly(item, plain);
        ASSERT_EQ(one, plain);
    }
}

// A large document with lists held as text (the writer's own, and another writer's that must be
// built), a map shared by every ride and the frame, deep nesting, empty containers, and a long
// list of scalars. The bytes are the plain writer's, again once the held texts are checked.
TEST(Json, ALargeDocumentGivesThePlainWritersBytes) {
    // The two lists differ in layout: `own` begins [{"n":0,"x":34.5},{"n":1, as the writer would
    // put it, while `spaced` has blanks that the writer would not produce and so cannot go back as
    // it stands.
    QByteArray own = "[", spaced = "[";
    for (int i = 0; i < 200; ++i) {
        own += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(i) + R"(,"x":34.5})";
        spaced += (i ? " , " : "") + QByteArray(R"({ "n" : )") + QByteArray::number(i) + " }";
    }
    own += "]";
    spaced += "]";
    const auto text =
        std::make_shared<const QByteArray>(R"({"held":[)" + own + "," + spaced + "]}");
    // held.at(0) is the list in the writer's layout and held.at(1) the spaced one. The rides below
    // take them in turn by r % 2, so the same held value appears in several places of one
    // document.
    const List held = parse_json_lazily(text, nullptr, 2)->to_map().list(u"held");

    std::mt19937_64 random(11);
    const Map shared{{"kind", "HAZARD"}, {"note", "Washout after the creek"}};
    Map rides;
    for (int r = 0; r < 60; ++r) {
        List points;
        for (int p = 0; p < 150; ++p)
            points.append(Map{{"client_id", QString("p%1-%2").arg(r).arg(p)},
                              {"latitude", 34.7 + double(random() % 100000) * 1e-7},
                              {"bits", std::bit_cast<double>(random())},
                              {"n", p},
                              {QString::fromUtf8("é\""), QString::fromUtf8("ü\n")}});
        // The map ends up inside 100 lists, one wrapped round the other.
        Value deep = Map{{"v", r}};
        for (int d = 0; d < 100; ++d) deep = List{deep};
        rides.insert(QString("r%1").arg(r), Map{{"id", r},
                                                {"points", points},
                                                {"mark", shared},
                                                {"held", r < 20 ? held.at(r % 2) : Value(List())},
                                                {"deep", deep},
                                                {"empty", Map()}});
    }
    List scalars;
    for (int i = 0; i < 70000; ++i)
        scalars.append(i % 3 ? Value(i * 0.25) : Value(QString("s%1").arg(i)));
    const Value document(
        Map{{"rides", rides}, {"reports", List{shared}}, {"scalars", scalars}, {"none", Map()}});

    // This write comes before write_plainly() walks the document, so it meets the held lists
    // before anything has gone through their items.
    const QByteArray written = to_json(document);
    std::string plain;
    write_plainly(document, plain);
    EXPECT_EQ(written.toStdString(), plain);
    EXPECT_EQ(to_json(document), written) << "again, the held texts checked";
    EXPECT_EQ(to_json(held.at(0)), own);
}

TEST(Json, NumbersRoundTrip) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it comes back intact only if whole
    // numbers are never passed through a double.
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

// Number texts that once crashed, aborted or misread, and the edges of a double's range.
TEST(Json, NumberTextsReadExactlyOrFailCleanly) {
    struct Case {
        const char* text;
        std::optional<Value> expected;  // nullopt: a clean parse failure
    };
    // The smallest subnormal is about 4.94e-324 and half of it about 2.47e-324. That is why 3e-324
    // below rounds up to it and 2e-324 rounds down to zero.
    constexpr double kMin = std::numeric_limits<double>::denorm_min();
    // The value decides, not the exponent alone: 0.001e310 is 1e307 and is read, while 0.001e312
    // is 1e309 and is refused. Likewise 5e48 times 1e250 fits and times 1e300 does not. Zero
    // digits give zero whatever the exponent. "-0" is a whole number and loses its sign, while
    // "-0.0" is a real and keeps it.
    const Case cases[] = {
        {"60700708000000000.0000000003569246957861787438e-369", Value(0.0)},  // below the range
        {"-60700708000000000.0000000003569246957861787438e-369", Value(-0.0)},
        {"6787890123446478560000708901230789012300000111e305", std::nullopt},
        {"0e112", Value(0.0)},
        {"-0e-999999999999999999999", Value(-0.0)},
        {"5000000000000000000000000000000000000000000000000e300", std::nullopt},
        {"5000000000000000000000000000000000000000000000000e250", Value(5e298)},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1e-400", Value(0.0)},
        {"1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"1.7976931348623159e308", std::nullopt},  // rounds past the largest double
        {"4.9406564584124654e-324", Value(kMin)},
        {"3e-324", Value(kMin)},  // nearer the smallest subnormal than zero
        {"2e-324", Value(0.0)},
        {"2.2250738585072011e-308", Value(2.2250738585072009e-308)},
        {"0.1", Value(0.1)},
        {"1.00000000000000011102230246251565404236316680908203125", Value(1.0)},  // a tie, to even
        {"1.00000000000000011102230246251565404236316680908203126",
         Value(std::nextafter(1.0, 2.0))},
        {"123456789012345678901234567890", Value(1.2345678901234568e29)},
        {"9223372036854775807", Value(std::numeric_limits<qint64>::max())},
        {"-9223372036854775808", Value(std::numeric_limits<qint64>::min())},
        {"9223372036854775808", Value(9223372036854775808.0)},
        {"-9223372036854775809", Value(-9223372036854775808.0)},
        {"-0", Value(0)},
        {"-0.0", Value(-0.0)},
        {"12E+2", Value(1200.0)},
        // JSONTestSuite's implementation-defined number files (test_parsing/i_number_*.json);
        // the expected doubles are the compiler's own reading of the same literals.
        {"123.456e-789", Value(0.0)},
        {"0.4e0066999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "9999999999999999999999999999999999999999969999999006",
         std::nullopt},
        {"-1e+9999", std::nullopt},
        {"1.5e+9999", std::nullopt},
        {"-123123e100000", std::nullopt},
        {"123123e100000", std::nullopt},
        {"123e-10000000", Value(0.0)},
        {"-123123123123123123123123123123", Value(-123123123123123123123123123123.0)},
        {"100000000000000000000", Value(100000000000000000000.0)},
        {"-237462374673276894279832749832423479823246327846",
         Value(-237462374673276894279832749832423479823246327846.0)},
        // In range though the exponent or the integer part is long.
        {"0e400", Value(0.0)},
        {"-0e400", Value(-0.0)},
        {"0E+99999999999999999999", Value(0.0)},
        {"0.001e310", Value(1e307)},
        {"-0.001e310", Value(-1e307)},
        {"0.0000000001e318", Value(1e308)},
        {"1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"0.17976931348623157e309", Value(1.7976931348623157e308)},
        {"1e309", std::nullopt},
        {"0.001e312", std::nullopt},
        {"0.0e99999", Value(0.0)},
    };
    for (const Case& c : cases) {
        JsonError error;
        // Inside a list the number is followed by a bracket and not by the end of the text, and
        // its value is then taken from index 0.
        std::optional<Value> got = parse_json(QByteArray("[") + c.text + "]", &error);
        if (!c.expected) {
            EXPECT_FALSE(got) << c.text;
            EXPECT_FALSE(error.message.isEmpty()) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text << ": " << error.message.toStdString();
        const Value& v = got->to_list().at(0);
        // The kind is compared first, since it changes at the edge of int64: 9223372036854775807
        // must be an integer and 9223372036854775808 a real.
        ASSERT_EQ(v.type(), c.expected->type()) << c.text;
        if (v.is_real())  // bit for bit, so -0.0 differs from 0.0
            EXPECT_EQ(std::bit_cast<quint64>(v.to_real()),
                      std::bit_cast<quint64>(c.expected->to_real()))
                << c.text << " read as " << v.to_real();
        else
            EXPECT_EQ(v, *c.expected) << c.text;
    }
}

// Every finite double the writer produces reads back bit for bit, across all binades,
// subnormals and the extremes.
// Numbers with long integer parts or large exponents, in range, read as their values wherever
// they stand, however many; the first one beyond the range fails the text cleanly.
TEST(Json, LongNumbersInRangeReadAsTheirValues) {
    // A one and 400 zeros, 1e400, is beyond a double as it stands, yet with e-300 after it the
    // value is 1e100 and must be read.
    const QByteArray long_whole = "1" + QByteArray(400, '0');
    // Even positions hold 7 and odd ones 0e400, so 1500 numbers with a large exponent stand among
    // plain ones.
    QByteArray many = "[";
    for (int i = 0; i < 3000; ++i) many += (i ? "," : "") + QByteArray(i % 2 ? "0e400" : "7");
    many += "]";
    // `written` is the text to_json() gives for the parsed value. A bare 0e400 becomes 0.0, while
    // the quoted one is text and must come back unchanged.
    const struct {
        QByteArray text;
        QByteArray written;
    } readable[] = {
        {long_whole + "e-300", "1e100"},
        {"-" + long_whole + ".5e-350", "-1e50"},
        {R"({"a":[0e400,"0e400",1e2],"b":{"c":0.001e310}})",
         R"({"a":[0.0,"0e400",100.0],"b":{"c":1e307}})"},
        {many, to_json(parse_json(many).value_or(Value()))},
    };
    for (const auto& c : readable) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        JsonError error;
        const std::optional<Value> got = parse_json(c.text, &error);
        ASSERT_TRUE(got) << error.message.toStdString();
        EXPECT_EQ(to_json(*got), c.written);
    }
    EXPECT_EQ(parse_json(many)->to_list().size(), 3000);

    // The offset is that of the first character of the first number out of range, counting its
    // minus sign. In [0e400,1e400] the bracket is 0, the first number 1 to 5 and the comma 6, so
    // the second number starts at 7.
    const struct {
        QByteArray text;
        qsizetype offset;
    } refused[] = {
        {"[0e400,1e400]", 7},
        {R"([0e400,"x",-1e999,0e999])", 11},
        {"[" + long_whole + "]", 1},
    };
    for (const auto& c : refused) {
        JsonError error;
        EXPECT_FALSE(parse_json(c.text, &error)) << c.text.left(60).constData();
        EXPECT_EQ(error.message, "number beyond the range of a double");
        EXPECT_EQ(error.offset, c.offset);
    }
}

TEST(Json, EveryWrittenDoubleReadsBackExactly) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::epsilon(),
                                  9007199254740993.0,
                                  1e21,
                                  1e22,
                                  123456789012345680000.0};
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 50000; ++i) {
        double d = std::bit_cast<double>(random());
        // Infinities and NaN are left out because they are written as null and would not read back
        // as reals.
        if (std::isfinite(d)) values.push_back(d);
    }
    // The range runs from the smallest subnormal, 2^-1074, to the largest power of two, 2^1023.
    // The neighbour just below each power is added because the spacing of doubles changes there;
    // below 2^-1074 it is zero.
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        values.push_back(std::ldexp(1.0, exponent));
        values.push_back(std::nextafter(std::ldexp(1.0, exponent), 0.0));
    }
    for (double d : values) {
        QByteArray text = to_json(Value(d));
        std::optional<Value> back = parse_json(text);
        // The value must also come back as a real, so a whole one such as 0.0 or 1e21 has to be
        // written in a form that the reader does not take for an integer.
        ASSERT_TRUE(back && back->is_real()) << text.constData();
        ASSERT_EQ(std::bit_cast<quint64>(back->to_real()), std::bit_cast<quint64>(d))
            << text.constData();
    }
}

TEST(Json, NonFiniteRealsAreWrittenAsNull) {
    // Null takes the place of the number, so the list keeps its length and the items after it keep
    // their positions.
    EXPECT_EQ(to_json(List{std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}),
              QByteArray("[null,null]"));
}

TEST(Json, BadInputIsACleanFailure) {
    // The lengths are given where a NUL occurs, as the constructor would otherwise stop at it: 7
    // bytes of JSON, the NUL and 7 more make 15. Each text must fail with a message, and the very
    // deep ones must do so without exhausting the stack.
    const QList<QByteArray> cases = {
        "",
        "{\"a\":",
        "[1,2",
        "{\"a\" 1}",
        "\"\xff\xfe\"",      // invalid UTF-8
        "\"\xed\xa0\x80\"",  // encoded surrogate
        "1e400",             // beyond a double
        "-1e400",
        "[1] [2]",                             // trailing content
        QByteArray("{\"a\":1}\0garbage", 15),  // a NUL is no end of the text
        QByteArray("[1] \0", 5),
        "NaN",
        QByteArray(100000, '['),  // nesting thousands deep
        QByteArray(100000, '[') + QByteArray(100000, ']'),
    };
    for (const QByteArray& text : cases) {
        JsonError error;
        EXPECT_FALSE(parse_json(text, &error)) << text.left(40).constData();
        EXPECT_FALSE(error.message.isEmpty());
        auto padded = std::make_shared<QByteArray>(text);
        // Reserving adds room after the text without changing its size. The lazy test below labels
        // a buffer with this room as the fast reader's, so the bad texts are tried with it as
        // well.
        padded->reserve(text.size() + kJsonPadding);
        EXPECT_FALSE(parse_json_lazily(padded, &error, 3)) << text.left(40).constData();
    }
}

TEST(Json, NestingUpToTheLimitParsesAndWrites) {
    // The limit itself is still allowed: exactly kMaxJsonDepth lists, the innermost empty, must
    // pass both the reader and the writer.
    QByteArray text = QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']');
    auto v = parse_json(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(to_json(*v), text);
}

// The two escapes join into the single character U+1F600, which is written back as four UTF-8
// bytes, not as escapes. U+0001 does return as an escape, since JSON allows no raw control
// characters in text.
TEST(Json, EscapedSurrogatePairsAndControlCharacters) {
    auto v = parse_json("\"\\ud83d\\ude00\\u0001\"");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->to_text(), QString::fromUtf8("\xf0\x9f\x98\x80") + QChar(1));
    EXPECT_EQ(to_json(*v), QByteArray("\"\xf0\x9f\x98\x80\\u0001\""));
}

namespace {

// A document whose "rides" hold point lists large enough to be held as text.
QByteArray history_text(const QByteArray& point) {
    QByteArray points = "[";
    // The same point is repeated 40 times, and the finished list is used for both rides.
    for (int i = 0; i < 40; ++i) points += (i ? "," : "") + point;
    points += "]";
    return R"({"rides":{"a":{"id":"a","points":)" + points + R"(},"b":{"id":"b","points":)" +
           points + R"(}},"pending":[]})";
}

}  // namespace

TEST(JsonLazy, ReadsAsAFullParseAndWritesBackTheSameBytes) {
    // The writer's own text, and text another writer made: spaces, other escapes, other number
    // forms, a repeated key. Both read as a full parse does; the first goes back as it stands, the
    // second as the writer writes it.
    const QByteArray texts[] = {
        history_text(R"({"client_id":"x-1","longitude":-92.2896,"n":3,"t":"é\"\n"})"),
        history_text(R"({"client_id":"x-1","longitude":-0.0092e4,"zero":0e400,"d":0.01e310})"),
        history_text(R"({ "client_id" : "x\u002d1", "longitude" : -9.22896e1, "n" : 3, )"
                     R"("t" : "\u00e9\"\n\/" })"),
        // A key given twice: the map holds it once.
        history_text(
            R"({"client_id":"x-1","t":"a","n":3,"note":"long enough to be held","t":"b"})"),
    };
    for (const auto& [text, padded] : {std::pair{texts[0], false},
                                       {texts[0], true},
                                       {texts[1], false},
                                       {texts[1], true},
                                       {texts[2], false},
                                       {texts[2], true}}) {
        SCOPED_TRACE(text.left(120).toStdString());
        SCOPED_TRACE(padded ? "fast reader" : "careful reader");
        const Value full = parse_json(text).value();
        QByteArray held = text;
        // Copies of a QByteArray share one buffer, so the room reserved here is still present in
        // the copy handed to the reader.
        if (padded) held.reserve(text.size() + kJsonPadding);
        auto buffer = std::make_shared<const QByteArray>(held);
        const Value lazy = parse_json_lazily(buffer).value();
        // Both ways of writing run before the equality check, so they meet the lists before a
        // comparison has gone through their items.
        EXPECT_EQ(to_json(lazy), to_json(full));
        JsonChunks chunks;
        append_json(lazy, chunks);
        QByteArray assembled;
        for (const JsonChunk& c : chunks.finish())
            assembled.append(QByteArray::fromStdString(c.text()));
        EXPECT_EQ(assembled, to_json(full));
        EXPECT_EQ(lazy, full);
    }
}

TEST(JsonLazy, ChangesAnywhereReachTheNextWrite) {
    auto buffer = std::make_shared<const QByteArray>(
        history_text(R"({"client_id":"x-1","longitude":-92.2896,"n":3})"));
    Map doc = parse_json_lazily(buffer).value().to_map();
    // Puts the document together from the pieces of a new JsonChunks, for the loop below to
    // compare with to_json() after each step.
    auto written = [&] {
        JsonChunks chunks;
        append_json(Value(doc), chunks);
        QByteArray out;
        for (const JsonChunk& c : chunks.finish()) out.append(QByteArray::fromStdString(c.text()));
        return out;
    };
    using Step = std::pair<const char*, std::function<void()>>;
    // The steps build on one another, so their order matters: each one changes the document as the
    // last one left it, and it has been written twice in between. The removal therefore acts on
    // the copied list, not on the one that was parsed.
    const Step steps[] = {
        {"nothing", [] {}},
        {"a point's value",
         [&] { doc.map(u"rides").map(u"a").list(u"points").at(3).to_map().insert("n", 4); }},
        {"appended",
         [&] {
             doc.map(u"rides").map(u"a").list(u"points").append(Map{{"n", 5}});
         }},
        {"appended again", [&] { doc.map(u"rides").map(u"a").list(u"points").append(1.5); }},
        {"through an iterator",
         [&] {
             List points = doc.map(u"rides").map(u"b").list(u"points");
             for (Value& p : points) p = Value(7);
         }},
        {"a list replaced by a copy",
         [&] {
             Map a = doc.map(u"rides").map(u"a");
             a.insert("points", a.list(u"points").deep_copy());
         }},
        {"removed", [&] { doc.map(u"rides").map(u"a").list(u"points").remove_at(0); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_EQ(written(), to_json(doc));
        EXPECT_EQ(written(), to_json(doc)) << "a second write from the caches";
    }
}

namespace {

// A history as text: `rides` rides of `points` points (held as text when read lazily), a
// queue of operations, a scalar entry among the rides and a record nested deeper than the
// writer keeps text for.
QByteArray random_history_text(int rides, int points) {
    // "count" has to stay the first entry, because random_change() chooses rides from index 1 on.
    // It is a real, which lets a change swap it between 0.0 and -0.0.
    std::string out = R"({"rides":{"count":0.0)";
    for (int r = 0; r < rides; ++r) {
        out += ",\"r" + std::to_string(r) + R"(":{"id":"r)" + std::to_string(r) +
               R"(","name":"Ride","points":[)";
        for (int p = 0; p < points; ++p)
            out += (p ? "," : "") + std::string(R"({"client_id":"p)") + std::to_string(p) +
                   R"(","latitude":34.5,"longitude":-92.25,"n":)" + std::to_string(p) + "}";
        out += R"(],"waypoints":[]})";
    }
    out += R"(},"pending":[)";
    for (int i = 0; i < 20; ++i)
        out += (i ? "," : "") + std::string(R"({"kind":"finish_ride","payload":{"id":"q)") +
               std::to_string(i) + R"(","points":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]}})";
    out += R"(],"deep":)" + std::string(40, '[') + "{\"v\":1}" + std::string(40, ']') + "}";
    return QByteArray::fromStdString(out);
}

// One random change, made the same way in any document of the same shape.
void random_change(Map doc, std::mt19937& rng) {
    // Taking at least 1 avoids a division by zero when n is 0; the result is then 0. A number is
    // drawn in that case too, so the sequence moves on by one either way.
    auto pick = [&](qsizetype n) { return qsizetype(rng() % quint32(std::max<qsizetype>(n, 1))); };
    Map rides = doc.map(u"rides");
    const QStringList keys = rides.keys();
    // Index 0 is "count", not a ride. With 33 keys pick(32) gives 0 to 31, so the key comes from
    // positions 1 to 32.
    const QString key = keys.at(1 + pick(keys.size() - 1));
    Map ride = rides.map(key);
    List points = ride.list(u"points");
    const qsizetype at = pick(points.size());
    const Map point{{"latitude", double(rng() % 1000) / 7}, {"n", qint64(rng() % 100)}};
    // Cases 0 to 14 are listed and 15 falls to the default, so each kind of change has about the
    // same chance.
    switch (rng() % 16) {
        case 0:
            // An earlier change may have put null in place of a point, so the item is not always a
            // map.
            if (Map* p = points[at].map_ptr()) p->insert("latitude", double(rng() % 1000) / 3);
            break;
        case 1:
            points.append(point);
            break;
        case 2:
            if (!points.empty()) points[at] = point;
            break;
        case 3:
            points.remove_at(at);
            break;
        case 4:
            ride.insert("name", QStringLiteral("Ride %1").arg(rng() % 50));
            break;
        case 5:
            // The name is overwritten through a pointer to its value, without insert(), and turns
            // from text into a number.
            if (Value* name = ride.find(u"name")) *name = Value(qint64(rng() % 9));
            break;
        case 6:
            for (Value& p : points)
                if (rng() % 8 == 0) p = Value(nullptr);
            break;
        case 7:
            // The copy shares nothing with the ride it came from, so later changes to either must
            // not show in the other. The new key may replace a copy made earlier.
            rides.insert(QStringLiteral("n%1").arg(rng() % 60), ride.deep_copy());
            break;
        case 8:
            rides.remove(key);
            break;
        case 9: {  // one list in two rides, then changed through one of them
            Map other = rides.map(keys.at(1 + pick(keys.size() - 1)));
            other.insert("points", points);
            points.append(point);
            break;
        }
        case 10:
            // The two zeros compare equal but are written as 0.0 and -0.0, so a writer that judged
            // by equality alone would keep the old text.
            rides.insert("count", rng() % 2 ? Value(0.0) : Value(-0.0));
            break;
        case 11: {
            List pending = doc.list(u"pending");
            if (rng() % 2)
                pending.remove_at(0);
            else
                pending.append(Map{{"kind", "finish_ride"}, {"payload", ride.deep_copy()}});
            break;
        }
        case 12: {
            Map payload = doc.list(u"pending").at(0).to_map().map(u"payload");
            payload.list(u"points").append(qint64(rng() % 7));
            break;
        }
        case 13: {  // deep in the record nested past the writer's cached depth
            // Goes down through the lists that hold a single item until it reaches the map at the
            // bottom, and changes that in place.
            Value* v = doc.find(u"deep");
            while (v && v->is_list() && v->list_ptr()->size() == 1) v = &(*v->list_ptr())[0];
            if (v && v->is_map()) v->map_ptr()->insert("v", qint64(rng() % 5));
            break;
        }
        case 14:  // read only
            (void)std::as_const(points).size();
            break;
        default:
            // The list is only read through const access, and the point is changed through a
            // second handle to the same map. The writer has to notice although nothing was asked
            // of the list itself.
            if (const Map* p = std::as_const(points).at(at).map_ptr())
                Map(*p).insert("client_id", QStringLiteral("c%1").arg(rng() % 9));
            break;
    }
}

}  // namespace

// The written text is checked against a document that was never written in parts and holds no
// text in place of records: the same changes made to both, the writer must never go stale.
TEST(JsonChunksTest, RandomChangesAnywhereAlwaysWriteWhatAFullWriteGives) {
    const QByteArray text = random_history_text(32, 36);
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "read lazily" : "read whole");
        QByteArray held = text;
        held.reserve(text.size() + kJsonPadding);
        Map doc = lazy ? parse_json_lazily(std::make_shared<const QByteArray>(held))->to_map()
                       : parse_json(text)->to_map();
        Map plain = parse_json(text)->to_map();
        for (int step = 0; step < 80; ++step) {
            // One, two or three changes are made between writes, so several may fall on the same
            // ride before the writer sees it.
            for (int change = 0; change < 1 + step % 3; ++change) {
                const quint32 seed = quint32(step * 31 + change);
                // Each document gets its own generator with the same seed. With one generator for
                // both, the second call would draw other numbers and the documents would drift
                // apart.
                std::mt19937 a(seed), b(seed);
                random_change(doc, a);
                random_change(plain, b);
            }
            JsonChunks chunks;
            append_json(Value(doc), chunks);
            std::string written;
            for (const JsonChunk& c : chunks.finish()) c.append_to(written);
            // Stops at the first difference, as each later step builds on the document that this
            // one leaves.
            ASSERT_EQ(QByteArray::fromStdString(written), to_json(plain)) << "step " << step;
        }
    }
}

// Packed points come back through fixed-size moves that overlap at the tail, into a scratch
// buffer that is only ever grown: every key and value length around those sizes, and lists
// larger before smaller ones, must come back byte for byte.
TEST(JsonPacked, EveryKeyAndValueLengthWritesBackExactly) {
    std::vector<JsonChunk> parts;
    std::string expected;
    for (int key_length = 40; key_length >= 1; --key_length) {
        const std::string key(size_t(key_length), 'k');
        std::string text = "[";
        // Text values run from 0 to 70 characters and the numbers from 1 to 21 digits. The longest
        // numbers exceed int64, but packing must give back their characters, not their value.
        for (int length = 0; length <= 70; ++length) {
            if (length) text += ',';
            text += "{\"" + key + "\":\"" + std::string(size_t(length), char('a' + length % 26)) +
                    "\",\"n\":" + std::string(size_t(length % 21 + 1), '7') + "}";
        }
        text += "]";
        SourceText source{{}, pack_items(QByteArrayView(text.data(), qsizetype(text.size())))};
        // Without this check a list that was not packed would leave the rest of the loop testing
        // something else.
        ASSERT_TRUE(source.packed) << "key length " << key_length;
        std::string out = "before";
        source.append_to(out);
        ASSERT_EQ(out, "before" + text) << "key length " << key_length;
        // The chunks are read after the loop, when the text and the source they came from are
        // gone, so each must keep hold of what it needs.
        parts.push_back(source.chunk());
        expected += text;
    }
    // One scratch string serves all 40 lists in turn. A list may arrive in several calls, so the
    // visitor appends each run of bytes and the total is compared at the end.
    std::string scratch, visited;
    JsonChunk::node(parts).visit_bytes(
        scratch, [&](const char* data, size_t size) { visited.append(data, size); });
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(JsonChunk::node(parts).text(), expected);
}

// A packed list is written out straight into the writer's output: into its buffer when small,
// past the buffer into the string when larger than it, and into a QByteArray.
TEST(JsonPacked, HeldListsWriteBackIntoEveryOutput) {
    // The lists come to about 3 and 47 kilobytes, one for each side of the writer's buffer size.
    for (const int points : {150, 2000}) {
        QByteArray list = "[";
        for (int i = 0; i < points; ++i)
            list += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(i) +
                    R"(,"note":"mud"})";
        list += "]";
        const QByteArray text = R"({"a":{"points":)" + list + R"(},"b":1})";
        const Value document =
            *parse_json_lazily(std::make_shared<const QByteArray>(text), nullptr, 2);
        // Only "points" is expected to be held as text. It is checked here before anything is
        // written, so both outputs below start from a list that has already been checked.
        const std::vector<Value> held = unchecked_texts(document);
        ASSERT_EQ(held.size(), 1u) << points;
        check_text(held[0]);
        std::string out = "before";
        append_json(document, out);
        EXPECT_EQ(out, "before" + text.toStdString()) << points;
        EXPECT_EQ(to_json(document), text) << points;
    }
}
