/*
 * Finds the large lists and maps of a store file's JSON, records where they lie, and uses that
 * record to cut the same text down to a small skeleton. An outline comes from the chunks being
 * written or from text already read, and goes through encode_outline and decode_outline as
 * little-endian bytes closed by a CRC. cut_skeleton then accepts it only if the text has the
 * recorded size and its skeleton gives the recorded checksum. Both sides must therefore cut holes
 * identically, leaving the opening and closing bracket of each.
 */
#include "offline_store/store_outline.h"

#include <libdeflate.h>
#include <sys/stat.h>

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <string>

namespace kelvaro {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'O', 'U', 'T', 'L', 'N', '1'};
// Magic, four identity fields, skeleton CRC, a zero word and the hole count: 56 bytes. With two
// holes an outline takes 56 + 2 * 16 + 4 = 92 bytes.
constexpr qsizetype kHeaderBytes = 8 + 4 * 8 + 4 + 4 + 8;
constexpr qsizetype kHoleBytes = 16;
constexpr qsizetype kTrailerBytes = 4;

// Passing the previous result back in continues the sum, so the total depends only on the bytes
// and not on where they were split. Chunks and pieces can thus give the same CRC.
quint32 crc_of(quint32 crc, const char* data, size_t size) {
    return libdeflate_crc32(crc, data, size);
}

FileIdentity identity_from(const struct stat& st) {
    // The seconds are widened before the multiplication, which would overflow a 32-bit time value.
    return FileIdentity{qint64(st.st_size),
                        qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec),
                        quint64(st.st_ino), quint64(st.st_dev)};
}

// Zero for anything but an opening bracket, which callers also use as the test for one.
char closing_of(char open) {
    return open == '[' ? ']' : open == '{' ? '}' : 0;
}

class Writer {
public:
    void u32(quint32 v) { put(qToLittleEndian(v)); }
    void u64(quint64 v) { put(qToLittleEndian(v)); }
    QByteArray bytes;

private:
    template <typename T>
    void put(T v) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
};

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}
    quint32 u32() { return get<quint32>(); }
    quint64 u64() { return get<quint64>(); }

private:
    template <typename T>
    T get() {
        T v{};
        std::memcpy(&v, bytes_.data() + at_, sizeof v);  // callers check the length first
        at_ += qsizetype(sizeof v);
        return qFromLittleEndian(v);
    }
    QByteArrayView bytes_;
    // Starts past the magic, which decode_outline has already compared.
    qsizetype at_ = 8;
};

// Visits the text that remains of `text` once each hole is cut down to its two brackets, in
// order; false when a hole does not fit.
template <typename Piece>
bool for_each_piece(QByteArrayView text, const std::vector<OutlineHole>& holes, Piece piece) {
    qint64 at = 0;
    for (const OutlineHole& hole : holes) {
        // Comparing against the remaining length avoids an overflowing offset + size; an offset
        // past the end leaves a negative remainder and fails too.
        if (hole.offset < at || hole.size < 2 || hole.size > qint64(text.size()) - hole.offset)
            return false;
        const char open = text[hole.offset];
        if (!closing_of(open) || text[hole.offset + hole.size - 1] != closing_of(open))
            return false;
        // Each piece ends with a hole's opening bracket and the next starts at its closing one. In
        // {"p":[1,2,3]} a hole at offset 5 of size 7 gives {"p":[ and then ]}, so the skeleton is
        // {"p":[]}.
        piece(text.data() + at, size_t(hole.offset + 1 - at), &hole);
        at = hole.offset + hole.size - 1;
    }
    piece(text.data() + at, size_t(qint64(text.size()) - at),
          static_cast<const OutlineHole*>(nullptr));
    return true;
}

// Follows the nesting of JSON text given in pieces that never split a text value.
class NestingScan {
public:
    int depth() const { return depth_; }
    void scan(const char* data, size_t size) {
        for (const char* p = data; p < data + size; ++p) {
            const char c = *p;
            // Brackets inside a text value must not count, and an escaped quote must not end it.
            if (in_text_) {
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    in_text_ = false;
            } else if (c == '"') {
                in_text_ = true;
            } else if (c == '[' || c == '{') {
                ++depth_;
            } else if (c == ']' || c == '}') {
                --depth_;
            }
        }
    }

private:
    int depth_ = 0;
    bool in_text_ = false;
    bool escaped_ = false;
};

}  // namespace

std::optional<FileIdentity> identity_of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return identity_from(st);
}

std::optional<FileIdentity> identity_of_open_file(int descriptor) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0) return std::nullopt;
    return identity_from(st);
}

QString outline_path(const QString& store_path) {
    return store_path + QStringLiteral(".outline");
}

QByteArray encode_outline(const StoreOutline& outline) {
    Writer out;
    out.bytes.append(kMagic, sizeof kMagic);
    out.u64(quint64(outline.file.size));
    out.u64(quint64(outline.file.modified_ns));
    out.u64(outline.file.inode);
    out.u64(outline.file.device);
    out.u32(outline.skeleton_crc);
    // decode_outline refuses any other value here.
    out.u32(0);
    out.u64(outline.holes.size());
    for (const OutlineHole& hole : outline.holes) {
        out.u64(quint64(hole.offset));
        out.u64(quint64(hole.size));
    }
    out.u32(crc_of(0, out.bytes.constData(), size_t(out.bytes.size())));
    return out.bytes;
}

std::optional<StoreOutline> decode_outline(QByteArrayView bytes) {
    // This length check keeps the fixed header reads in bounds and the subtractions below from
    // going negative.
    if (bytes.size() < kHeaderBytes + kTrailerBytes ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const qsizetype body = bytes.size() - kTrailerBytes;
    quint32 stored = 0;
    std::memcpy(&stored, bytes.data() + body, sizeof stored);
    if (qFromLittleEndian(stored) != crc_of(0, bytes.data(), size_t(body))) return std::nullopt;

    Reader in(bytes);
    StoreOutline outline;
    outline.file.size = qint64(in.u64());
    outline.file.modified_ns = qint64(in.u64());
    outline.file.inode = in.u64();
    outline.file.device = in.u64();
    outline.skeleton_crc = in.u32();
    if (in.u32() != 0) return std::nullopt;
    const quint64 count = in.u64();
    // The count must match the bytes present before it sizes the reserve and the loop. With 88
    // bytes before the trailer, 32 remain after the header, so only a count of 2 passes.
    if (outline.file.size < 0 || count != quint64(body - kHeaderBytes) / kHoleBytes ||
        (body - kHeaderBytes) % kHoleBytes != 0)
        return std::nullopt;
    outline.holes.reserve(size_t(count));
    qint64 at = 0;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 offset = in.u64();
        const quint64 size = in.u64();
        // Compared unsigned, so a negative number stored by mistake shows up as a huge one and
        // fails. Holes may touch but not overlap.
        if (offset < quint64(at) || size < 2 || offset > quint64(outline.file.size) ||
            size > quint64(outline.file.size) - offset)
            return std::nullopt;
        outline.holes.push_back({qint64(offset), qint64(size)});
        at = qint64(offset + size);
    }
    return outline;
}

StoreOutline outline_of_chunks(const std::vector<JsonChunk>& chunks) {
    StoreOutline outline;
    NestingScan nesting;
    quint32 crc = 0;
    qint64 at = 0;
    std::string expanded;
    auto on_leaf = [&](const JsonChunk& chunk) {
        const char* data = chunk.data;
        size_t size = chunk.size;
        // A list of 2048 bytes inside three open containers becomes a hole; at 2047 bytes, or
        // inside four, it is summed in full. For a chunk to expand, the size is taken without
        // producing the text, so it must equal the length written or later offsets shift.
        if (chunk.whole && qint64(size) >= kOutlineHoleBytes && nesting.depth() <= kOutlineDepth &&
            (chunk.expand || data[size - 1] == closing_of(chunk.whole))) {
            const char brackets[2] = {chunk.whole, closing_of(chunk.whole)};
            crc = crc_of(crc, brackets, 2);
            outline.holes.push_back({at, qint64(size)});
            // Offsets count the file's full bytes, although the CRC took only the two brackets.
            at += qint64(size);
            return;
        }
        if (chunk.expand) {
            expanded.clear();
            chunk.append_to(expanded);
            data = expanded.data();
            size = expanded.size();
        }
        crc = crc_of(crc, data, size);
        // A whole list or map leaves the nesting as it was.
        if (!chunk.whole) nesting.scan(data, size);
        at += qint64(size);
    };
    for (const JsonChunk& chunk : chunks) chunk.for_each_leaf(on_leaf);
    outline.skeleton_crc = crc;
    // StoreWriter::write_snapshot drops the outline when this differs from the size of the file
    // put in place.
    outline.file.size = at;
    return outline;
}

std::optional<StoreOutline> outline_of_text(QByteArrayView text, std::vector<OutlineHole> holes) {
    StoreOutline outline;
    quint32 crc = 0;
    const bool fits = for_each_piece(
        text, holes,
        [&](const char* data, size_t size, const OutlineHole*) { crc = crc_of(crc, data, size); });
    if (!fits) return std::nullopt;
    outline.skeleton_crc = crc;
    // Moved only now, since the walk above reads the holes.
    outline.holes = std::move(holes);
    return outline;
}

std::optional<StoreSkeleton> cut_skeleton(QByteArrayView text, const StoreOutline& outline) {
    if (qint64(text.size()) != outline.file.size) return std::nullopt;
    StoreSkeleton skeleton;
    qint64 kept = qint64(text.size());
    // Each hole keeps two bytes: 10000 bytes with holes of 4000 and 3000 leave 3004. A negative
    // result means the holes cannot fit and must not reach the reserve.
    for (const OutlineHole& hole : outline.holes) kept -= hole.size - 2;
    if (kept < 0) return std::nullopt;
    skeleton.text.reserve(qsizetype(kept) + kJsonPadding);
    skeleton.holes.reserve(outline.holes.size());
    quint32 crc = 0;
    const bool fits = for_each_piece(
        text, outline.holes, [&](const char* data, size_t size, const OutlineHole* hole) {
            crc = crc_of(crc, data, size);
            skeleton.text.append(data, qsizetype(size));
            // Taken after the append, so the last byte is the hole's opening bracket: after {"p":[
            // the position is 5. The other two numbers still refer to the full text.
            if (hole)
                skeleton.holes.push_back(
                    {skeleton.text.size() - 1, qsizetype(hole->offset), qsizetype(hole->size)});
        });
    // Copying and summing share one pass, so the skeleton is valid only once this check has
    // passed.
    if (!fits || crc != outline.skeleton_crc) return std::nullopt;
    return skeleton;
}

}  // namespace kelvaro
