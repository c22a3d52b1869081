#include "core/real_text.h"

#include <rapidjson/internal/dtoa.h>

#include <array>
#include <cstdint>
#include <cstring>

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

// `n` (below 10^width, width at most 19) at `out`, likewise leaving up to 8 bytes after it.
void store_long_digits(uint64_t n, int width, char* out) {
    if (width <= 8) return store_digits(uint32_t(n), width, out);
    const uint64_t high = n / 100000000;
    const uint32_t low = uint32_t(n - high * 100000000);
    if (width <= 16) {
        store_digits(uint32_t(high), width - 8, out);
        store_digits(low, 8, out + width - 8);
        return;
    }
    const uint64_t top = high / 100000000;
    store_digits(uint32_t(top), width - 16, out);
    store_digits(uint32_t(high - top * 100000000), 8, out + width - 16);
    store_digits(low, 8, out + width - 8);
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

// RapidJSON's choice of cached power for a binary exponent, looked up instead of computed in
// floating point on every call. Built from its own function, for every exponent a double's
// upper bound can have.
struct CachedPowerChoice {
    int16_t K = 0;
    uint16_t index = 0;
};
constexpr int kLowestBoundExponent = -1137;  // the upper bound of the smallest subnormal
constexpr int kHighestBoundExponent = 960;   // of the largest double

const std::array<CachedPowerChoice, kHighestBoundExponent - kLowestBoundExponent + 1>&
cached_power_choices() {
    static const auto choices = [] {
        std::array<CachedPowerChoice, kHighestBoundExponent - kLowestBoundExponent + 1> all;
        for (int e = kLowestBoundExponent; e <= kHighestBoundExponent; ++e) {
            int K = 0;
            const DiyFp power = rapidjson::internal::GetCachedPower(e, &K);
            for (uint16_t index = 0; index < 87; ++index) {
                const DiyFp candidate = rapidjson::internal::GetCachedPowerByIndex(index);
                if (candidate.f == power.f && candidate.e == power.e) {
                    all[size_t(e - kLowestBoundExponent)] = {int16_t(K), index};
                    break;
                }
            }
        }
        return all;
    }();
    return choices;
}

DiyFp cached_power(int e, int* K) {
    if (e < kLowestBoundExponent || e > kHighestBoundExponent)
        return rapidjson::internal::GetCachedPower(e, K);
    const CachedPowerChoice choice = cached_power_choices()[size_t(e - kLowestBoundExponent)];
    *K = choice.K;
    return rapidjson::internal::GetCachedPowerByIndex(choice.index);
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
    const DiyFp v(value);
    DiyFp w_m, w_p;
    v.NormalizedBoundaries(&w_m, &w_p);
    int K = 0;
    const DiyFp c_mk = cached_power(w_p.e, &K);
    DiyFp Wp = w_p * c_mk;
    DiyFp Wm = w_m * c_mk;
    Wm.f++;
    Wp.f--;
    const uint64_t delta = Wp.f - Wm.f;
    const int E = -Wp.e;
    if (E < 1 || E > 60 || delta == 0) return nullptr;
    const uint64_t one = uint64_t(1) << E;
    const uint64_t p1 = Wp.f >> E;
    const uint64_t p2 = Wp.f & (one - 1);
    if (delta >= one || p2 <= delta || p1 == 0 || p1 >= kPow10[9]) return nullptr;
    const int int_digits = int(rapidjson::internal::CountDecimalDigit32(uint32_t(p1)));
    // Prettify puts the point after `point` digits; here it falls among p1's.
    const int point = int_digits + K;
    if (point <= 0 || point > int_digits || point > 8) return nullptr;

    // n1 fraction digits, one or two past n0, where delta * 10^n first reaches 2^E and the
    // loop stops at the latest: the estimate by bit lengths is at most two short of n0.
    // delta * 10^n1 stays below 100 * 2^E, so nothing overflows while E is at most 57.
    const int delta_bits = 64 - __builtin_clzll(delta);
    const int n1 = ((E - delta_bits) * 1233 >> 12) + 2;
    if (E > 57 || n1 > 19) return nullptr;
    const unsigned __int128 scaled = (unsigned __int128)p2 * kPow10[n1];
    const uint64_t q = uint64_t(scaled >> E);         // n1 fraction digits
    const uint64_t r = uint64_t(scaled) & (one - 1);  // their remainder
    const uint64_t bound = delta * kPow10[n1];
    // Stopping m digits before n1 needs (q mod 10^m) * 2^E + r < bound, so (q mod 10^m) < 100:
    // for m of 2 or more, q's digits between the last two and the m-th are zeros.
    const bool one_earlier = n1 > 1 && (q % 10) * one + r < bound;
    const bool two_earlier = n1 > 2 && (q % 100) * one + r < bound;
    int m = int(one_earlier);
    uint64_t fraction = one_earlier ? q / 10 : q;
    uint64_t below = one_earlier ? q % 10 : 0;  // q mod 10^m
    if (two_earlier) {
        m = 2;
        for (uint64_t above = q / 100; m < n1 - 1 && above % 10 == 0; above /= 10) ++m;
        fraction = q / kPow10[m];
        below = q % 100;
    }
    const int n = n1 - m;

    // GrisuRound, on the number: it lowers the last digit while that brings the text closer
    // to the value. RapidJSON scales wp_w only below 9 fraction digits and uses 0 beyond,
    // where nothing moves.
    if (n < 9) {
        const DiyFp W = v.Normalize() * c_mk;
        const uint64_t wp_w = (Wp.f - W.f) * kPow10[n];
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

    // p1's digits with the point among them, then the fraction digits, each field one store
    // whose spare bytes the next one covers.
    const int after_point = int_digits - point;
    const uint32_t whole = divide_by_pow10(uint32_t(p1), after_point);
    store_digits(whole, point, out);
    out[point] = '.';
    store_digits(uint32_t(p1) - whole * uint32_t(kPow10[after_point]), after_point,
                 out + point + 1);
    store_long_digits(fraction, n, out + int_digits + 1);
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
