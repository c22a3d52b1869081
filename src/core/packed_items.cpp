// Lists of points held without their keys, and the text that stands for a container.

#include <cstring>

#include "core/container_data.h"

namespace kelvaro {

namespace {

// Reads the writer's own text of a list of flat maps; any other shape gives up.
class ItemPacker {
public:
    // The text is viewed, not copied, so it must outlive the packer.
    explicit ItemPacker(QByteArrayView text) : text_(text) {}

    // Splits the text into the first item's key pieces and a run of values, each behind its
    // length. For [{"a":1,"b":2},{"a":3,"b":4}] the pieces are {"a": and ,"b": while the values
    // are 1, 2, 3 and 4.
    std::shared_ptr<const PackedItems> pack() {
        auto packed = std::make_shared<PackedItems>();
        out_ = packed.get();
        // An empty list gives up too, as it has no item to learn the pieces from.
        if (!take('[') || peek() == ']') return nullptr;
        for (bool first_item = true;; first_item = false) {
            if (!item(first_item)) return nullptr;
            if (take(',')) continue;
            if (!take(']') || at_ != text_.size()) return nullptr;
            break;
        }
        // write_to() gives back exactly these bytes, so this is the room expand() must make.
        out_->text_size = size_t(text_.size());
        out_->values.shrink_to_fit();
        return packed;
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool string() {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            // An escape takes the next byte along, so \" does not end the string. If the text
            // stops there, at_ passes the end, the loop ends and the refusal reaches pack().
            if (c == '\\')
                ++at_;
            else if (c == '"')
                return true;
        }
        return false;
    }
    bool scalar() {
        if (peek() == '"') return string();
        if (peek() == '{' || peek() == '[') return false;  // not flat
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']')
            ++at_;
        return true;
    }
    bool item(bool first_item) {
        if (peek() != '{') return false;
        size_t key = 0;
        for (;;) {
            // A piece runs from the brace or comma before a key to the colon after it, which
            // leaves write_to() only the closing brace to add.
            const qsizetype piece_start = at_;
            ++at_;  // '{' or ','
            if (!string() || !take(':')) return false;
            const QByteArrayView piece = text_.sliced(piece_start, at_ - piece_start);
            // The first item sets the pieces; later ones must match them byte for byte and in the
            // same order, so {"b":4,"a":3} after {"a":1,"b":2} gives up.
            if (first_item) {
                out_->pieces.emplace_back(piece.data(), size_t(piece.size()));
            } else if (key >= out_->pieces.size() ||
                       QByteArrayView(out_->pieces[key].data(),
                                      qsizetype(out_->pieces[key].size())) != piece) {
                return false;
            }
            ++key;
            const qsizetype value_start = at_;
            if (!scalar()) return false;
            append_length(size_t(at_ - value_start));
            out_->values.append(text_.data() + value_start, size_t(at_ - value_start));
            if (take('}')) break;
            if (peek() != ',') return false;
        }
        // Catches a later item that ends with fewer keys than the first.
        return key == out_->pieces.size();
    }
    void append_length(size_t n) {
        // Seven bits to a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC
        // 0x02.
        while (n >= 0x80) {
            out_->values.push_back(char(0x80 | (n & 0x7F)));
            n >>= 7;
        }
        out_->values.push_back(char(n));
    }

    QByteArrayView text_;
    qsizetype at_ = 0;
    PackedItems* out_ = nullptr;
};

char* expand_packed(const void* owner, char* out) {
    return static_cast<const PackedItems*>(owner)->write_to(out);
}

// Keys and values are mostly 4 to 40 bytes: fixed-size moves, overlapping at the tail, are
// several times quicker than a call to memcpy for each.
inline char* copy_bytes(char* out, const char* from, size_t size) {
    if (size >= 16) {
        // For 40 bytes the loop moves 0 to 15 and 16 to 31, then the tail move covers 24 to 39.
        // Nothing past `size` is touched.
        for (size_t at = 0; at + 16 < size; at += 16) std::memcpy(out + at, from + at, 16);
        std::memcpy(out + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + size - 4, from + size - 4, 4);
    } else {
        for (size_t at = 0; at < size; ++at) out[at] = from[at];
    }
    return out + size;
}

}  // namespace

std::shared_ptr<const PackedItems> pack_items(QByteArrayView writer_text) {
    return ItemPacker(writer_text).pack();
}

// Runs once for every point of every saved ride: written through a pointer into room sized
// beforehand, without the per-append checks of a growing string.
char* PackedItems::write_to(char* out) const {
    *out++ = '[';
    const char* p = values.data();
    const char* end = p + values.size();
    // The end is tested only between items, so `values` must hold one length and value per piece
    // for every item, as pack() leaves it.
    for (bool first = true; p < end; first = false) {
        if (!first) *out++ = ',';
        for (const std::string& piece : pieces) {
            out = copy_bytes(out, piece.data(), piece.size());
            size_t n = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(*p++);
                n |= size_t(byte & 0x7F) << shift;
                if (byte < 0x80) break;
            }
            out = copy_bytes(out, p, n);
            p += n;
        }
        *out++ = '}';
    }
    *out++ = ']';
    return out;
}

void PackedItems::expand(std::string& out) const {
    const size_t at = out.size();
    out.resize(at + text_size);
    [[maybe_unused]] const char* end = write_to(out.data() + at);
    Q_ASSERT(end == out.data() + out.size());
}

size_t PackedItems::held_bytes() const {
    size_t bytes =
        sizeof(PackedItems) + values.capacity() + pieces.capacity() * sizeof(std::string);
    for (const std::string& piece : pieces) bytes += piece.capacity();
    return bytes;
}

void SourceText::append_to(std::string& out) const {
    if (packed)
        packed->expand(out);
    else
        out.append(span.data(), size_t(span.size));
}

JsonChunk SourceText::chunk() const {
    if (packed) {
        JsonChunk chunk{packed, nullptr, packed->text_size, &expand_packed};
        chunk.whole = '[';
        return chunk;
    }
    JsonChunk chunk = span.chunk();
    const char first = span.size > 0 ? span.data()[0] : 0;
    // Names the opening bracket of a list or map; a scalar or an empty span gives 0.
    chunk.whole = first == '[' || first == '{' ? first : 0;
    return chunk;
}

JsonSpan SourceText::readable() const {
    if (!packed) return span;
    std::string text;
    packed->expand(text);
    // The returned span shares this buffer, so it depends neither on the local string nor on the
    // packed items.
    auto buffer = std::make_shared<const QByteArray>(text.data(), qsizetype(text.size()));
    return JsonSpan{buffer, 0, buffer->size()};
}

}  // namespace kelvaro
