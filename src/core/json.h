#pragma once
// JSON reading and writing for records. Reading is strict and defensive: truncated text,
// invalid UTF-8, nesting deeper than `kMaxJsonDepth` and numbers beyond a double's range are
// reported as a failure, never a crash. Writing is compact and keeps map order; whole numbers
// stay whole ("3") and reals stay real ("3.0"), so both round-trip.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"

namespace kelvaro {

inline constexpr int kMaxJsonDepth = 512;
inline constexpr qsizetype kJsonPadding = 64;

struct JsonError {
    QString message;
    qsizetype offset = 0;
};

// The parsed value, or nullopt with `error` filled in (when given).
std::optional<Value> parse_json(QByteArrayView text, JsonError* error = nullptr);

// Like parse_json, checking the whole text, but containers `lazy_depth` levels down or deeper
// that are large are held as their text within `text` and built on first access (a store's
// ride points, say). The buffer is shared by them and must not change. Reading is fastest when
// its capacity leaves kJsonPadding bytes beyond its size.
std::optional<Value> parse_json_lazily(std::shared_ptr<const QByteArray> text,
                                       JsonError* error = nullptr, int lazy_depth = 3);

// A list or map cut out of a document's text: `size` bytes at `offset` in the whole text, left in
// the remaining text (the skeleton) as its first and last byte, at `skeleton_offset`.
struct JsonHole {
    qsizetype skeleton_offset = 0;
    qsizetype offset = 0;
    qsizetype size = 0;
};

// Reads `skeleton` as parse_json_lazily reads a whole text, with each of `holes` (in order)
// held as its text within `whole` and built on first access. Nothing of a hole is read here.
// Nullopt when the skeleton is not JSON or a hole does not stand where a list or map begins.
std::optional<Value> parse_json_with_holes(std::shared_ptr<const QByteArray> skeleton,
                                           std::shared_ptr<const QByteArray> whole,
                                           const std::vector<JsonHole>& holes, int lazy_depth = 3);

QByteArray to_json(const Value& value);
// Appends the compact JSON of `value` to `out`; used where a document is assembled in parts.
void append_json(const Value& value, std::string& out);
// The same for one text or one number, for writers that know the type of what they write.
void append_json_text(QStringView text, std::string& out);
void append_json_real(double real, std::string& out);

// Bytes shared with whoever holds `owner`; they never change once handed out. A packed chunk
// has no bytes of its own: `expand` writes exactly its `size` bytes from the owner at `out` and
// returns their end. A node stands for a run of chunks, `parts`, that the owner holds: a
// container's text shared whole by the text of the containers it is in.
struct JsonChunk {
    std::shared_ptr<const void> owner;
    const char* data = nullptr;
    size_t size = 0;
    char* (*expand)(const void* owner, char* out) = nullptr;
    const std::vector<JsonChunk>* parts = nullptr;
    // '[' or '{' when the chunk is the held text of one list or map, else 0.
    char whole = 0;

    static JsonChunk node(std::vector<JsonChunk> parts);
    void append_to(std::string& out) const;
    std::string text() const;
    // Calls `on_leaf(chunk)` for each chunk that is not a node, in order; nodes are walked
    // without recursion.
    template <typename OnLeaf>
    void for_each_leaf(OnLeaf on_leaf) const;
    // Calls `on_bytes(data, size)` for each run of bytes in order, packed chunks written out
    // into `scratch` first.
    template <typename OnBytes>
    void visit_bytes(std::string& scratch, OnBytes on_bytes) const;
};

template <typename OnLeaf>
void JsonChunk::for_each_leaf(OnLeaf on_leaf) const {
    struct Frame {
        const std::vector<JsonChunk>* run;
        size_t next;
    };
    if (!parts) {
        on_leaf(*this);
        return;
    }
    std::vector<Frame> stack{{parts, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.run->size()) {
            stack.pop_back();
            continue;
        }
        const JsonChunk& chunk = (*frame.run)[frame.next++];
        if (chunk.parts)
            stack.push_back({chunk.parts, 0});
        else
            on_leaf(chunk);
    }
}

template <typename OnBytes>
void JsonChunk::visit_bytes(std::string& scratch, OnBytes on_bytes) const {
    for_each_leaf([&](const JsonChunk& chunk) {
        if (chunk.expand) {
            // Grown only, never cleared: a large scratch is not zeroed again for every chunk.
            if (scratch.size() < chunk.size) scratch.resize(chunk.size);
            chunk.expand(chunk.owner.get(), scratch.data());
            on_bytes(scratch.data(), chunk.size);
        } else if (chunk.size) {
            on_bytes(chunk.data, chunk.size);
        }
    });
}

// JSON text as a run of chunks: fresh bytes and bytes shared with the records' caches.
class JsonChunks {
public:
    std::string& text() { return current_; }
    void add(const JsonChunk& chunk);
    void append(JsonChunks&& other);
    size_t size() const { return bytes_ + current_.size(); }
    std::vector<JsonChunk> finish();
    // The whole text as one chunk.
    JsonChunk finish_node();
    // Visits the pieces in order: fresh text (not yet shared) and shared chunks.
    template <typename Text, typename Shared>
    void visit(Text on_text, Shared on_shared) const {
        for (const Piece& piece : pieces_) {
            if (piece.shared.owner)
                on_shared(piece.shared);
            else
                on_text(piece.text);
        }
        if (!current_.empty()) on_text(current_);
    }

private:
    struct Piece {
        std::string text;
        JsonChunk shared;
    };
    void cut();
    std::vector<Piece> pieces_;
    std::string current_;
    size_t bytes_ = 0;
};

// Appends the compact JSON of `value` to `out`, byte for byte what to_json gives. Large lists and
// maps keep their text between calls and reuse it while nothing in them changed; a list that
// only grew at its end writes only its new items; a container read lazily and never changed is
// written as the text it was read from.
void append_json(const Value& value, JsonChunks& out);

// Lists and maps held as text whose text has not been compared yet with what the writer makes
// of it, in document order. `check_text` compares one ahead of the next write, so that the
// write itself finds the answer.
std::vector<Value> unchecked_texts(const Value& root);
void check_text(const Value& container);
// Whether the text a list or map is held as cannot be read (damaged after it was checked);
// such a container builds empty.
bool held_text_unreadable(const Value& container);
// How many held texts have been found unreadable so far, when checked or when built.
quint64 unreadable_text_count();

// Where in `buffer` the text lies that a list or map is held as, while that text stands for it.
struct TextRange {
    qsizetype offset = 0;
    qsizetype size = 0;
};
std::optional<TextRange> held_range(const Value& container, const QByteArray& buffer);

// What `value` holds in memory, in bytes: its records, their text, the buffers that lazily
// held containers are read from (each once) and the cached JSON. An estimate of the heap
// blocks, without the allocator's own overhead.
size_t held_bytes(const Value& value);

}  // namespace kelvaro
