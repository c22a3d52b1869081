#include "map_canvas/png_tile.h"

#include <libdeflate.h>

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "map_canvas/tile_cache.h"

namespace kelvaro {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// Larger images are no tiles; Qt's decoder and its allocation limit take them.
constexpr quint32 kMaxSide = 4096;
constexpr size_t kScratchBytes = size_t(1) << 20;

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

libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> instance(
        libdeflate_alloc_decompressor());
    return instance.get();
}

int paeth(int a, int b, int c) {
    // Branch-free: the choice is as good as random on map pixels, and mispredictions cost
    // more than the three sums.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    return pc < std::min(pa, pb) ? c : ab;
}

#if defined(__SSE2__)
// Sub, average and Paeth run along the row pixel by pixel, the channels of a pixel side by
// side in 16-bit lanes (the dependency on the pixel to the left rules out wider steps).
// Pixels move between bytes and registers without a trip through memory: three bytes
// copied into a word on the stack and read back as one stall the store buffer every pixel.
template <int Bpp>
__m128i load_pixel(const uchar* p) {
    quint32 v = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
    if constexpr (Bpp == 4) v |= quint32(p[3]) << 24;
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <int Bpp>
void store_pixel(uchar* p, __m128i v) {
    const auto bytes = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    p[0] = uchar(bytes);
    p[1] = uchar(bytes >> 8);
    p[2] = uchar(bytes >> 16);
    if constexpr (Bpp == 4) p[3] = uchar(bytes >> 24);
}

__m128i abs16(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

template <int Bpp>
void unfilter_pixels(int type, uchar* row, const uchar* prior, size_t length, QRgb* out) {
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (size_t i = 0; i + Bpp <= length; i += Bpp) {
        const __m128i x = load_pixel<Bpp>(row + i);
        const __m128i b = load_pixel<Bpp>(prior + i);
        __m128i predicted;
        if (type == 1) {
            predicted = a;
        } else if (type == 3) {
            predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
        } else {
            const __m128i pa = abs16(_mm_sub_epi16(b, c));
            const __m128i pb = abs16(_mm_sub_epi16(a, c));
            const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
            const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            const __m128i use_a = _mm_cmpeq_epi16(pa, smallest);
            const __m128i use_b = _mm_andnot_si128(use_a, _mm_cmpeq_epi16(pb, smallest));
            const __m128i use_c = _mm_andnot_si128(_mm_or_si128(use_a, use_b), _mm_set1_epi16(-1));
            predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(use_a, a), _mm_and_si128(use_b, b)),
                                     _mm_and_si128(use_c, c));
        }
        a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
        c = b;
        store_pixel<Bpp>(row + i, a);
        // The pixel is at hand in a register: it goes out as B, G, R, A (a QRgb in memory)
        // without a second pass over the row.
        const __m128i bgra = _mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 0, 1, 2));
        quint32 pixel = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(bgra, bgra)));
        if constexpr (Bpp == 3) pixel |= 0xff000000u;
        out[i / Bpp] = pixel;
    }
}
#endif

// Reverses one row's filter in place; `prior` is the row above, unfiltered (zeros for the
// first row). False for a filter type that does not exist. When it also wrote the row's
// pixels into `out` (RGB and RGBA rows only), it sets `converted`.
template <int Bpp>
bool unfilter(int type, uchar* row, const uchar* prior, size_t length, QRgb* out, bool& converted) {
    if (type == 0) return true;
    if (type == 2) {
        for (size_t i = 0; i < length; ++i) row[i] = uchar(row[i] + prior[i]);
        return true;
    }
    if (type > 4) return false;
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
        unfilter_pixels<Bpp>(type, row, prior, length, out);
        converted = true;
        return true;
    }
#endif
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= Bpp ? row[i - Bpp] : 0;
        const int c = i >= Bpp ? prior[i - Bpp] : 0;
        const int predicted = type == 1   ? a
                              : type == 3 ? (a + prior[i]) >> 1
                                          : paeth(a, prior[i], c);
        row[i] = uchar(row[i] + predicted);
    }
    return true;
}

bool unfilter_row(int bpp, int type, uchar* row, const uchar* prior, size_t length, QRgb* out,
                  bool& converted) {
    switch (bpp) {
        case 1:
            return unfilter<1>(type, row, prior, length, out, converted);
        case 2:
            return unfilter<2>(type, row, prior, length, out, converted);
        case 3:
            return unfilter<3>(type, row, prior, length, out, converted);
        default:
            return unfilter<4>(type, row, prior, length, out, converted);
    }
}

}  // namespace

QImage decode_plain_png(const QByteArray& body) {
    const auto* data = reinterpret_cast<const uchar*>(body.constData());
    const size_t size = size_t(body.size());
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return {};

    Header header;
    std::array<QRgb, 256> palette{};
    int palette_size = -1;
    bool translucent = false;
    const uchar* single_idat = nullptr;
    size_t single_idat_size = 0;
    QByteArray joined_idat;
    bool idat_done = false;
    bool ended = false;

    size_t at = 8;
    for (bool first = true; at + 12 <= size; first = false) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        if (length > size - at - 12) return {};
        const uchar* type = data + at + 4;
        const uchar* chunk = data + at + 8;
        const quint32 crc = qFromBigEndian<quint32>(chunk + length);
        if (libdeflate_crc32(0, type, length + 4) != crc) return {};
        at += 12 + size_t(length);

        const bool is_idat = is_chunk(type, "IDAT");
        if (first != is_chunk(type, "IHDR")) return {};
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
                if (single_idat) {
                    joined_idat.append(reinterpret_cast<const char*>(single_idat),
                                       qsizetype(single_idat_size));
                    single_idat = nullptr;
                }
                joined_idat.append(reinterpret_cast<const char*>(chunk), qsizetype(length));
            }
        } else if (is_chunk(type, "PLTE")) {
            if (header.colour != 3 || palette_size >= 0 || length % 3 != 0 || length == 0 ||
                length / 3 > (1u << header.depth) || idat_done || single_idat)
                return {};
            palette_size = int(length / 3);
            for (int i = 0; i < palette_size; ++i)
                palette[size_t(i)] = qRgb(chunk[3 * i], chunk[3 * i + 1], chunk[3 * i + 2]);
        } else if (is_chunk(type, "tRNS")) {
            // A colour key on grey or RGB changes the decoded format; Qt handles that.
            if (header.colour != 3 || palette_size < 0 || length > quint32(palette_size)) return {};
            for (quint32 i = 0; i < length; ++i) {
                palette[i] =
                    qRgba(qRed(palette[i]), qGreen(palette[i]), qBlue(palette[i]), chunk[i]);
                translucent = translucent || chunk[i] != 255;
            }
        } else if (is_chunk(type, "IEND")) {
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
    const size_t row_bytes = (size_t(header.width) * size_t(channels * header.depth) + 7) / 8;
    const int bpp = std::max(1, channels * header.depth / 8);
    const size_t stride = row_bytes + 1;
    const size_t expected = stride * header.height;
    // Tile-sized scratch stays with the thread: fresh pages for it on every tile cost
    // about as much as the unfiltering.
    thread_local QByteArray scratch;
    QByteArray large;
    QByteArray& raw = expected <= kScratchBytes ? scratch : large;
    if (raw.size() < qsizetype(expected)) raw.resize(qsizetype(expected));
    const void* in = single_idat ? static_cast<const void*>(single_idat) : joined_idat.constData();
    const size_t in_size = single_idat ? single_idat_size : size_t(joined_idat.size());
    size_t produced = 0;
    if (libdeflate_zlib_decompress(decompressor(), in, in_size, raw.data(), expected, &produced) !=
            LIBDEFLATE_SUCCESS ||
        produced != expected)
        return {};

    QImage::Format format = QImage::Format_RGB32;
    if (header.colour == 6) format = QImage::Format_ARGB32;
    if (header.colour == 3 && translucent) {
        format = QImage::Format_ARGB32_Premultiplied;
        for (QRgb& entry : palette) entry = qPremultiply(entry);
    } else if (header.colour == 3) {
        for (QRgb& entry : palette) entry |= 0xff000000u;
    }
    QImage image(int(header.width), int(header.height), format);
    if (image.isNull()) return {};

    static const uchar zeros[kMaxSide * 4] = {};
    const uchar* prior = zeros;
    auto* rows = reinterpret_cast<uchar*>(raw.data());
    const int width = int(header.width);
    for (quint32 y = 0; y < header.height; ++y) {
        uchar* row = rows + stride * y + 1;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        bool converted = false;
        if (!unfilter_row(bpp, row[-1], row, prior, row_bytes, out, converted)) return {};
        prior = row;
        if (converted) continue;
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
                    const int shift = 8 - depth * (x % per_byte + 1);
                    const int index = (row[x / per_byte] >> shift) & mask;
                    // An index past the palette is an error Qt's decoder answers its own way.
                    if (index >= palette_size) return {};
                    out[x] = palette[size_t(index)];
                }
            }
        }
    }
    if (format == QImage::Format_ARGB32) return drawable_tile(std::move(image));
    return image;
}

QImage decode_tile(const QByteArray& body, const char* format) {
    QImage image = decode_plain_png(body);
    if (!image.isNull()) return image;
    if (!image.loadFromData(body, format)) return {};
    return drawable_tile(std::move(image));
}

}  // namespace kelvaro
