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
// Maps this large keep their entries' text in blocks of this many entries.
constexpr size_t kBlockedEntries = 32;
// Below this depth the plain writer takes over; a record nested this deep is never large.
constexpr int kCacheDepth = 32;
// Appended item text is packed into blocks of this size.
constexpr size_t kBlockBytes = 64 * 1024;

// Strings that share one buffer are equal without reading a character, which is the common case
// for keys copied from the map into a block. Only other strings are compared by content.
bool same_text(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Whether `now` writes as `then` did, where `then` was written at `stamp`.
bool writes_as_before(const Value& then, const Value& now, quint64 stamp) {
    // The type counts as well as the value: an Int 3 is written "3" and a Real 3.0 is written
    // "3.0", so swapping one for the other needs a new text.
    if (then.type() != now.type()) return false;
    switch (now.type()) {
        case Type::Null:
            return true;
        case Type::Bool:
            return then.to_bool() == now.to_bool();
        case Type::Int:
            return then.to_int() == now.to_int();
        case Type::Real: {  // by their bits: -0.0 and 0.0 are written apart
            const double a = then.to_real(), b = now.to_real();
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
        case Type::Text:
            return same_text(*then.text_ptr(), *now.text_ptr());
        case Type::List:
        case Type::Map: {
            // Containers are matched by identity, not content. An equal but separate list counts
            // as changed, which costs a rewrite but cannot leave old text in place.
            const ContainerState* state = container_state(now);
            return container_state(then) == state && !state->changed_since(stamp);
        }
    }
    return false;
}

// One write of a document. Each write returns whether everything it wrote is linked to the
// containers it is in, so that their text may be kept: only then does a change reach them.
class Writer {
public:
    // One stamp serves the whole write. Every text kept during it carries this stamp, and a later
    // write asks whether anything changed since then.
    explicit Writer(quint64 stamp) : stamp_(stamp) {}

    // Tries the cheapest source first: plain values are written directly, then comes the text the
    // container was read from, then its kept text, and only then are its items visited. A false
    // result travels up and makes every enclosing container drop its cache.
    bool write(const Value& value, const std::shared_ptr<ContainerState>& parent, JsonChunks& out,
               int depth) {
        ContainerState* state = container_state(value);
        if (!state) {
            append_json(value, out.text());
            return true;
        }
        // Linking comes before the early returns below. A container whose old text is reused must
        // still report later changes to this parent, or the parent would go on serving its own
        // kept text.
        if (parent) state->link_to(parent);
        if (const SourceText* source = writable_source(value)) {
            out.add(source->chunk());
            state->seen = std::max(state->seen, stamp_);
            return true;
        }
        // The plain writer is not given `parent` or a handle, so containers below this point are
        // not linked here. Returning false keeps the containers above from caching text that a
        // change down there could not invalidate.
        if (depth >= kCacheDepth) {
            append_json(value, out.text());
            return false;
        }
        // This text can be added whole, without looking at any item, because changes further down
        // count as changes of this container too.
        if (state->cache && !state->changed_since(state->cache->stamp)) {
            out.add(state->cache->whole);
            state->seen = stamp_;
            return true;
        }
        // The children link to this handle, so it has to be the shared one that owns the state
        // rather than a bare pointer.
        const std::shared_ptr<ContainerState> self = container_handle(value);
        const bool complete = value.is_map() ? write_map(*value.map_ptr(), self, out, depth)
                                             : write_list(*value.list_ptr(), self, out, depth);
        state->seen = stamp_;
        return complete;
    }

private:
    // Keeps `own` as the container's text when it is large enough to be worth it.
    bool finish(ContainerState& state, JsonChunks&& own, bool complete, JsonChunks& out) {
        // A text of 1023 bytes is copied into the parent's text and one of 1024 is kept. A small
        // text still returns `complete` unchanged: having no cache of its own does not stop the
        // parent from keeping one.
        if (!complete || own.size() < kCacheBytes) {
            state.cache.reset();
            out.append(std::move(own));
            return complete;
        }
        auto cache = std::make_unique<ChunkCache>();
        cache->stamp = stamp_;
        cache->whole = own.finish_node();
        out.add(cache->whole);
        state.cache = std::move(cache);
        return true;
    }

    // The comma goes in front of an entry, not behind it. The text of a block can then be followed
    // by another block without being touched.
    bool write_entry(const Map::Entry& entry, bool first,
                     const std::shared_ptr<ContainerState>& self, JsonChunks& out, int depth) {
        if (!first) out.text().push_back(',');
        append_escaped(entry.first, out.text());
        out.text().push_back(':');
        return write(entry.second, self, out, depth + 1);
    }

    bool write_map(const Map& map, const std::shared_ptr<ContainerState>& self, JsonChunks& out,
                   int depth) {
        Map::Data& d = ContainerAccess::data(map);
        // Must run before `d.entries` is looked at, since a map still held as text has its entries
        // built only on first access.
        Map::Data::ensure(ContainerAccess::handle(map));
        if (d.entries.size() >= kBlockedEntries) return write_blocked_map(d, self, out, depth);
        JsonChunks own;
        bool complete = true;
        own.text().push_back('{');
        // `&=` does not short-circuit, so the remaining entries are still written after one of
        // them has returned false.
        for (size_t i = 0; i < d.entries.size(); ++i)
            complete &= write_entry(d.entries[i], i == 0, self, own, depth);
        own.text().push_back('}');
        return finish(d, std::move(own), complete, out);
    }

    static bool block_holds(const EntryBlock& block, const std::vector<Map::Entry>& entries,
                            size_t begin, size_t end) {
        // Entries are compared by position. Inserting one near the front shifts the rest, so the
        // blocks after it no longer match and are written again.
        if (block.entries.size() != end - begin) return false;
        for (size_t i = begin; i < end; ++i) {
            const WrittenEntry& then = block.entries[i - begin];
            if (!same_text(then.key, entries[i].first) ||
                !writes_as_before(then.value, entries[i].second, block.stamp))
                return false;
        }
        return true;
    }

    // The blocks of `cache` that may no longer hold what they were written from, or nullopt when
    // any may not.
    static std::optional<std::vector<bool>> blocks_to_look_at(const ChunkCache& cache,
                                                              size_t block_count) {
        // Without earlier blocks or with too many noted changes there is nothing to narrow down. A
        // child standing at two places has only one recorded index, so its other block would be
        // missed. Replaced children leave stale records behind: with 100 entries, more than 232
        // records force a fresh start.
        if (cache.blocks.empty() || cache.all_touched || cache.children_shared ||
            cache.written_at.size() > 2 * size_t(cache.count) + kBlockedEntries)
            return std::nullopt;
        // An entry's block is its index divided by 32, so a touched index 70 marks block 2. Growth
        // from 40 to 100 entries marks blocks 1 to 3, because block 1 held only 8 entries and has
        // been filled up.
        std::vector<bool> look(block_count, false);
        for (qsizetype at : cache.touched)
            if (size_t(at) / kBlockedEntries < block_count)
                look[size_t(at) / kBlockedEntries] = true;
        for (const ContainerState* child : cache.changed_within) {
            const auto found = cache.written_at.find(child);
            // A changed child with no recorded place could be in any block, so all of them have to
            // be compared.
            if (found == cache.written_at.end()) return std::nullopt;
            look[size_t(found->second) / kBlockedEntries] = true;
        }
        // Entries appended since.
        for (size_t b = size_t(cache.count) / kBlockedEntries; b < block_count; ++b) look[b] = true;
        return look;
    }

    // Records where a child container stands, so that a change within it leads to one block. The
    // first index stays; meeting the child at another index sets `children_shared`, which makes
    // the next write compare every block.
    static void note_written_at(ChunkCache& cache, const Value& value, size_t at) {
        const ContainerState* child = container_state(value);
        if (!child) return;
        const auto [where, added] = cache.written_at.try_emplace(child, qsizetype(at));
        if (!added && where->second != qsizetype(at)) cache.children_shared = true;
    }

    // A map of many entries (the rides): only the blocks holding a changed entry are written,
    // and only those that may hold one are looked at.
    bool write_blocked_map(Map::Data& d, const std::shared_ptr<ContainerState>& self,
                           JsonChunks& out, int depth) {
        // Rounds up: 64 entries make 2 blocks and 65 make 3, the last holding a single entry.
        const size_t block_count = (d.entries.size() + kBlockedEntries - 1) / kBlockedEntries;
        if (!d.cache) d.cache = std::make_unique<ChunkCache>();
        ChunkCache& cache = *d.cache;
        std::optional<std::vector<bool>> look = blocks_to_look_at(cache, block_count);
        // The old records are useless here, so places are noted anew for every entry. That is why
        // the loop below notes places only when `look` is set.
        if (!look) {
            cache.written_at.clear();
            cache.children_shared = false;
            for (size_t i = 0; i < d.entries.size(); ++i)
                note_written_at(cache, d.entries[i].second, i);
        }
        // Drops blocks past the end of a map that shrank. Blocks added for growth hold no entries,
        // so `block_holds` rejects them and they get written.
        cache.blocks.resize(block_count);
        bool complete = true;
        for (size_t b = 0; b < block_count; ++b) {
            const size_t begin = b * kBlockedEntries;
            const size_t end = std::min(d.entries.size(), begin + kBlockedEntries);
            EntryBlock& block = cache.blocks[b];
            // A skipped block keeps its text and its own older stamp. Comparison uses the block's
            // stamp rather than the cache's, since blocks may have been written at different
            // times.
            if ((look && !(*look)[b]) || block_holds(block, d.entries, begin, end)) continue;
            block.stamp = stamp_;
            block.entries.clear();
            block.entries.reserve(end - begin);
            JsonChunks text;
            for (size_t i = begin; i < end; ++i) {
                // The test is `i == 0`, not `i == begin`: only the map's first entry goes without
                // a comma, and every later block starts with one.
                complete &= write_entry(d.entries[i], i == 0, self, text, depth);
                block.entries.push_back({d.entries[i].first, d.entries[i].second});
                if (look) note_written_at(cache, d.entries[i].second, i);
            }
            block.text = text.finish_node();
        }
        JsonChunks own;
        own.text().push_back('{');
        for (const EntryBlock& block : cache.blocks) own.add(block.text);
        own.text().push_back('}');
        // `own` shares ownership of the block texts, so it stays valid after the cache is dropped.
        if (!complete) {
            d.cache.reset();
            out.append(std::move(own));
            return false;
        }
        // The notes were used up by `blocks_to_look_at` and describe changes since the previous
        // write, so they are cleared together with setting the new stamp and count.
        cache.stamp = stamp_;
        cache.count = qsizetype(d.entries.size());
        cache.touched.clear();
        cache.changed_within.clear();
        cache.all_touched = false;
        cache.whole = own.finish_node();
        out.add(cache.whole);
        return true;
    }

    bool write_list(const List& list, const std::shared_ptr<ContainerState>& self, JsonChunks& out,
                    int depth) {
        List::Data& d = ContainerAccess::data(list);
        List::Data::ensure(ContainerAccess::handle(list));
        bool complete = true;
        // A short list has no per-item chunks. It may still keep its whole text through `finish`,
        // but any change writes all of its items again.
        if (d.items.size() < kCacheItems) {
            JsonChunks own;
            own.text().push_back('[');
            for (size_t i = 0; i < d.items.size(); ++i) {
                if (i) own.text().push_back(',');
                complete &= write(d.items[i], self, own, depth + 1);
            }
            own.text().push_back(']');
            return finish(d, std::move(own), complete, out);
        }
        // Items written before stay as they were unless one was replaced, removed or changed
        // within; then the list is written again, each item from its own kept text.
        const bool only_grew = d.cache && d.cache->count <= qsizetype(d.items.size()) &&
                               d.rewritten <= d.cache->stamp && d.below <= d.cache->stamp;
        // Starting from an empty cache makes the loop below begin at the first item. Unchanged
        // containers among the items still supply their own kept text.
        if (!only_grew) d.cache = std::make_unique<ChunkCache>();
        ChunkCache& cache = *d.cache;
        // With 20 items written before and 23 now, only items 20 to 22 are written, each led by
        // its comma.
        for (size_t i = size_t(cache.count); i < d.items.size(); ++i) {
            JsonChunks item;
            if (i) item.text().push_back(',');
            complete &= write(d.items[i], self, item, depth + 1);
            item.visit(
                [&](const std::string& text) { cache.append_text(text.data(), text.size()); },
                [&](const JsonChunk& shared) { cache.append_chunk(shared); });
        }
        // The brackets stay out of `cache.chunks`. Were the closing one kept there, the next
        // appended item would land behind it.
        JsonChunks own;
        own.text().push_back('[');
        for (const JsonChunk& chunk : cache.chunks) own.add(chunk);
        own.text().push_back(']');
        if (!complete) {
            d.cache.reset();
            out.append(std::move(own));
            return false;
        }
        cache.count = qsizetype(d.items.size());
        cache.stamp = stamp_;
        cache.whole = own.finish_node();
        out.add(cache.whole);
        return true;
    }

    const quint64 stamp_;
};

}  // namespace

// ---- ChunkCache ----

void ChunkCache::append_text(const char* data, size_t size) {
    // Packs fresh text into the open block, starting a new one when the rest does not fit. A text
    // above 64 KiB gets a block of its own size, and full blocks live on through the chunks that
    // own them.
    if (size == 0) return;
    if (!open || open->capacity - open->used < size) {
        open = std::make_shared<ByteBlock>(std::max(kBlockBytes, size));
    }
    // Writes only past `used`. Bytes below it may already belong to a text handed out earlier and
    // must not change.
    char* at = open->bytes.get() + open->used;
    std::memcpy(at, data, size);
    open->used += size;
    // Extends the last chunk when it ends where these bytes begin, in the same block.
    if (!chunks.empty() && chunks.back().owner == open &&
        chunks.back().data + chunks.back().size == at) {
        // Two items of 10 and 12 bytes in a row become one chunk of 22. Only the cache's copy of
        // the chunk grows; nodes made earlier keep their own size and still end where they did.
        chunks.back().size += size;
        return;
    }
    chunks.push_back({open, at, size});
}

// The bytes are shared, not copied. Text appended afterwards may continue in the same open block,
// but it starts a new chunk because the last one has another owner.
void ChunkCache::append_chunk(const JsonChunk& chunk) {
    chunks.push_back(chunk);
}

namespace {
// Beyond this many noted changes, looking at every block is as quick.
constexpr size_t kNotedChanges = 64;
}  // namespace

// `at` is an entry's index in the map. The 65th note gives up on single places and sets
// `all_touched`, which stays until the next complete write of the blocks.
void ChunkCache::touch(qsizetype at) {
    if (all_touched) return;
    if (touched.size() >= kNotedChanges) {
        all_touched = true;
        return;
    }
    touched.push_back(at);
}

void ChunkCache::note_change_within(const ContainerState* child) {
    // Only maps written in blocks use these notes; other containers rely on their stamps alone.
    // The same child may be noted repeatedly, and each note counts towards the limit.
    if (all_touched || blocks.empty()) return;
    if (changed_within.size() >= kNotedChanges) {
        all_touched = true;
        return;
    }
    changed_within.push_back(child);
}

// ---- JsonChunk ----

void JsonChunk::append_to(std::string& out) const {
    // Nodes are tested first because they have neither `data` nor `expand`.
    if (parts) {
        for (const JsonChunk& part : *parts) part.append_to(out);
    } else if (expand) {
        // The string is resized before its pointer is taken, as growing may move the buffer.
        // `expand` then fills exactly the `size` bytes added.
        const size_t at = out.size();
        out.resize(at + size);
        expand(owner.get(), out.data() + at);
    } else {
        out.append(data, size);
    }
}

std::string JsonChunk::text() const {
    std::string out;
    out.reserve(size);
    append_to(out);
    return out;
}

JsonChunk JsonChunk::node(std::vector<JsonChunk> parts) {
    size_t size = 0;
    for (const JsonChunk& part : parts) size += part.size;
    auto held = std::make_shared<const std::vector<JsonChunk>>(std::move(parts));
    // Taken before `held` is moved into the owner, which leaves `held` null. The owner keeps the
    // vector alive for as long as any copy of the node exists.
    const std::vector<JsonChunk>* run = held.get();
    return JsonChunk{std::move(held), nullptr, size, nullptr, run};
}

// ---- JsonChunks ----

void JsonChunks::cut() {
    if (current_.empty()) return;
    // `size()` adds `current_` to `bytes_`, so the count has to move over along with the text. The
    // explicit clear is needed because a moved-from string has unspecified content.
    bytes_ += current_.size();
    pieces_.push_back({std::move(current_), {}});
    current_.clear();
}

void JsonChunks::add(const JsonChunk& chunk) {
    // Pieces are told apart by `shared.owner`, so a chunk added here must have an owner; without
    // one it would be taken for an empty text piece.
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
            // Text joins the current run instead of becoming a piece, so many small containers in
            // a row end up as one chunk.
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
        // The string gets its final place on the heap before its data pointer is taken. A short
        // string may keep its characters inside the object, so a pointer taken before the move
        // would dangle.
        auto text = std::make_shared<const std::string>(std::move(piece.text));
        chunks.push_back({text, text->data(), text->size()});
    }
    pieces_.clear();
    bytes_ = 0;
    return chunks;
}

JsonChunk JsonChunks::finish_node() {
    std::vector<JsonChunk> chunks = finish();
    // A single chunk is returned as it is, which avoids a node around it and preserves its `whole`
    // mark.
    if (chunks.size() == 1) return std::move(chunks.front());
    return JsonChunk::node(std::move(chunks));
}

void append_json(const Value& value, JsonChunks& out) {
    // The root has no container above it, hence the null parent, and nobody is left to keep text,
    // so the result is not needed.
    Writer(take_change_stamp()).write(value, nullptr, out, 0);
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
        // A lazy container has not built its items yet, so there is nothing to walk into. One that
        // has been built is walked even when it still has a source.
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
    // Called for its effect as well: it settles the form of text not compared yet, which the test
    // for `WriterOutput` below depends on.
    const SourceText* source = writable_source(container);
    // The checked text no longer needs the file it came from: a list of points is packed, any
    // other text gets a buffer of its own, so that the file's buffer can go.
    SourceText& held = *state->source;
    // No buffer means the text was packed earlier, so there is nothing left to detach.
    if (!held.span.buffer) return;
    // Only text that matches the writer's own output may be packed. When `pack_items` declines,
    // the text falls through to the copy below.
    if (source && source->form == SpanForm::WriterOutput && container.is_list()) {
        if (auto packed = pack_items(held.span.view())) {
            held.packed = std::move(packed);
            held.span = {};
            return;
        }
    }
    // A span that already covers its whole buffer is left alone, so checking the same container
    // again makes no further copy.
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
    // Only foreign text is parsed here. A failure turns the form into `Opaque`, so later calls
    // answer without parsing and the text is counted once; readable foreign text is parsed again
    // on each call.
    if (held.form == SpanForm::Foreign && !held.packed && !parse_json(held.span.view())) {
        held.form = SpanForm::Opaque;
        detail::unreadable_texts.fetch_add(1, std::memory_order_relaxed);
    }
    return held.form == SpanForm::Opaque;
}

std::optional<TextRange> held_range(const Value& container, const QByteArray& buffer) {
    const SourceText* source = current_source(container);
    // The buffer is matched by address, not content. Packed text, or text that `check_text` moved
    // to a buffer of its own, has no place in `buffer` and gives nullopt.
    if (!source || source->packed || source->span.buffer.get() != &buffer) return std::nullopt;
    return TextRange{source->span.offset, source->span.size};
}

quint64 unreadable_text_count() {
    return detail::unreadable_texts.load(std::memory_order_relaxed);
}

// ---- accounting ----

size_t held_bytes(const Value& value) {
    size_t bytes = 0;
    // Strings, records, buffers and chunks are all remembered here by address, so whatever is
    // shared counts at its first meeting only.
    std::unordered_set<const void*> seen;
    auto first_time = [&](const void* p) { return seen.insert(p).second; };
    auto text = [&](const QString& s) {
        // Counted by capacity, not length, at two bytes per UTF-16 unit with one more unit for the
        // terminator: a capacity of 10 adds 22 bytes to the header.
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
            // Read without `ensure`, so measuring does not build lazily held containers; those
            // count through their source text instead.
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
    // A run of chunks counts once however many texts share it.
    std::vector<const JsonChunk*> chunks;
    auto count_chunk = [&](const JsonChunk& c) {
        chunks.push_back(&c);
        // Nodes can nest, so they are walked with a stack of their own. A run already counted is
        // skipped with everything below it.
        while (!chunks.empty()) {
            const JsonChunk& at = *chunks.back();
            chunks.pop_back();
            if (at.parts) {
                if (!first_time(at.parts)) continue;
                bytes += sizeof(std::vector<JsonChunk>) + at.parts->capacity() * sizeof(JsonChunk);
                for (const JsonChunk& part : *at.parts) chunks.push_back(&part);
            } else if (at.data && !seen.contains(at.owner.get()) && first_time(at.data)) {
                // Adds nothing when the chunk's owner was counted already, or when another chunk
                // started at the same address. Packed chunks have no `data` and so add nothing
                // either.
                bytes += at.size;
            }
        }
    };
    for (const ContainerState* s : states) {
        if (!s->cache) continue;
        const ChunkCache& cache = *s->cache;
        bytes += sizeof(ChunkCache) + cache.chunks.capacity() * sizeof(JsonChunk) +
                 cache.blocks.capacity() * sizeof(EntryBlock);
        for (const JsonChunk& c : cache.chunks) count_chunk(c);
        for (const EntryBlock& block : cache.blocks) {
            bytes += block.entries.capacity() * sizeof(WrittenEntry);
            count_chunk(block.text);
        }
        // For a list, the node repeats the chunks just counted, so it adds only its brackets and
        // its own vector.
        count_chunk(cache.whole);
        if (const ByteBlock* open = cache.open.get(); open && first_time(open))
            bytes += sizeof(ByteBlock) + open->capacity - open->used;
    }
    return bytes;
}

}  // namespace kelvaro
