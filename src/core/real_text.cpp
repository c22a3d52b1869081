#include "core/real_text.h"

#include <rapidjson/internal/dtoa.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvaro {

namespace {

using rapidjson::internal::DiyFp;

constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// The eight digits of `n` (below 10^8) as bytes in memory order, most significant first:
// halves, quarters and digits split in the lanes of one word instead of a division each.
uint64_t eight_digits(uint32_t n) {
    uint64_t lanes = (n / 10000) | (uint64_t(n % 10000) << 32);
    const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007FULL;
    lanes = hundreds | ((lanes - hundreds * 100) << 16);
    const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
    lanes = tens | ((lanes - tens * 10) << 8);
    return lanes + 0x3030303030303030ULL;
}

// The last `width` (at most 8) of those digits at `out`, as one store of eight bytes: what
// follows them there is left for the next write to cover.
void store_digits(uint32_t n, int width, char* out) {
    const uint64_t digits = eight_digits(n) >> ((8 * (8 - width)) & 63);
    std::memcpy(out, &digits, 8);
}

// `n` (below 10^width, width at most 16) at `out`, leaving up to 16 bytes after it for the
// next write to cover. With SSE2 both halves of eight digits are split in one register.
void store_16_digits(uint64_t n, int width, char* out) {
#if defined(__SSE2__)
    const uint64_t high = n / 100000000;
    __m128i v = _mm_set_epi64x(int64_t(n - high * 100000000), int64_t(high));
    // Per 64-bit lane (below 10^8): its two halves of four digits in 32-bit lanes.
    const __m128i fours_high = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi64x(109951163)), 40);
    const __m128i fours_low = _mm_sub_epi64(v, _mm_mul_epu32(fours_high, _mm_set1_epi64x(10000)));
    v = _mm_or_si128(fours_high, _mm_slli_epi64(fours_low, 32));
    // Per 32-bit lane (below 10^4): pairs of digits in 16-bit lanes.
    const __m128i pairs_high = _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(5243)), 3);
    const __m128i pairs_low = _mm_sub_epi16(v, _mm_mullo_epi16(pairs_high, _mm_set1_epi16(100)));
    v = _mm_or_si128(pairs_high, _mm_slli_epi32(pairs_low, 16));
    // Per 16-bit lane (below 100): its digits in bytes.
    const __m128i tens = _mm_mulhi_epu16(v, _mm_set1_epi16(6554));
    const __m128i units = _mm_sub_epi16(v, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    v = _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(units, 8)), _mm_set1_epi8('0'));
    const auto first = uint64_t(_mm_cvtsi128_si64(v));
    const auto second = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    // Drop the leading zeros: the sixteen bytes as one number, shifted down.
    const unsigned __int128 digits =
        ((unsigned __int128)second << 64 | first) >> (8 * (16 - width));
    std::memcpy(out, &digits, 16);
#else
    if (width <= 8) return store_digits(uint32_t(n), width, out);
    const uint64_t high = n / 100000000;
    store_digits(uint32_t(high), width - 8, out);
    store_digits(uint32_t(n - high * 100000000), 8, out + width - 8);
#endif
}

// `n` (below 10^width, width at most 19) at `out`, likewise.
void store_long_digits(uint64_t n, int width, char* out) {
    if (width <= 16) return store_16_digits(n, width, out);
    const uint64_t top = n / kPow10[16];
    store_digits(uint32_t(top), width - 16, out);
    store_16_digits(n - top * kPow10[16], 16, out + width - 16);
}

// floor(n / 10^s) for n below 2^32 and s up to 8, as (n * ceil(2^63 / 10^s)) >> 63: exact
// in that range, without a division by a varying divisor.
uint32_t divide_by_pow10(uint32_t n, int s) {
    static constexpr auto reciprocals = [] {
        std::array<uint64_t, 9> all{};
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = ((uint64_t(1) << 63) + kPow10[i] - 1) / kPow10[i];
        return all;
    }();
    return uint32_t((unsigned __int128)n * reciprocals[size_t(s)] >> 63);
}

// RapidJSON's cached power for a normal double of each biased exponent, as its Grisu2 picks
// it (from the upper bound's exponent, in floating point), looked up instead.
struct CachedPower {
    uint64_t f = 0;
    int e = 0;
    int K = 0;
};

const std::array<CachedPower, 2047>& cached_powers() {
    static const auto powers = [] {
        std::array<CachedPower, 2047> all{};
        for (int biased = 1; biased < 2047; ++biased) {
            const DiyFp v(std::bit_cast<double>(uint64_t(biased) << 52));
            DiyFp w_m, w_p;
            v.NormalizedBoundaries(&w_m, &w_p);
            int K = 0;
            const DiyFp power = rapidjson::internal::GetCachedPower(w_p.e, &K);
            all[size_t(biased)] = {power.f, power.e, K};
        }
        return all;
    }();
    return powers;
}

// DiyFp's product: the high half, rounded by the low half's top bit.
uint64_t scaled_product(uint64_t a, uint64_t b) {
    const unsigned __int128 product = (unsigned __int128)a * b;
    return uint64_t(product >> 64) + (uint64_t(product) >> 63);
}

// Grisu2's text for a positive finite `value`, exactly as RapidJSON's dtoa gives it: the same
// scaled bounds from its own arithmetic, then where its DigitGen stops found from one wide
// product instead of one digit at a time, and the usual "int.frac" layout written in place.
//
// DigitGen ends at the first digit after which the rest of the upper bound Wp is within
// `delta`. Past the integer digits p1 that rest is (p2 * 10^n) mod 2^E, and for every n up to
// n0 (where delta * 10^n reaches 2^E and the loop stops at the latest) it follows from
// p2 * 10^n0 alone. nullptr for what this does not cover (the loop stopping among the integer
// digits, very wide bounds, other layouts), which the caller leaves to RapidJSON.
char* write_usual_real_text(double value, char* out) {
    // A normal double's bounds, as NormalizedBoundaries makes them: f with its hidden bit,
    // the bounds' halfway points shifted to the top of 64 bits.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const auto biased = int(bits >> 52);
    if (biased == 0 || biased >= 2047) return nullptr;
    const uint64_t significand = bits & ((uint64_t(1) << 52) - 1);
    const uint64_t f = significand | (uint64_t(1) << 52);
    const CachedPower& c = cached_powers()[size_t(biased)];
    const uint64_t upper = scaled_product(((f << 1) + 1) << 10, c.f) - 1;
    const uint64_t lower =
        scaled_product(significand == 0 ? ((f << 2) - 1) << 9 : ((f << 1) - 1) << 10, c.f) + 1;
    const uint64_t delta = upper - lower;
    const int E = -(biased - 1086 + c.e + 64);
    if (E < 1 || E > 57 || delta == 0) return nullptr;
    const uint64_t one = uint64_t(1) << E;
    const uint64_t p1 = upper >> E;
    const uint64_t p2 = upper & (one - 1);
    if (delta >= one || p2 <= delta || p1 == 0 || p1 >= kPow10[9]) return nullptr;
    const int int_digits = int(rapidjson::internal::CountDecimalDigit32(uint32_t(p1)));
    // Prettify puts the point after `point` digits; here it falls among p1's.
    const int point = int_digits + c.K;
    if (point <= 0 || point > int_digits || point > 8) return nullptr;

    // n1 fraction digits, one or two past n0, where delta * 10^n first reaches 2^E and the
    // loop stops at the latest: the estimate by bit lengths is at most two short of n0.
    // delta * 10^n1 stays below 100 * 2^E, so nothing overflows while E is at most 57.
    const int delta_bits = 64 - __builtin_clzll(delta);
    const int n1 = ((E - delta_bits) * 1233 >> 12) + 2;
    if (n1 > 19) return nullptr;
    const unsigned __int128 scaled = (unsigned __int128)p2 * kPow10[n1];
    const uint64_t q = uint64_t(scaled >> E);         // n1 fraction digits
    const uint64_t r = uint64_t(scaled) & (one - 1);  // their remainder
    const uint64_t bound = delta * kPow10[n1];
    // Stopping m digits before n1 needs (q mod 10^m) * 2^E + r < bound, so (q mod 10^m) < 100:
    // for m of 2 or more, q's digits between the last two and the m-th are zeros.
    const uint64_t last_two = q % 100;
    const bool one_earlier = n1 > 1 && (last_two % 10) * one + r < bound;
    const bool two_earlier = n1 > 2 && last_two * one + r < bound;
    int m = int(one_earlier);
    uint64_t fraction = one_earlier ? q / 10 : q;
    uint64_t below = one_earlier ? last_two % 10 : 0;  // q mod 10^m
    if (two_earlier) {
        m = 2;
        for (uint64_t above = q / 100; m < n1 - 1 && above % 10 == 0; above /= 10) ++m;
        fraction = q / kPow10[m];
        below = last_two;
    }
    const int n = n1 - m;

    // GrisuRound, on the number: it lowers the last digit while that brings the text closer
    // to the value. RapidJSON scales wp_w only below 9 fraction digits and uses 0 beyond,
    // where nothing moves.
    if (n < 9) {
        const uint64_t wp_w = (upper - scaled_product(f << 11, c.f)) * kPow10[n];
        const uint64_t delta_n = delta * kPow10[n];
        uint64_t rest = (below * one + r) / kPow10[m];
        uint64_t lowered = 0;
        while (rest < wp_w && delta_n - rest >= one &&
               (rest + one < wp_w || wp_w - rest > rest + one - wp_w)) {
            ++lowered;
            rest += one;
        }
        // RapidJSON lowers the digit's character without a borrow; leave that to it.
        if (lowered > fraction % 10) return nullptr;
        fraction -= lowered;
    }

    // p1's digits before the point, the point, the rest of p1's digits and the fraction's,
    // each field one store whose spare bytes the next one covers.
    const int after_point = int_digits - point;
    const uint32_t whole = divide_by_pow10(uint32_t(p1), after_point);
    const uint32_t rest_of_p1 = uint32_t(p1) - whole * uint32_t(kPow10[after_point]);
    if (point <= 2)  // the usual one or two: a pair from the table, the first when one
        std::memcpy(out, rapidjson::internal::GetDigitsLut() + whole * 2 + (2 - point), 2);
    else
        store_digits(whole, point, out);
    out[point] = '.';
    if (after_point + n <= 19) {
        store_long_digits(rest_of_p1 * kPow10[n] + fraction, after_point + n, out + point + 1);
    } else {
        store_digits(rest_of_p1, after_point, out + point + 1);
        store_long_digits(fraction, n, out + int_digits + 1);
    }
    return out + int_digits + 1 + n;
}

}  // namespace

char* write_real_text(double value, char* out) {
    if (value == 0.0) return write_real_text_reference(value, out);
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    if (char* end = write_usual_real_text(value, out)) return end;
    int length = 0;
    int K = 0;
    rapidjson::internal::Grisu2(value, out, &length, &K);
    return rapidjson::internal::Prettify(out, length, K, 324);
}

char* write_real_text_reference(double value, char* out) {
    return rapidjson::internal::dtoa(value, out);
}

}  // namespace kelvaro
