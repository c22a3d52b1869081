#pragma once
// Inside the record type: what a shared container holds besides its items. Private to core.

#include <QByteArray>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Writes the list's text, exactly `text_size` bytes, at `out`; returns its end.
    char* write_to(char* out) const;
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

struct ContainerState;

// What one entry of a large map held when its text was written.
struct WrittenEntry {
    QString key;
    Value value;
};

// The text of a run of a large map's entries, with the entries it was written from.
struct EntryBlock {
    quint64 stamp = 0;
    std::vector<WrittenEntry> entries;
    JsonChunk text;
};

// The JSON of a container as last written, as one chunk that a parent's text can share. A list
// also keeps the text of its first `count` items with their separators, without the brackets,
// so that items appended later are written on their own; a large map keeps its entries' text in
// blocks, so that a change to one entry writes only its block again.
struct ChunkCache {
    quint64 stamp = 0;
    JsonChunk whole;
    qsizetype count = 0;  // items (a list) or entries (a map) written
    std::vector<JsonChunk> chunks;
    std::shared_ptr<ByteBlock> open;
    std::vector<EntryBlock> blocks;
    // A map kept in blocks notes what changed since it was written, so that only the blocks
    // holding it are looked at: entries handed out for change, and containers within that
    // reported a change, found by where they were written. Anything else looks at every block.
    std::vector<qsizetype> touched;
    std::vector<const ContainerState*> changed_within;
    std::unordered_map<const ContainerState*, qsizetype> written_at;
    bool all_touched = false;
    bool children_shared = false;  // a container stands in two entries

    void append_text(const char* data, size_t size);
    void append_chunk(const JsonChunk& chunk);
    void touch(qsizetype at);
    void note_change_within(const ContainerState* child);
};

// Every container knows its last change, and, through links to the containers it was found in
// when last written, tells them of it: a container whose `changed` and `below` are no later
// than a stamp is, with everything in it, as it was then.
struct ContainerState {
    ContainerState() : changed(current_change()) {}
    ContainerState(const ContainerState&) = delete;
    ContainerState& operator=(const ContainerState&) = delete;

    quint64 changed = 0;  // the change clock when last changed
    quint64 below = 0;    // the last change reported by a container within
    quint64 seen = 0;     // when last written, or built from its text
    bool lazy = false;    // items not built yet; `source` holds them
    bool linked = false;  // `parent` was set
    std::unique_ptr<SourceText> source;
    std::unique_ptr<ChunkCache> cache;
    std::weak_ptr<ContainerState> parent;
    std::unique_ptr<std::vector<std::weak_ptr<ContainerState>>> more_parents;

    bool changed_since(quint64 stamp) const { return changed > stamp || below > stamp; }
    void mark() {
        note_change();
        if (cache) cache->all_touched = true;
    }
    // A change to the entry at `at` alone (a map's entry handed out, or appended there).
    void mark_entry(qsizetype at) {
        note_change();
        if (cache && !cache->blocks.empty()) cache->touch(at);
    }
    // Notes that this container was found in `container`, so that changes here reach it.
    void link_to(const std::shared_ptr<ContainerState>& container);

private:
    void note_change() {
        // Once told, the containers above know of a change until the next write looks here.
        const bool first_since_seen = !changed_since(seen);
        changed = current_change();
        if (source && !lazy) source.reset();
        if (first_since_seen && linked) report_change(changed);
    }
    void report_change(quint64 when);
};

struct List::Data : ContainerState {
    std::vector<Value> items;
    quint64 rewritten = 0;  // last change other than an append at the end

    static void ensure(const std::shared_ptr<Data>& d) {
        if (d->lazy) d->build(d);
    }
    void mark_rewritten() {
        mark();
        rewritten = changed;
    }
    void build(const std::shared_ptr<ContainerState>& self);
};

struct Map::Data : ContainerState {
    std::vector<Entry> entries;
    QHash<QString, qsizetype> index;  // built once the map is large

    static void ensure(const std::shared_ptr<Data>& d) {
        if (d->lazy) d->build(d);
    }
    qsizetype position(QStringView key) const;
    void rebuild_index();
    void build(const std::shared_ptr<ContainerState>& self);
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
// The same as a shared handle, for links that must outlive the value.
std::shared_ptr<ContainerState> container_handle(const Value& value);

// A new container of the given kind held as `span`, built on first access.
Value lazy_container(bool is_map, JsonSpan span, SpanForm form = SpanForm::Unchecked);
Value lazy_container(bool is_map, const SourceText& source);

// The containers of `value` (itself excluded) linked to the containers they are in, down to
// containers held as text, and taken in at `stamp`.
void link_within(const Value& value, quint64 stamp);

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
