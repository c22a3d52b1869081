#include "map_canvas/png_unfilter.h"

#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kelvaro {

namespace {

// Written once with the compiler's vector types, so the kernel is the same code on every
// CPU: SSE2 or NEON by default, and again for SSE4.1 on x86 (absolute values, blends and
// byte moves in one instruction each), chosen at run time. An AVX2 build measured no faster:
// the work is a chain of 128-bit steps.
#define KELVARO_ALWAYS_INLINE inline __attribute__((always_inline))

KELVARO_ALWAYS_INLINE uint32_t load_word(const uchar* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Two rows are unfiltered side by side, the lower one a pixel behind: the first four 16-bit
// lanes hold pixel i of the upper row, the last four pixel i - 1 of the row below, each as
// B, G, R, A (0..255). Every pixel waits for the one on its left, and the row below also for
// the one above; staggered, both chains share each instruction.
using Bytes = uint8_t __attribute__((vector_size(16)));
using Words = uint32_t __attribute__((vector_size(16)));
using Lanes = int16_t __attribute__((vector_size(16)));
using UnsignedLanes = uint16_t __attribute__((vector_size(16)));
using PackedBytes = uint8_t __attribute__((vector_size(8)));
using PackedWords = uint32_t __attribute__((vector_size(8)));

// Bytes 0..7 zero-extended into the eight lanes (written as the interleave with zeros that
// every instruction set has one instruction for).
KELVARO_ALWAYS_INLINE Lanes widen(uint32_t first, uint32_t second) {
    const Bytes bytes = Bytes(Words{first, second, 0, 0});
    const Bytes zero{};
    return Lanes(__builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6,
                                         22, 7, 23));
}

// Filtered pixels as the file has them, R, G, B (, A). Four bytes are read each, so an RGB
// pixel reads one byte past itself (the caller leaves room after the last row); that stray
// byte rides through the filter in the A lane and never reaches a pixel.
KELVARO_ALWAYS_INLINE Lanes filtered_pair(uint32_t upper, uint32_t lower) {
    const Lanes rgba = widen(upper, lower);
    return __builtin_shufflevector(rgba, rgba, 2, 1, 0, 3, 6, 5, 4, 7);
}

// Pixel i of the row above the upper row (already in QRgb order) beside pixel i - 1 of the
// upper row, just unfiltered: the two pixels "above" of the pair.
KELVARO_ALWAYS_INLINE Lanes above_pair(uint32_t above_upper, Lanes left) {
    return __builtin_shufflevector(widen(above_upper, 0), left, 0, 1, 2, 3, 8, 9, 10, 11);
}

template <int Channels>
KELVARO_ALWAYS_INLINE PackedWords packed_pair(Lanes pair) {
    PackedWords words = PackedWords(__builtin_convertvector(UnsignedLanes(pair), PackedBytes));
    if constexpr (Channels == 3) words |= 0xff000000u;
    return words;
}

// The filter's sums wrap at 256: adding bytes keeps each lane's upper byte zero.
KELVARO_ALWAYS_INLINE Lanes add_bytes(Lanes x, Lanes y) {
    return Lanes(Bytes(x) + Bytes(y));
}

KELVARO_ALWAYS_INLINE Lanes magnitude(Lanes x) {
    return x < 0 ? -x : x;
}

// Paeth, arranged so that the left pixel `a` reaches the result in as few dependent steps as
// possible; the three candidate sums are made beside the chain. Ties go to a, then b, as the
// format says.
KELVARO_ALWAYS_INLINE Lanes paeth(Lanes x, Lanes a, Lanes b, Lanes c) {
    const Lanes a_minus_c = a - c;
    const Lanes b_minus_c = b - c;
    const Lanes pa = magnitude(b_minus_c);              // |p - a| = |b - c|
    const Lanes pb = magnitude(a_minus_c);              // |p - b| = |a - c|
    const Lanes pc = magnitude(a_minus_c + b_minus_c);  // |p - c| = |a + b - 2c|
    const Lanes b_or_c = pb > pc ? add_bytes(x, c) : add_bytes(x, b);
    const Lanes nearest_of_b_c = pb < pc ? pb : pc;
    return pa > nearest_of_b_c ? b_or_c : add_bytes(x, a);
}

// Filter types: 0 none, 1 sub (left), 2 up, 3 average of left and up, 4 Paeth.
template <int Type>
KELVARO_ALWAYS_INLINE Lanes unfiltered(Lanes x, Lanes a, Lanes b, Lanes c) {
    if constexpr (Type == 0) return x;
    if constexpr (Type == 1) return add_bytes(x, a);
    if constexpr (Type == 2) return add_bytes(x, b);
    if constexpr (Type == 3) return add_bytes(x, (a + b) >> 1);
    if constexpr (Type == 4) return paeth(x, a, b, c);
}

template <int Upper, int Lower>
KELVARO_ALWAYS_INLINE Lanes unfiltered_pair(Lanes x, Lanes a, Lanes b, Lanes c) {
    if constexpr (Upper == Lower) {
        return unfiltered<Upper>(x, a, b, c);
    } else {
        return __builtin_shufflevector(unfiltered<Upper>(x, a, b, c), unfiltered<Lower>(x, a, b, c),
                                       0, 1, 2, 3, 12, 13, 14, 15);
    }
}

alignas(16) const uchar kZeroRow[kMaxPixelRowWidth * 4] = {};

// The pixels left of and above-left of the next pixels; zeros before the first (and what a
// filter makes of all zeros stands in for the lower row's pixel -1 in a pair's first step).
struct Neighbours {
    Lanes left{};
    Lanes above_left{};
};

template <int Channels, int Upper, int Lower, bool Paired>
KELVARO_ALWAYS_INLINE PackedWords step(Neighbours& n, uint32_t upper_x, uint32_t lower_x,
                                       uint32_t above_upper) {
    const Lanes above = Paired ? above_pair(above_upper, n.left) : widen(above_upper, 0);
    n.left =
        unfiltered_pair<Upper, Lower>(filtered_pair(upper_x, lower_x), n.left, above, n.above_left);
    n.above_left = above;
    return packed_pair<Channels>(n.left);
}

// Row y of a filter that takes the pixel on the left (sub, average, Paeth), alone.
template <int Channels, int Type>
KELVARO_ALWAYS_INLINE void unfilter_chained(const PixelRows& rows, int y, const uchar* above) {
    const uchar* in = rows.raw + rows.raw_stride * size_t(y) + 1;
    auto* out = reinterpret_cast<uint32_t*>(rows.out + rows.out_stride * y);
    Neighbours n;
    for (int i = 0; i < rows.width; ++i)
        out[i] = step<Channels, Type, Type, false>(n, load_word(in + Channels * i), 0,
                                                   load_word(above + 4 * i))[0];
}

// Rows y and y + 1, both of filters that take the pixel on the left, side by side.
template <int Channels, int Upper, int Lower>
KELVARO_ALWAYS_INLINE void unfilter_chained_pair(const PixelRows& rows, int y, const uchar* above) {
    const uchar* upper_in = rows.raw + rows.raw_stride * size_t(y) + 1;
    const uchar* lower_in = upper_in + rows.raw_stride;
    auto* upper_out = reinterpret_cast<uint32_t*>(rows.out + rows.out_stride * y);
    auto* lower_out = reinterpret_cast<uint32_t*>(rows.out + rows.out_stride * (y + 1));
    const int width = rows.width;
    Neighbours n;
    upper_out[0] =
        step<Channels, Upper, Lower, true>(n, load_word(upper_in), 0, load_word(above))[0];
    for (int i = 1; i < width; ++i) {
        const PackedWords pixels = step<Channels, Upper, Lower, true>(
            n, load_word(upper_in + Channels * i), load_word(lower_in + Channels * (i - 1)),
            load_word(above + 4 * i));
        upper_out[i] = pixels[0];
        lower_out[i - 1] = pixels[1];
    }
    lower_out[width - 1] = step<Channels, Upper, Lower, true>(
        n, 0, load_word(lower_in + Channels * (width - 1)), 0)[1];
}

// Four filtered pixels, R, G, B (, A) each in the file, as B, G, R, A bytes; an RGB group reads
// four bytes past itself, and its A bytes are zero.
template <int Channels>
KELVARO_ALWAYS_INLINE Bytes filtered_four(const uchar* p) {
    Bytes bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const Bytes zero{};
    if constexpr (Channels == 3)
        return __builtin_shufflevector(bytes, zero, 2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11, 10,
                                       9, 16);
    else
        return __builtin_shufflevector(bytes, zero, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13,
                                       12, 15);
}

// Row y of filter none or up: no pixel waits for another, so four at a time where the
// instruction set moves bytes freely (SSSE3 and later, NEON); SSE2 would move them one by one.
template <bool ByteShuffles, int Channels, int Type>
KELVARO_ALWAYS_INLINE void unfilter_wide(const PixelRows& rows, int y, const uchar* above) {
    const uchar* in = rows.raw + rows.raw_stride * size_t(y) + 1;
    uchar* out = rows.out + rows.out_stride * y;
    int i = 0;
    for (; ByteShuffles && i + 4 <= rows.width; i += 4) {
        Bytes pixels = filtered_four<Channels>(in + Channels * i);
        if constexpr (Type == 2) {
            Bytes up;
            std::memcpy(&up, above + 4 * i, sizeof up);
            pixels += up;
        }
        if constexpr (Channels == 3) pixels = Bytes(Words(pixels) | 0xff000000u);
        std::memcpy(out + 4 * i, &pixels, sizeof pixels);
    }
    Neighbours n;
    for (; i < rows.width; ++i) {
        const uint32_t pixel = step<Channels, Type, Type, false>(n, load_word(in + Channels * i), 0,
                                                                 load_word(above + 4 * i))[0];
        std::memcpy(out + 4 * i, &pixel, sizeof pixel);
    }
}

// Filter types become template arguments, so each loop is built for every instruction set
// the kernel is built for: `Cases` numbers the combinations, `run` is called with the one
// numbered `which` as std::integral_constant.
template <typename Run, size_t... Cases>
KELVARO_ALWAYS_INLINE void dispatch(size_t which, Run run, std::index_sequence<Cases...>) {
    (void)((which == Cases && (run(std::integral_constant<size_t, Cases>()), true)) || ...);
}

constexpr int kChainedTypes[] = {1, 3, 4};

constexpr size_t chained_index(int type) {
    return type == 1 ? 0 : type == 3 ? 1 : 2;
}

template <bool ByteShuffles, int Channels>
KELVARO_ALWAYS_INLINE bool unfilter_rows(const PixelRows& rows) {
    // The first row's row above is zeros; each later one reads the row above from the image
    // itself, already unfiltered and in QRgb order.
    const uchar* above = kZeroRow;
    auto type_of = [&rows](int y) __attribute__((always_inline)) {
        return int(rows.raw[rows.raw_stride * size_t(y)]);
    };
    for (int y = 0; y < rows.height;) {
        const int type = type_of(y);
        if (type > 4) return false;
        const int next = y + 1 < rows.height ? type_of(y + 1) : 0;
        const bool chained = type % 2 == 1 || type == 4;
        const bool next_chained = next % 2 == 1 || next == 4;
        if (!chained) {
            if (type == 0)
                unfilter_wide<ByteShuffles, Channels, 0>(rows, y, above);
            else
                unfilter_wide<ByteShuffles, Channels, 2>(rows, y, above);
            y += 1;
        } else if (next_chained && next <= 4) {
            dispatch(
                chained_index(type) * 3 + chained_index(next),
                [&](auto which) __attribute__((always_inline)) {
                    unfilter_chained_pair<Channels, kChainedTypes[which / 3],
                                          kChainedTypes[which % 3]>(rows, y, above);
                },
                std::make_index_sequence<9>());
            y += 2;
        } else {
            dispatch(
                chained_index(type),
                [&](auto which) __attribute__((always_inline)) {
                    unfilter_chained<Channels, kChainedTypes[which]>(rows, y, above);
                },
                std::make_index_sequence<3>());
            y += 1;
        }
        above = rows.out + rows.out_stride * (y - 1);
    }
    return true;
}

template <bool ByteShuffles>
KELVARO_ALWAYS_INLINE bool unfilter_any(const PixelRows& rows) {
    return rows.channels == 3 ? unfilter_rows<ByteShuffles, 3>(rows)
                              : unfilter_rows<ByteShuffles, 4>(rows);
}

bool unfilter_baseline(const PixelRows& rows) {
#if defined(__SSSE3__) || defined(__ARM_NEON)
    return unfilter_any<true>(rows);
#else
    return unfilter_any<false>(rows);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("sse4.1"))) bool unfilter_sse41(const PixelRows& rows) {
    return unfilter_any<true>(rows);
}
#endif

}  // namespace

std::span<const PixelUnfilterKernel> pixel_unfilter_kernels() {
    static const auto kernels = [] {
        struct List {
            PixelUnfilterKernel items[2];
            size_t count = 0;
            void add(const char* name, PixelUnfilter run) { items[count++] = {name, run}; }
        } list;
        if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) return list;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse4.1")) list.add("sse4.1", unfilter_sse41);
#endif
        list.add("baseline", unfilter_baseline);
        return list;
    }();
    return {kernels.items, kernels.count};
}

}  // namespace kelvaro
