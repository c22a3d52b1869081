#include "core/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/container_data.h"
#include "core/number_masks.h"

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
}  // namespace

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

namespace {

// Builds records from RapidJSON's SAX events. The iterative parser keeps its own stack, so
// depth is bounded here rather than by the C++ call stack.
//
// Given a buffer and its stream, containers opened `lazy_depth` levels down or deeper are only
// checked, and those of at least kLazyBytes of text are held as that text, built on first use.
class RecordBuilder {
public:
    struct Lazy {
        std::shared_ptr<const QByteArray> buffer;
        qsizetype base = 0;  // offset of the stream's first byte in the buffer
        const rapidjson::MemoryStream* stream = nullptr;
        int depth = 0;
    };
    // Containers cut out of the text being read, each standing there as its two brackets.
    struct Holes {
        std::shared_ptr<const QByteArray> whole;
        const std::vector<JsonHole>* holes = nullptr;
    };
    RecordBuilder() = default;
    explicit RecordBuilder(Lazy lazy) : lazy_(std::move(lazy)) {}
    RecordBuilder(Lazy lazy, Holes holes) : lazy_(std::move(lazy)), holes_(std::move(holes)) {}

    bool Null() { return skipping() || add(Value()); }
    bool Bool(bool b) { return skipping() || add(Value(b)); }
    // Numbers arrive as their raw text (see kParseFlags); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        // A masked number is read from the text itself, which ends where the stream is now.
        const std::string_view text = masked_
                                          ? std::string_view(text_ + (stream_->Tell() - len), len)
                                          : std::string_view(s, len);
        std::optional<Value> number = read_number(text);
        if (!number) {
            number_out_of_range_ = true;
            return false;
        }
        return skipping() || add(std::move(*number));
    }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        return skipping() || add(Value(QString::fromUtf8(s, qsizetype(len))));
    }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        if (!skipping()) pending_key_ = intern(s, len);
        return true;
    }
    bool StartObject() { return start(true); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray() { return start(false); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    // The text being read and its stream; numbers are read from the text when `masked`.
    void read_from(const char* text, const rapidjson::MemoryStream* stream, bool masked) {
        text_ = text;
        stream_ = stream;
        masked_ = masked;
    }
    bool depth_exceeded() const { return depth_exceeded_; }
    bool number_out_of_range() const { return number_out_of_range_; }
    bool every_hole_filled() const { return !holes_.holes || next_hole_ == holes_.holes->size(); }
    Value take() { return std::move(root_); }

private:
    bool skipping() const { return skip_depth_ > 0; }
    // The iterative reader reports a bracket before consuming it.
    qsizetype position() const { return lazy_->base + qsizetype(lazy_->stream->Tell()); }

    const JsonHole* next_hole() const {
        if (!holes_.holes || next_hole_ >= holes_.holes->size()) return nullptr;
        return &(*holes_.holes)[next_hole_];
    }
    // A hole passed over (inside text, or inside a container read as text) means that the
    // holes were not cut from this text.
    bool hole_missed() const {
        const JsonHole* hole = next_hole();
        return hole && hole->skeleton_offset < position();
    }

    bool start(bool is_map) {
        if (hole_missed()) return false;
        if (const JsonHole* hole = next_hole(); hole && hole->skeleton_offset == position()) {
            if (skipping()) return false;
            in_hole_ = true;
            skip_depth_ = 1;
            skip_is_map_ = is_map;
            skip_start_ = position();
            return true;
        }
        if (skipping() || (lazy_ && int(stack_.size()) >= lazy_->depth)) {
            if (int(stack_.size()) + skip_depth_ >= kMaxJsonDepth) {
                depth_exceeded_ = true;
                return false;
            }
            if (skip_depth_++ == 0) {
                skip_is_map_ = is_map;
                skip_start_ = position();
            }
            return true;
        }
        return open(is_map ? Value(Map()) : Value(List()));
    }
    bool end() {
        if (!skipping()) return close();
        if (--skip_depth_ > 0) return true;
        if (in_hole_) return fill_hole();
        if (hole_missed()) return false;
        const JsonSpan span{lazy_->buffer, skip_start_, position() + 1 - skip_start_};
        if (span.size >= kLazyBytes) return add(lazy_container(skip_is_map_, span));
        // Small enough to build now; the text was checked on the way.
        std::optional<Value> built = parse_json(span.view());
        return built && add(std::move(*built));
    }

    bool fill_hole() {
        in_hole_ = false;
        const JsonHole& hole = (*holes_.holes)[next_hole_++];
        if (position() != skip_start_ + 1 || hole.offset < 0 || hole.size < 2 ||
            hole.offset > holes_.whole->size() - hole.size)
            return false;
        return add(lazy_container(skip_is_map_, JsonSpan{holes_.whole, hole.offset, hole.size}));
    }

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

    std::optional<Lazy> lazy_;
    const char* text_ = nullptr;
    const rapidjson::MemoryStream* stream_ = nullptr;
    bool masked_ = false;
    Holes holes_;
    size_t next_hole_ = 0;
    bool in_hole_ = false;
    int skip_depth_ = 0;
    bool skip_is_map_ = false;
    qsizetype skip_start_ = 0;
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

}  // namespace

namespace {

// Where a lazily read text sits in its buffer, and how deep its containers start to be held.
struct LazyPlace {
    std::shared_ptr<const QByteArray> buffer;
    qsizetype base = 0;
    int depth = 0;
};

std::optional<Value> fail(JsonError* error, qsizetype offset, QString message) {
    if (error) *error = {std::move(message), offset};
    return std::nullopt;
}

void add_masks(std::vector<NumberMask>& masks, const std::vector<NumberMask>& more) {
    masks.insert(masks.end(), more.begin(), more.end());
    auto by_offset = [](const NumberMask& a, const NumberMask& b) { return a.offset < b.offset; };
    std::sort(masks.begin(), masks.end(), by_offset);
    masks.erase(
        std::unique(masks.begin(), masks.end(),
                    [](const NumberMask& a, const NumberMask& b) { return a.offset == b.offset; }),
        masks.end());
}

// Reads `text` into records. Numbers RapidJSON's grammar refuses though they are in range
// are masked and the text read again; the first one out of range ends the reading.
std::optional<Value> parse_text(QByteArrayView text, const std::optional<LazyPlace>& lazy,
                                JsonError* error, const RecordBuilder::Holes& holes = {}) {
    const std::string_view view(text.data(), size_t(text.size()));
    std::vector<NumberMask> masks;
    // Each retry masks every such number from the refused one on, so one retry is the rule;
    // the bound only guards against a text the mask finder reads otherwise than RapidJSON.
    for (int attempt = 0;; ++attempt) {
        rapidjson::MemoryStream stream(text.data(), size_t(text.size()));
        RecordBuilder builder =
            lazy ? RecordBuilder({lazy->buffer, lazy->base, &stream, lazy->depth}, holes)
                 : RecordBuilder();
        builder.read_from(text.data(), &stream, !masks.empty());
        rapidjson::Reader reader;
        rapidjson::ParseResult result;
        if (masks.empty()) {
            result = reader.Parse<kParseFlags>(stream, builder);
        } else {
            MaskedStream masked(stream, masks);
            result = reader.Parse<kParseFlags>(masked, builder);
        }
        if (result) {
            // RapidJSON takes a NUL for the end of the text: what follows one is not JSON.
            if (stream.Tell() != size_t(text.size()))
                return fail(error, qsizetype(stream.Tell()),
                            QString::fromUtf8(rapidjson::GetParseError_En(
                                rapidjson::kParseErrorDocumentRootNotSingular)));
            // Holes not all filled: they were not cut from this text.
            if (!builder.every_hole_filled()) return std::nullopt;
            return builder.take();
        }
        const auto offset = qsizetype(result.Offset());
        if (builder.depth_exceeded())
            return fail(error, offset,
                        QStringLiteral("nesting deeper than %1 levels").arg(kMaxJsonDepth));
        const QString out_of_range = QStringLiteral("number beyond the range of a double");
        if (builder.number_out_of_range()) return fail(error, offset, out_of_range);
        if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
            const std::string_view number = number_token_at(view, result.Offset());
            if (!read_number(number)) return fail(error, offset, out_of_range);
            const bool known = std::any_of(masks.begin(), masks.end(), [&](const NumberMask& m) {
                return m.offset == result.Offset();
            });
            if (!known && attempt < 8) {
                add_masks(masks, numbers_to_mask(view, result.Offset()));
                continue;
            }
        }
        return fail(error, offset, QString::fromUtf8(rapidjson::GetParseError_En(result.Code())));
    }
}

}  // namespace

std::optional<Value> parse_json(QByteArrayView text, JsonError* error) {
    return parse_text(text, std::nullopt, error);
}

std::optional<Value> parse_json_lazily(std::shared_ptr<const QByteArray> text, JsonError* error,
                                       int lazy_depth) {
    if (std::optional<Value> fast = read_json_fast(text, lazy_depth)) return fast;
    // What simdjson refuses (or text without its padding) is read the careful way, which gives
    // the same answer as parse_json, error included.
    const QByteArrayView view(*text);
    return parse_text(view, LazyPlace{std::move(text), 0, lazy_depth}, error);
}

Value parse_span(const JsonSpan& span) {
    // The span's own items are built; larger containers within them stay text in turn.
    return parse_text(span.view(), LazyPlace{span.buffer, span.offset, 1}, nullptr)
        .value_or(Value());
}
std::optional<Value> parse_json_with_holes(std::shared_ptr<const QByteArray> skeleton,
                                           std::shared_ptr<const QByteArray> whole,
                                           const std::vector<JsonHole>& holes, int lazy_depth) {
    const QByteArrayView view(*skeleton);
    return parse_text(view, LazyPlace{std::move(skeleton), 0, lazy_depth}, nullptr,
                      {std::move(whole), &holes});
}

namespace {

// Writes what append_json would write for the value being read, to tell whether a text is the
// writer's own output without building its records.
class WriterEcho {
public:
    bool Null() { return value("null"); }
    bool Bool(bool b) { return value(b ? "true" : "false"); }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        std::optional<Value> number = read_number(std::string_view(s, len));
        if (!number) return false;
        separate();
        if (number->is_int())
            append_int(number->to_int(), out);
        else
            append_real(number->to_real(), out);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        separate();
        text(s, len);
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        if (!first_key_of_object(std::string_view(s, len))) return false;
        separate();
        text(s, len);
        out.push_back(':');
        after_key_ = true;
        return true;
    }
    bool StartObject() {
        object_keys_start_.push_back(object_keys_.size());
        return open('{');
    }
    bool EndObject(rapidjson::SizeType) {
        object_keys_.resize(object_keys_start_.back());
        object_keys_start_.pop_back();
        return close('}');
    }
    bool StartArray() { return open('['); }
    bool EndArray(rapidjson::SizeType) { return close(']'); }

    std::string out;

private:
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (first_.empty()) return;
        if (!first_.back()) out.push_back(',');
        first_.back() = false;
    }
    bool value(const char* literal) {
        separate();
        out += literal;
        return true;
    }
    bool open(char bracket) {
        if (int(first_.size()) >= kMaxJsonDepth) return false;
        separate();
        out.push_back(bracket);
        first_.push_back(true);
        return true;
    }
    bool close(char bracket) {
        out.push_back(bracket);
        first_.pop_back();
        return true;
    }
    // Plain ASCII is written as it is; anything else goes the records' way, through UTF-16.
    void text(const char* s, rapidjson::SizeType len) {
        for (rapidjson::SizeType i = 0; i < len; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
                append_escaped(QString::fromUtf8(s, qsizetype(len)), out);
                return;
            }
        }
        out.push_back('"');
        out.append(s, len);
        out.push_back('"');
    }
    // A map holds a key once, so text repeating a key is not what the writer makes of it.
    bool first_key_of_object(std::string_view key) {
        for (size_t i = object_keys_start_.back(); i < object_keys_.size(); ++i)
            if (object_keys_[i] == key) return false;
        object_keys_.emplace_back(key);
        return true;
    }
    std::vector<bool> first_;
    bool after_key_ = false;
    std::vector<std::string> object_keys_;
    std::vector<size_t> object_keys_start_;
};

}  // namespace

bool is_writer_output(QByteArrayView text) {
    WriterEcho echo;
    echo.out.reserve(size_t(text.size()));
    rapidjson::MemoryStream stream(text.data(), size_t(text.size()));
    rapidjson::Reader reader;
    if (!reader.Parse<kParseFlags>(stream, echo)) return false;
    return QByteArrayView(echo.out.data(), qsizetype(echo.out.size())) == text;
}

const SourceText* writable_source(const Value& value) {
    const SourceText* found = current_source(value);
    if (!found) return nullptr;
    auto* source = const_cast<SourceText*>(found);
    if (source->form == SpanForm::Unchecked)
        source->form = is_writer_output(source->readable().view()) ? SpanForm::WriterOutput
                                                                   : SpanForm::Foreign;
    return source->form == SpanForm::Foreign ? nullptr : source;
}

}  // namespace kelvaro
