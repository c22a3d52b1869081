#include "core/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace kelvaro {

namespace {

// Decimal exponent of the leading significant digit of a JSON number text, saturated far
// beyond a double's range. Only the sign matters: it tells an underflow from an overflow.
long long leading_digit_exponent(std::string_view text) {
    size_t i = text.starts_with('-') ? 1 : 0;
    const size_t int_start = i;
    if (int_start >= text.size()) return 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    long long magnitude;
    if (text[int_start] != '0') {
        magnitude = (long long)(i - int_start) - 1;
    } else {
        magnitude = -1;
        if (i < text.size() && text[i] == '.') {
            for (++i; i < text.size() && text[i] == '0'; ++i) --magnitude;
        }
    }
    while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
    if (i == text.size()) return magnitude;
    ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    constexpr long long kSaturated = 1'000'000'000;
    long long exponent = 0;
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), kSaturated);
    return magnitude + (negative ? -exponent : exponent);
}

// Reads a number text that the JSON grammar has already accepted. Whole numbers that fit
// 64 bits stay whole; everything else becomes the nearest double. std::from_chars rounds
// correctly and reports both ends of the range: a value too small for a double is zero (its
// nearest double), one too large has no double and is refused.
std::optional<Value> read_number(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
        qint64 whole = 0;
        auto [ptr, ec] = std::from_chars(begin, end, whole);
        if (ec == std::errc() && ptr == end) return Value(whole);
    }
    double real = 0;
    auto [ptr, ec] = std::from_chars(begin, end, real);
    if (ptr != end) return std::nullopt;
    if (ec == std::errc()) return Value(real);
    if (ec == std::errc::result_out_of_range && leading_digit_exponent(text) < 0)
        return Value(text.starts_with('-') ? -0.0 : 0.0);
    return std::nullopt;
}

// Builds records from RapidJSON's SAX events. The iterative parser keeps its own stack, so
// depth is bounded here rather than by the C++ call stack.
class RecordBuilder {
public:
    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    // Numbers arrive as their raw text (see kParseFlags); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        std::optional<Value> number = read_number(std::string_view(s, len));
        if (!number) {
            number_out_of_range_ = true;
            return false;
        }
        return add(std::move(*number));
    }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        return add(Value(QString::fromUtf8(s, qsizetype(len))));
    }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        pending_key_ = intern(s, len);
        return true;
    }
    bool StartObject() { return open(Value(Map())); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value(List())); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool depth_exceeded() const { return depth_exceeded_; }
    bool number_out_of_range() const { return number_out_of_range_; }
    Value take() { return std::move(root_); }

private:
    bool add(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Value& top = stack_.back();
        if (List* l = top.list_ptr())
            l->append(std::move(v));
        else
            top.map_ptr()->insert(pending_key_, std::move(v));
        return true;
    }
    bool open(Value container) {
        if (int(stack_.size()) >= kMaxJsonDepth) {
            depth_exceeded_ = true;
            return false;
        }
        add(container);  // shares the handle; filled through the stack entry
        stack_.push_back(std::move(container));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    // Keys repeat across thousands of points; sharing one string per key saves memory.
    QString intern(const char* s, rapidjson::SizeType len) {
        QByteArrayView bytes(s, qsizetype(len));
        auto it = keys_.constFind(bytes.toByteArray());
        if (it != keys_.cend()) return it.value();
        QString key = QString::fromUtf8(bytes);
        keys_.insert(bytes.toByteArray(), key);
        return key;
    }

    Value root_;
    std::vector<Value> stack_;
    QString pending_key_;
    QHash<QByteArray, QString> keys_;
    bool depth_exceeded_ = false;
    bool number_out_of_range_ = false;
};

// RapidJSON only checks the number grammar; the value is read from the text by read_number,
// because its own conversion can crash or misread long mantissas and large exponents.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

void append_escaped(QStringView text, std::string& out) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        // Most text (ids, times, kinds) is plain ASCII: copy such runs in one go.
        const char16_t* run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\') ++p;
        if (p > run) {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(p - run));
            std::transform(run, p, out.begin() + std::ptrdiff_t(at),
                           [](char16_t unit) { return char(unit); });
            if (p == end) break;
        }
        char32_t c = *p++;
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out.push_back(hex[c >> 4]);
                        out.push_back(hex[c & 15]);
                    } else {
                        out.push_back(char(c));
                    }
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    out.push_back('"');
}

void append_real(double d, std::string& out) {
    if (!std::isfinite(d)) {  // JSON has no NaN or infinity
        out += "null";
        return;
    }
    char buffer[32];
    char* end = rapidjson::internal::dtoa(d, buffer);
    out.append(buffer, end);
}

void append_int(qint64 i, std::string& out) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
    out.append(buffer, result.ptr);
}

}  // namespace

std::optional<Value> parse_json(QByteArrayView text, JsonError* error) {
    RecordBuilder builder;
    rapidjson::MemoryStream stream(text.data(), size_t(text.size()));
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, builder);
    if (result) return builder.take();
    if (error) {
        error->offset = qsizetype(result.Offset());
        if (builder.depth_exceeded())
            error->message = QStringLiteral("nesting deeper than %1 levels").arg(kMaxJsonDepth);
        else if (builder.number_out_of_range())
            error->message = QStringLiteral("number beyond the range of a double");
        else
            error->message = QString::fromUtf8(rapidjson::GetParseError_En(result.Code()));
    }
    return std::nullopt;
}

void append_json(const Value& value, std::string& out) {
    // Explicit stack: a document nested thousands deep must not exhaust the C++ stack.
    struct Frame {
        const Value* container;
        size_t next;
    };
    std::vector<Frame> stack;
    auto emit_scalar_or_open = [&](const Value& v) {
        switch (v.type()) {
            case Type::Null:
                out += "null";
                break;
            case Type::Bool:
                out += v.to_bool() ? "true" : "false";
                break;
            case Type::Int:
                append_int(v.to_int(), out);
                break;
            case Type::Real:
                append_real(v.to_real(), out);
                break;
            case Type::Text:
                append_escaped(*v.text_ptr(), out);
                break;
            case Type::List:
                out.push_back('[');
                stack.push_back({&v, 0});
                break;
            case Type::Map:
                out.push_back('{');
                stack.push_back({&v, 0});
                break;
        }
    };
    emit_scalar_or_open(value);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (const List* list = frame.container->list_ptr()) {
            if (frame.next == size_t(list->size())) {
                out.push_back(']');
                stack.pop_back();
                continue;
            }
            if (frame.next > 0) out.push_back(',');
            const Value& item = list->at(qsizetype(frame.next++));
            emit_scalar_or_open(item);
        } else {
            const Map* map = frame.container->map_ptr();
            if (frame.next == size_t(map->size())) {
                out.push_back('}');
                stack.pop_back();
                continue;
            }
            if (frame.next > 0) out.push_back(',');
            const Map::Entry& entry = *(map->begin() + qsizetype(frame.next++));
            append_escaped(entry.first, out);
            out.push_back(':');
            emit_scalar_or_open(entry.second);
        }
    }
}

QByteArray to_json(const Value& value) {
    std::string out;
    append_json(value, out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

}  // namespace kelvaro
