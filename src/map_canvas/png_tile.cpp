/*
 * Decodes PNG map tiles into images ready for drawing. The fast path walks the chunks of the body,
 * checks their checksums, inflates the pixel data with libdeflate, reverses the row filters and
 * converts the rows to 32-bit pixels. It answers with a null image both for damaged data and for
 * valid kinds of PNG it does not take, and decode_tile then hands the same body to Qt. The
 * decompressor and the scratch buffer belong to the thread, so several threads can decode at once
 * without locks.
 */
#include "map_canvas/png_tile.h"

#include <libdeflate.h>

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "map_canvas/png_unfilter.h"
#include "map_canvas/tile_cache.h"

namespace kelvaro {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// Larger images are no tiles; Qt's decoder and its allocation limit take them.
constexpr quint32 kMaxSide = 4096;
// A 256 x 256 RGBA tile inflates to 1025 * 256 = 262,400 bytes and fits; 512 x 512 RGBA needs 2049
// * 512 = 1,049,088 and just does not.
constexpr size_t kScratchBytes = size_t(1) << 20;
constexpr size_t kRawSlack = 16;
// The header check lets widths up to kMaxSide through to the pixel kernels, so raising it past
// their limit has to fail here, at compile time.
static_assert(kMaxSide <= kMaxPixelRowWidth);

// Filled from IHDR. Once the checks there have passed, both sides are 1..kMaxSide and depth and
// colour are a pair that the row conversion handles.
struct Header {
    quint32 width = 0;
    quint32 height = 0;
    int depth = 0;
    int colour = 0;
};

bool is_chunk(const uchar* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per thread, because a libdeflate decompressor must not be used by two threads at a time; it
// is kept between tiles and freed when the thread ends.
libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> instance(
        libdeflate_alloc_decompressor());
    return instance.get();
}

// Picks whichever of a (left), b (above) and c (above left) is nearest to a + b - c. With 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and b wins.
int paeth(int a, int b, int c) {
    // Branch-free: the choice is as good as random on map pixels, and mispredictions cost
    // more than the three sums.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    // Both comparisons are strict, so ties go to a, then b, then c. PNG fixes that order, and
    // another one would decode to wrong pixels.
    const int ab = pb < pa ? b : a;
    return pc < std::min(pa, pb) ? c : ab;
}

// Reverses one row's filter in place; `prior` is the row above, unfiltered (zeros for the
// first row). False for a filter type that does not exist.
template <int Bpp>
bool unfilter(int type, uchar* row, const uchar* prior, size_t length) {
    if (type == 0) return true;
    // "Up" needs no left neighbour, so its bytes do not depend on one another and get a simple
    // loop of their own.
    if (type == 2) {
        for (size_t i = 0; i < length; ++i) row[i] = uchar(row[i] + prior[i]);
        return true;
    }
    if (type > 4) return false;
    for (size_t i = 0; i < length; ++i) {
        // Going left to right, row[i - Bpp] is already unfiltered, as the filters require. The
        // first pixel has no left neighbour and counts it as 0.
        const int a = i >= Bpp ? row[i - Bpp] : 0;
        const int c = i >= Bpp ? prior[i - Bpp] : 0;
        const int predicted = type == 1   ? a
                              : type == 3 ? (a + prior[i]) >> 1
                                          : paeth(a, prior[i], c);
        // The sum wraps modulo 256, as PNG filters do: 250 + 10 is stored as 4.
        row[i] = uchar(row[i] + predicted);
    }
    return true;
}

// Turns the run-time pixel size into a template argument, so that the inner loops are compiled for
// a fixed distance to the left neighbour.
bool unfilter_row(int bpp, int type, uchar* row, const uchar* prior, size_t length) {
    switch (bpp) {
        case 1:
            return unfilter<1>(type, row, prior, length);
        case 2:
            return unfilter<2>(type, row, prior, length);
        case 3:
            return unfilter<3>(type, row, prior, length);
        default:
            return unfilter<4>(type, row, prior, length);
    }
}

// Relies on the list having its preferred kernel first. An empty list gives null, which sends
// decoding through unfilter_and_convert.
PixelUnfilter fastest_pixel_unfilter() {
    const auto kernels = pixel_unfilter_kernels();
    return kernels.empty() ? nullptr : kernels.front().run;
}

// Every row unfiltered in place and converted into the image, one row after the other.
bool unfilter_and_convert(const Header& header, int bpp, uchar* rows, size_t row_bytes,
                          const std::array<QRgb, 256>& palette, int palette_size, QImage& image) {
    // As long as the widest accepted row, kMaxSide pixels of 4 bytes; it stands in for the row
    // above the first one.
    static const uchar zeros[kMaxSide * 4] = {};
    const uchar* prior = zeros;
    const size_t stride = row_bytes + 1;
    const int width = int(header.width);
    for (quint32 y = 0; y < header.height; ++y) {
        // A filter byte precedes the pixels of a row, hence the stride of row_bytes + 1 and the
        // type at row[-1].
        uchar* row = rows + stride * y + 1;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        if (!unfilter_row(bpp, row[-1], row, prior, row_bytes)) return false;
        // The next row's filter refers to the unfiltered bytes, so this row has to be finished
        // before it becomes the prior one.
        prior = row;
        switch (header.colour) {
            case 0:
                for (int x = 0; x < width; ++x) out[x] = qRgb(row[x], row[x], row[x]);
                break;
            case 2:
                for (int x = 0; x < width; ++x)
                    out[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                break;
            case 6:
                for (int x = 0; x < width; ++x)
                    out[x] = qRgba(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
                break;
            default: {
                const int depth = header.depth;
                const int per_byte = 8 / depth;
                const int mask = (1 << depth) - 1;
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel sits in the highest bits. At depth 2, x = 5 is the second
                    // pixel of byte 1: the shift is 8 - 2 * 2 = 4.
                    const int shift = 8 - depth * (x % per_byte + 1);
                    const int index = (row[x / per_byte] >> shift) & mask;
                    // An index past the palette is an error Qt's decoder answers its own way.
                    if (index >= palette_size) return false;
                    out[x] = palette[size_t(index)];
                }
            }
        }
    }
    return true;
}

}  // namespace

QImage decode_plain_png(const QByteArray& body) {
    // Chosen at the first call and then shared; the initialisation of a local static is
    // thread-safe.
    static const PixelUnfilter fastest = fastest_pixel_unfilter();
    return decode_plain_png(body, fastest);
}

// A null `unfilter` is allowed and means the byte-wise path for RGB and RGBA too. Palette and grey
// images take that path in either case.
QImage decode_plain_png(const QByteArray& body, PixelUnfilter unfilter) {
    const auto* data = reinterpret_cast<const uchar*>(body.constData());
    const size_t size = size_t(body.size());
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return {};

    Header header;
    std::array<QRgb, 256> palette{};
    // -1 means that no PLTE has been seen, which tells a missing palette and a second one apart.
    int palette_size = -1;
    bool translucent = false;
    // A lone IDAT is inflated straight from the body without a copy; joined_idat is filled when a
    // second one turns up.
    const uchar* single_idat = nullptr;
    size_t single_idat_size = 0;
    QByteArray joined_idat;
    bool idat_done = false;
    bool ended = false;

    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each.
    for (bool first = true; at + 12 <= size; first = false) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        // Subtracting cannot wrap, thanks to the loop condition, and it keeps a huge length from
        // overflowing a sum. Past this line the whole chunk lies inside the body.
        if (length > size - at - 12) return {};
        const uchar* type = data + at + 4;
        const uchar* chunk = data + at + 8;
        const quint32 crc = qFromBigEndian<quint32>(chunk + length);
        if (libdeflate_crc32(0, type, length + 4) != crc) return {};
        at += 12 + size_t(length);

        const bool is_idat = is_chunk(type, "IDAT");
        // Refuses a first chunk other than IHDR as well as an IHDR further on, so the header is
        // set before other chunks are read.
        if (first != is_chunk(type, "IHDR")) return {};
        // IDAT chunks must follow one another; a different chunk after them closes the run, and a
        // later IDAT is then refused.
        if (!is_idat && (single_idat || !joined_idat.isEmpty())) idat_done = true;
        if (first) {
            if (length != 13) return {};
            header.width = qFromBigEndian<quint32>(chunk);
            header.height = qFromBigEndian<quint32>(chunk + 4);
            header.depth = chunk[8];
            header.colour = chunk[9];
            // Compression and filter methods 0, no interlacing.
            if (chunk[10] != 0 || chunk[11] != 0 || chunk[12] != 0) return {};
            if (header.width == 0 || header.height == 0 || header.width > kMaxSide ||
                header.height > kMaxSide)
                return {};
            const bool plain =
                header.depth == 8 ? (header.colour == 0 || header.colour == 2 ||
                                     header.colour == 3 || header.colour == 6)
                                  : (header.colour == 3 &&
                                     (header.depth == 1 || header.depth == 2 || header.depth == 4));
            if (!plain) return {};
        } else if (is_idat) {
            if (idat_done) return {};
            if (!single_idat && joined_idat.isEmpty()) {
                single_idat = chunk;
                single_idat_size = length;
            } else {
                // The second IDAT: the first one's bytes move into the buffer, and clearing the
                // pointer makes the buffer the source from here on.
                if (single_idat) {
                    joined_idat.append(reinterpret_cast<const char*>(single_idat),
                                       qsizetype(single_idat_size));
                    single_idat = nullptr;
                }
                joined_idat.append(reinterpret_cast<const char*>(chunk), qsizetype(length));
            }
        } else if (is_chunk(type, "PLTE")) {
            // A depth of 2 allows at most 4 entries, or 12 bytes. The palette must also come once
            // and before the pixel data.
            if (header.colour != 3 || palette_size >= 0 || length % 3 != 0 || length == 0 ||
                length / 3 > (1u << header.depth) || idat_done || single_idat)
                return {};
            palette_size = int(length / 3);
            for (int i = 0; i < palette_size; ++i)
                palette[size_t(i)] = qRgb(chunk[3 * i], chunk[3 * i + 1], chunk[3 * i + 2]);
        } else if (is_chunk(type, "tRNS")) {
            // A colour key on grey or RGB changes the decoded format; Qt handles that.
            if (header.colour != 3 || palette_size < 0 || length > quint32(palette_size)) return {};
            // tRNS may be shorter than the palette; the entries it does not reach keep the opaque
            // alpha from qRgb.
            for (quint32 i = 0; i < length; ++i) {
                palette[i] =
                    qRgba(qRed(palette[i]), qGreen(palette[i]), qBlue(palette[i]), chunk[i]);
                translucent = translucent || chunk[i] != 255;
            }
        } else if (is_chunk(type, "IEND")) {
            // Bytes after IEND are not looked at. A body that runs out before it leaves `ended`
            // false and is refused below.
            ended = true;
            break;
        } else if (is_chunk(type, "gAMA") || is_chunk(type, "cHRM") || is_chunk(type, "sRGB") ||
                   is_chunk(type, "iCCP") || (type[0] & 0x20) == 0) {
            // Colour-managed files get a colour space from Qt; unknown critical chunks
            // change the meaning of the pixels.
            return {};
        }
    }
    if (!ended || (!single_idat && joined_idat.isEmpty())) return {};
    if (header.colour == 3 && palette_size < 0) return {};

    const int channels = header.colour == 2 ? 3 : header.colour == 6 ? 4 : 1;
    // Rounded up to whole bytes: 5 pixels at depth 2 are 10 bits and take 2 bytes.
    const size_t row_bytes = (size_t(header.width) * size_t(channels * header.depth) + 7) / 8;
    // Filters work on bytes, so pixels smaller than a byte still use a distance of 1.
    const int bpp = std::max(1, channels * header.depth / 8);
    const size_t stride = row_bytes + 1;
    const size_t expected = stride * header.height;
    // Tile-sized scratch stays with the thread: fresh pages for it on every tile cost
    // about as much as the unfiltering.
    thread_local QByteArray scratch;
    QByteArray large;
    QByteArray& raw = expected <= kScratchBytes ? scratch : large;
    // The pixel kernels read a little past the last row.
    if (raw.size() < qsizetype(expected + kRawSlack)) raw.resize(qsizetype(expected + kRawSlack));
    const void* in = single_idat ? static_cast<const void*>(single_idat) : joined_idat.constData();
    const size_t in_size = single_idat ? single_idat_size : size_t(joined_idat.size());
    size_t produced = 0;
    // Too much output fails by itself, but too little counts as success when `produced` is asked
    // for. Without the size test, rows left in the scratch by an earlier tile could show up in
    // this one.
    if (libdeflate_zlib_decompress(decompressor(), in, in_size, raw.data(), expected, &produced) !=
            LIBDEFLATE_SUCCESS ||
        produced != expected)
        return {};

    QImage::Format format = QImage::Format_RGB32;
    if (header.colour == 6) format = QImage::Format_ARGB32;
    if (header.colour == 3 && translucent) {
        format = QImage::Format_ARGB32_Premultiplied;
        // Premultiplying up to 256 palette entries here spares doing it for the pixels one by one.
        for (QRgb& entry : palette) entry = qPremultiply(entry);
    } else if (header.colour == 3) {
        for (QRgb& entry : palette) entry |= 0xff000000u;
    }
    QImage image(int(header.width), int(header.height), format);
    if (image.isNull()) return {};

    auto* rows = reinterpret_cast<uchar*>(raw.data());
    const bool unfiltered =
        channels >= 3 && unfilter
            ? unfilter({rows, stride, int(header.width), int(header.height), channels, image.bits(),
                        image.bytesPerLine()})
            : unfilter_and_convert(header, bpp, rows, row_bytes, palette, palette_size, image);
    // A filter type or palette index out of range ends here; the partly filled image is dropped.
    if (!unfiltered) return {};
    if (format == QImage::Format_ARGB32) return drawable_tile(std::move(image));
    return image;
}

// `format` goes to Qt alone; the plain decoder goes by the signature. The result is null when both
// decoders refuse the body, which callers have to check.
QImage decode_tile(const QByteArray& body, const char* format) {
    QImage image = decode_plain_png(body);
    if (!image.isNull()) return image;
    if (!image.loadFromData(body, format)) return {};
    return drawable_tile(std::move(image));
}

}  // namespace kelvaro
