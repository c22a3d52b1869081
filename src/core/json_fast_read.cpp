// Reading a large document fast: simdjson checks the whole text and finds the large nested
// containers, which stay as text; every value that is built is read by our own reader, so
// numbers and strings come out exactly as parse_json gives them.

#include <simdjson.h>

#include <string_view>

#include "core/container_data.h"
#include "core/json.h"

namespace kelvaro {

namespace {

namespace od = simdjson::ondemand;
// simdjson may read up to SIMDJSON_PADDING bytes past the end of the text, so a buffer padded by
// kJsonPadding has enough room to pass the capacity check in read_json_fast.
static_assert(kJsonPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

// simdjson's raw text of a value can run on through the whitespace before the next token: in `[12
// , 3]` the first token arrives as "12 " and leaves here as "12".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Walks one document from front to back. On-demand values share the parser's single position, so
// each child is finished before its loop moves on, and any failure drops the partly built result.
class FastReader {
public:
    FastReader(std::shared_ptr<const QByteArray> buffer, int lazy_depth)
        : buffer_(std::move(buffer)), lazy_depth_(lazy_depth) {}

    // The document, or nullopt when any step fails; the caller then reads it the slow way.
    std::optional<Value> read(od::document& doc) {
        od::value root;
        if (doc.get_value().get(root)) return std::nullopt;
        std::optional<Value> value = build(root, 0);
        return value;
    }

private:
    // `depth` is the number of containers around `v`. With a lazy_depth_ of 1 the root is built
    // item by item and the containers directly inside it go to held(); with 0 the root itself
    // does.
    std::optional<Value> build(od::value v, int depth) {
        od::json_type type;
        if (v.type().get(type)) return std::nullopt;
        switch (type) {
            case od::json_type::object: {
                od::object object;
                if (v.get_object().get(object)) return std::nullopt;
                if (depth >= lazy_depth_) return held(object);
                return build_map(object, depth);
            }
            case od::json_type::array: {
                od::array array;
                if (v.get_array().get(array)) return std::nullopt;
                if (depth >= lazy_depth_) return held(array);
                return build_list(array, depth);
            }
            default: {
                return scalar(trimmed(v.raw_json_token()));
            }
        }
    }

    // The span is an offset and a length in buffer_, which works because simdjson walks that very
    // buffer and raw_json() points into it. The span shares ownership of the buffer, so a
    // container left as text does not depend on this reader's lifetime.
    template <typename Container>
    std::optional<Value> held(Container& container) {
        std::string_view raw;
        if (container.raw_json().get(raw)) return std::nullopt;
        raw = trimmed(raw);
        const JsonSpan span{buffer_, qsizetype(raw.data() - buffer_->constData()),
                            qsizetype(raw.size())};
        constexpr bool is_map = std::is_same_v<Container, od::object>;
        if (span.size >= kLazyBytes) return lazy_container(is_map, span);
        return parse_json(span.view());
    }

    std::optional<Value> build_map(od::object& object, int depth) {
        Map map;
        for (auto field : object) {
            // The whole text was checked, so simdjson's unescaping is exact here.
            std::string_view raw_key;
            if (field.unescaped_key().get(raw_key)) return std::nullopt;
            std::optional<QString> key = key_of(raw_key);
            od::value child;
            if (!key || field.value().get(child)) return std::nullopt;
            std::optional<Value> value = build(child, depth + 1);
            if (!value) return std::nullopt;
            map.insert(*key, std::move(*value));
        }
        return Value(map);
    }

    std::optional<Value> build_list(od::array& array, int depth) {
        List list;
        for (auto item : array) {
            od::value child;
            if (item.get(child)) return std::nullopt;
            std::optional<Value> value = build(child, depth + 1);
            if (!value) return std::nullopt;
            list.append(std::move(*value));
        }
        return Value(list);
    }

    // Keys repeat across rides; one string each.
    std::optional<QString> key_of(std::string_view raw) {
        const QByteArray bytes = QByteArray::fromRawData(raw.data(), qsizetype(raw.size()));
        auto known = keys_.constFind(bytes);
        if (known != keys_.cend()) return known.value();
        QString key = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        // The stored key is a deep copy, because `raw` points into memory the parser owns. Once
        // 4096 keys are held, new ones are still converted but not remembered, which bounds the
        // table.
        if (keys_.size() < 4096) keys_.insert(QByteArray(raw.data(), qsizetype(raw.size())), key);
        return key;
    }

    // Text between the quotes, as our reader reads it.
    std::optional<QString> text_of(std::string_view raw) {
        if (raw.find('\\') == std::string_view::npos)
            return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        // The quotes go back on so that parse_json sees a complete JSON string and decodes the
        // escapes: the four bytes a\nb are passed on as six.
        std::string quoted;
        quoted.reserve(raw.size() + 2);
        quoted.push_back('"');
        quoted.append(raw);
        quoted.push_back('"');
        std::optional<Value> parsed =
            parse_json(QByteArrayView(quoted.data(), qsizetype(quoted.size())));
        if (!parsed || !parsed->is_text()) return std::nullopt;
        return *parsed->text_ptr();
    }

    std::optional<Value> scalar(std::string_view token) {
        if (token.empty()) return std::nullopt;
        // The full check has already proved the spelling of null, true and false, so the first
        // character is enough.
        switch (token.front()) {
            case 'n':
                return Value();
            case 't':
                return Value(true);
            case 'f':
                return Value(false);
            case '"': {
                // Drops both quotes: `"ab"` has size 4, so two characters are taken from index 1.
                // This relies on the token being trimmed, or its last byte could be a space
                // instead of the quote.
                std::optional<QString> text = text_of(token.substr(1, token.size() - 2));
                if (!text) return std::nullopt;
                return Value(std::move(*text));
            }
            default:
                return read_number(token);
        }
    }

    std::shared_ptr<const QByteArray> buffer_;
    int lazy_depth_;
    QHash<QByteArray, QString> keys_;
};

}  // namespace

std::optional<Value> read_json_fast(const std::shared_ptr<const QByteArray>& text, int lazy_depth) {
    const size_t size = size_t(text->size());
    if (size_t(text->capacity()) < size + simdjson::SIMDJSON_PADDING) return std::nullopt;
    // The full check first: the on-demand walk below skips over what it holds as text.
    {
        simdjson::dom::parser checker;
        if (checker.allocate(size, size_t(kMaxJsonDepth))) return std::nullopt;
        simdjson::dom::element ignored;
        // `false` keeps simdjson from copying the text into a padded buffer of its own; the
        // capacity test above is what allows that.
        if (checker.parse(text->constData(), size, false).get(ignored)) return std::nullopt;
    }
    od::parser parser(size);
    od::document doc;
    const simdjson::padded_string_view view(text->constData(), size, size_t(text->capacity()));
    if (parser.iterate(view).get(doc)) return std::nullopt;
    FastReader reader(text, lazy_depth);
    return reader.read(doc);
}

}  // namespace kelvaro
