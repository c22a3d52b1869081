// The writer that keeps the JSON of large containers between writes, and the accounting of
// what records hold.

#include <cstring>
#include <unordered_set>

#include "core/container_data.h"
#include "core/json.h"

namespace kelvaro {

namespace {

// Containers whose text reaches this size keep it for the next write.
constexpr size_t kCacheBytes = 1024;
// Lists this long keep their items' text; shorter ones are written afresh.
constexpr size_t kCacheItems = 16;
// Below this depth the plain writer takes over; a record nested this deep is never large.
constexpr int kCacheDepth = 32;
// The document and its direct children change at almost every save; caching them would only
// add a walk through everything below.
constexpr int kFirstCachedDepth = 2;
// Appended item text is packed into blocks of this size.
constexpr size_t kBlockBytes = 64 * 1024;

void write(const Value& value, JsonChunks& out, quint64 stamp, int depth);

void write_entries(const Map& map, JsonChunks& out, quint64 stamp, int depth) {
    out.text().push_back('{');
    bool first = true;
    for (const Map::Entry& entry : map) {
        if (!first) out.text().push_back(',');
        first = false;
        append_escaped(entry.first, out.text());
        out.text().push_back(':');
        write(entry.second, out, stamp, depth + 1);
    }
    out.text().push_back('}');
}

void write_map(const Map& map, JsonChunks& out, quint64 stamp, int depth) {
    Map::Data& d = ContainerAccess::data(map);
    if (depth < kFirstCachedDepth) {
        write_entries(map, out, stamp, depth);
        return;
    }
    if (d.cache && unchanged_since(Value(map), d.cache->stamp)) {
        for (const JsonChunk& chunk : d.cache->chunks) out.add(chunk);
        return;
    }
    JsonChunks own;
    write_entries(map, own, stamp, depth);
    if (own.size() < kCacheBytes) {
        d.cache.reset();
        out.append(std::move(own));
        return;
    }
    auto cache = std::make_unique<ChunkCache>();
    cache->stamp = stamp;
    cache->chunks = own.finish();
    for (const JsonChunk& chunk : cache->chunks) out.add(chunk);
    d.cache = std::move(cache);
}

// How many leading items of `d` are still what `cache` holds the text of.
qsizetype kept_items(const List::Data& d, const ChunkCache& cache) {
    if (d.rewritten > cache.stamp || cache.count > qsizetype(d.items.size())) return 0;
    for (qsizetype i = 0; i < cache.count; ++i)
        if (!unchanged_since(d.items[size_t(i)], cache.stamp)) return 0;
    return cache.count;
}

void write_list(const List& list, JsonChunks& out, quint64 stamp, int depth) {
    List::Data& d = ContainerAccess::data(list);
    d.ensure();
    if (d.items.size() < kCacheItems) {
        d.cache.reset();
        out.text().push_back('[');
        for (size_t i = 0; i < d.items.size(); ++i) {
            if (i) out.text().push_back(',');
            write(d.items[i], out, stamp, depth + 1);
        }
        out.text().push_back(']');
        return;
    }
    if (!d.cache || kept_items(d, *d.cache) != d.cache->count)
        d.cache = std::make_unique<ChunkCache>();
    ChunkCache& cache = *d.cache;
    for (size_t i = size_t(cache.count); i < d.items.size(); ++i) {
        JsonChunks item;
        if (i) item.text().push_back(',');
        write(d.items[i], item, stamp, depth + 1);
        item.visit([&](const std::string& text) { cache.append_text(text.data(), text.size()); },
                   [&](const JsonChunk& shared) { cache.append_chunk(shared); });
    }
    cache.count = qsizetype(d.items.size());
    cache.stamp = stamp;
    out.text().push_back('[');
    for (const JsonChunk& chunk : cache.chunks) out.add(chunk);
    out.text().push_back(']');
}

void write(const Value& value, JsonChunks& out, quint64 stamp, int depth) {
    if (!value.is_list() && !value.is_map()) {
        append_json(value, out.text());
        return;
    }
    if (const SourceText* source = writable_source(value)) {
        out.add(source->chunk());
        return;
    }
    if (depth >= kCacheDepth)
        append_json(value, out.text());
    else if (const Map* map = value.map_ptr())
        write_map(*map, out, stamp, depth);
    else
        write_list(*value.list_ptr(), out, stamp, depth);
}

}  // namespace

// ---- ChunkCache ----

void ChunkCache::append_text(const char* data, size_t size) {
    if (size == 0) return;
    if (!open || open->capacity - open->used < size) {
        open = std::make_shared<ByteBlock>(std::max(kBlockBytes, size));
    }
    char* at = open->bytes.get() + open->used;
    std::memcpy(at, data, size);
    open->used += size;
    // Extends the last chunk when it ends where these bytes begin, in the same block.
    if (!chunks.empty() && chunks.back().owner == open &&
        chunks.back().data + chunks.back().size == at) {
        chunks.back().size += size;
        return;
    }
    chunks.push_back({open, at, size});
}

void ChunkCache::append_chunk(const JsonChunk& chunk) {
    chunks.push_back(chunk);
}

// ---- JsonChunks ----

void JsonChunks::cut() {
    if (current_.empty()) return;
    bytes_ += current_.size();
    pieces_.push_back({std::move(current_), {}});
    current_.clear();
}

void JsonChunks::add(const JsonChunk& chunk) {
    if (chunk.size == 0) return;
    cut();
    bytes_ += chunk.size;
    pieces_.push_back({{}, chunk});
}

void JsonChunks::append(JsonChunks&& other) {
    other.cut();
    for (Piece& piece : other.pieces_) {
        if (piece.shared.owner) {
            add(piece.shared);
        } else {
            current_ += piece.text;
        }
    }
}

std::vector<JsonChunk> JsonChunks::finish() {
    cut();
    std::vector<JsonChunk> chunks;
    chunks.reserve(pieces_.size());
    for (Piece& piece : pieces_) {
        if (piece.shared.owner) {
            chunks.push_back(std::move(piece.shared));
            continue;
        }
        auto text = std::make_shared<const std::string>(std::move(piece.text));
        chunks.push_back({text, text->data(), text->size()});
    }
    pieces_.clear();
    bytes_ = 0;
    return chunks;
}

void append_json(const Value& value, JsonChunks& out) {
    write(value, out, take_change_stamp(), 0);
}

// ---- text held in place of records ----

std::vector<Value> unchecked_texts(const Value& root) {
    std::vector<Value> found;
    std::vector<const Value*> stack{&root};
    while (!stack.empty()) {
        const Value* v = stack.back();
        stack.pop_back();
        const ContainerState* state = container_state(*v);
        if (!state) continue;
        if (state->source && state->source->form == SpanForm::Unchecked) found.push_back(*v);
        if (state->lazy) continue;
        // Pushed in reverse so that they come out in document order.
        if (const List* l = v->list_ptr()) {
            const auto& items = ContainerAccess::data(*l).items;
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                if (it->is_list() || it->is_map()) stack.push_back(&*it);
        } else {
            const auto& entries = ContainerAccess::data(*v->map_ptr()).entries;
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                if (it->second.is_list() || it->second.is_map()) stack.push_back(&it->second);
        }
    }
    return found;
}

void check_text(const Value& container) {
    const ContainerState* state = container_state(container);
    if (!state || !state->source) return;
    const SourceText* source = writable_source(container);
    // The checked text no longer needs the file it came from: a list of points is packed, any
    // other text gets a buffer of its own, so that the file's buffer can go.
    SourceText& held = *state->source;
    if (!held.span.buffer) return;
    if (source && source->form == SpanForm::WriterOutput && container.is_list()) {
        if (auto packed = pack_items(held.span.view())) {
            held.packed = std::move(packed);
            held.span = {};
            return;
        }
    }
    if (held.span.size < held.span.buffer->size()) {
        auto own = std::make_shared<const QByteArray>(held.span.view().toByteArray());
        held.span = JsonSpan{own, 0, own->size()};
    }
}

bool held_text_unreadable(const Value& container) {
    const ContainerState* state = container_state(container);
    if (!state || !state->source) return false;
    writable_source(container);  // settles the form of text not compared yet
    SourceText& held = *state->source;
    if (held.form == SpanForm::Foreign && !held.packed && !parse_json(held.span.view())) {
        held.form = SpanForm::Opaque;
        detail::unreadable_texts.fetch_add(1, std::memory_order_relaxed);
    }
    return held.form == SpanForm::Opaque;
}

std::optional<TextRange> held_range(const Value& container, const QByteArray& buffer) {
    const SourceText* source = current_source(container);
    if (!source || source->packed || source->span.buffer.get() != &buffer) return std::nullopt;
    return TextRange{source->span.offset, source->span.size};
}

quint64 unreadable_text_count() {
    return detail::unreadable_texts.load(std::memory_order_relaxed);
}

// ---- accounting ----

size_t held_bytes(const Value& value) {
    size_t bytes = 0;
    std::unordered_set<const void*> seen;
    auto first_time = [&](const void* p) { return seen.insert(p).second; };
    auto text = [&](const QString& s) {
        if (!s.isEmpty() && first_time(s.constData()))
            bytes += sizeof(QArrayData) + size_t(s.capacity() + 1) * 2;
    };
    std::vector<const ContainerState*> states;
    std::vector<const Value*> stack{&value};
    while (!stack.empty()) {
        const Value* v = stack.back();
        stack.pop_back();
        if (const QString* s = v->text_ptr()) {
            text(*s);
        } else if (const List* l = v->list_ptr()) {
            const List::Data& d = ContainerAccess::data(*l);
            if (!first_time(&d)) continue;
            bytes += sizeof(List::Data) + d.items.capacity() * sizeof(Value);
            states.push_back(&d);
            for (const Value& item : d.items) stack.push_back(&item);
        } else if (const Map* m = v->map_ptr()) {
            const Map::Data& d = ContainerAccess::data(*m);
            if (!first_time(&d)) continue;
            bytes += sizeof(Map::Data) + d.entries.capacity() * sizeof(Map::Entry) +
                     size_t(d.index.capacity()) * (sizeof(QString) + sizeof(qsizetype) + 8);
            states.push_back(&d);
            for (const Map::Entry& e : d.entries) {
                text(e.first);
                stack.push_back(&e.second);
            }
        }
    }
    // Source buffers count whole, once; cached text counts by the distinct bytes it covers.
    for (const ContainerState* s : states) {
        if (!s->source) continue;
        bytes += sizeof(SourceText);
        if (const PackedItems* packed = s->source->packed.get(); packed && first_time(packed))
            bytes += packed->held_bytes();
        if (const QByteArray* buffer = s->source->span.buffer.get(); buffer && first_time(buffer))
            bytes += size_t(buffer->capacity());
    }
    for (const ContainerState* s : states) {
        if (!s->cache) continue;
        bytes += sizeof(ChunkCache) + s->cache->chunks.capacity() * sizeof(JsonChunk);
        for (const JsonChunk& c : s->cache->chunks)
            if (!seen.contains(c.owner.get()) && first_time(c.data)) bytes += c.size;
        if (const ByteBlock* open = s->cache->open.get(); open && first_time(open))
            bytes += sizeof(ByteBlock) + open->capacity - open->used;
    }
    return bytes;
}

}  // namespace kelvaro
