#pragma once
// Inside the record type: what a shared container holds besides its items. Private to core.

#include <QByteArray>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/value.h"

namespace kelvaro {

namespace detail {
inline std::atomic<quint64> change_clock{1};
inline std::atomic<quint64> unreadable_texts{0};
}  // namespace detail

inline quint64 current_change() {
    return detail::change_clock.load(std::memory_order_relaxed);
}

// JSON text inside a shared, immutable buffer (a whole file, or bytes the writer made).
struct JsonSpan {
    std::shared_ptr<const QByteArray> buffer;
    qsizetype offset = 0;
    qsizetype size = 0;

    const char* data() const { return buffer->constData() + offset; }
    QByteArrayView view() const { return {data(), size}; }
    JsonChunk chunk() const { return {buffer, data(), size_t(size)}; }
};

// Whether a span is byte for byte what the writer makes of its value. Opaque text could not be
// read back and is written as it stands.
enum class SpanForm : quint8 { Unchecked, WriterOutput, Foreign, Opaque };

// A list of flat maps that all have the same keys, held without repeating the keys: the
// writer's text comes back byte for byte by putting them around each item's values again.
struct PackedItems {
    std::vector<std::string> pieces;  // the text before each value, then the item's end
    std::string values;    // per item: each value's length (7 bits a byte), then the values
    size_t text_size = 0;  // of the whole list's text, brackets included
    void expand(std::string& out) const;
    size_t held_bytes() const;
};

// Packs the writer's text of a list when it is a list of flat maps with the same keys.
std::shared_ptr<const PackedItems> pack_items(QByteArrayView writer_text);

// The text a container was read from; it stands for the container while nothing in it has
// changed since `stamp`. Held as a span of a buffer, or packed.
struct SourceText {
    JsonSpan span;
    std::shared_ptr<const PackedItems> packed;
    quint64 stamp = 0;
    SpanForm form = SpanForm::Unchecked;

    void append_to(std::string& out) const;
    JsonChunk chunk() const;
    // The text as a span that can be read: the span, or the packed items written out anew.
    JsonSpan readable() const;
};

// An append-only block of bytes. Chunks handed to the file writer cover only bytes already
// written, so appending beyond them on the app thread never touches what another thread reads.
struct ByteBlock {
    explicit ByteBlock(size_t capacity) : bytes(new char[capacity]), capacity(capacity) {}
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    size_t used = 0;
};

// The JSON of a container as last written. For a map: its whole text. For a list: the text of
// its first `count` items with their separators, without the brackets, so that items appended
// later are written on their own.
struct ChunkCache {
    quint64 stamp = 0;
    qsizetype count = 0;
    std::vector<JsonChunk> chunks;
    std::shared_ptr<ByteBlock> open;
    void append_text(const char* data, size_t size);
    void append_chunk(const JsonChunk& chunk);
};

struct ContainerState {
    quint64 changed = 0;  // the change clock when last changed
    bool lazy = false;    // items not built yet; `source` holds them
    std::unique_ptr<SourceText> source;
    std::unique_ptr<ChunkCache> cache;

    void mark() {
        changed = current_change();
        if (source && !lazy) source.reset();
    }
};

struct List::Data : ContainerState {
    std::vector<Value> items;
    quint64 rewritten = 0;  // last change other than an append at the end

    void ensure() {
        if (lazy) build();
    }
    void mark_rewritten() {
        mark();
        rewritten = changed;
    }
    void build();
};

struct Map::Data : ContainerState {
    std::vector<Entry> entries;
    QHash<QString, qsizetype> index;  // built once the map is large

    void ensure() {
        if (lazy) build();
    }
    qsizetype position(QStringView key) const;
    void rebuild_index();
    void build();
};

// Reaches the containers' insides for the reader and writer.
struct ContainerAccess {
    static List::Data& data(const List& list) { return *list.d_; }
    static Map::Data& data(const Map& map) { return *map.d_; }
    static const std::shared_ptr<List::Data>& handle(const List& list) { return list.d_; }
    static const std::shared_ptr<Map::Data>& handle(const Map& map) { return map.d_; }
    static List list(std::shared_ptr<List::Data> d) { return List(std::move(d)); }
    static Map map(std::shared_ptr<Map::Data> d) { return Map(std::move(d)); }
};

// The state of a list or map value, or nullptr for a scalar.
ContainerState* container_state(const Value& value);

// A new container of the given kind held as `span`, built on first access.
Value lazy_container(bool is_map, JsonSpan span, SpanForm form = SpanForm::Unchecked);
Value lazy_container(bool is_map, const SourceText& source);

// The text that stands for a list or map now, or nullptr when it has none or was built and
// changed since.
const SourceText* current_source(const Value& value);

// Containers read lazily are held as text from this size on; smaller ones are built at once.
inline constexpr qsizetype kLazyBytes = 2048;

// Builds the items of a lazily held container from its text (json.cpp).
Value parse_span(const JsonSpan& span);

// The document read by simdjson, large containers `lazy_depth` down held as text; nullopt when
// simdjson refuses the text or `text` lacks its padding (json_fast_read.cpp).
std::optional<Value> read_json_fast(const std::shared_ptr<const QByteArray>& text, int lazy_depth);

// The writer's pieces (json.cpp, json_writer.cpp).
std::optional<Value> read_number(std::string_view text);
void append_escaped(QStringView text, std::string& out);
void append_real(double d, std::string& out);
void append_int(qint64 i, std::string& out);
// Whether `text` is byte for byte what the writer makes of the value it holds.
bool is_writer_output(QByteArrayView text);
// The source of a list or map that may be written as it stands, checked on first need; nullptr
// when there is none or it is not the writer's own text.
const SourceText* writable_source(const Value& value);

}  // namespace kelvaro
