/*
 * Finds the numbers in a JSON text that RapidJSON might refuse although read_number accepts them,
 * and lists where they stand. The scan steps over strings, cuts out each number token by the JSON
 * grammar, and tests its integer digits and exponent before trying read_number. Positions count
 * from the start of the text, not from `from`, and come out in ascending order; `from` must lie
 * outside a string.
 */
#include "core/number_masks.h"

#include <algorithm>

#include "core/container_data.h"

namespace kelvaro {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

size_t digits_from(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end;
}

// RapidJSON refuses an exponent above 308 (less the fraction's digits) and an integer part
// of 308 digits or more; a margin below both keeps every such token in.
bool may_be_refused(std::string_view token) {
    constexpr size_t kLongInteger = 300;
    constexpr long kLargeExponent = 300;
    const size_t start = token.starts_with('-') ? 1 : 0;
    if (digits_from(token, start) - start >= kLongInteger) return true;
    const size_t e = token.find_first_of("eE");
    if (e == std::string_view::npos || token.substr(e + 1).starts_with('-')) return false;
    long exponent = 0;
    for (size_t i = e + 1; i < token.size(); ++i) {
        if (!is_digit(token[i])) continue;
        // The cap keeps a long exponent from overflowing: for e4000 the value goes 4, 40, 300,
        // 300.
        exponent = std::min(exponent * 10 + (token[i] - '0'), kLargeExponent);
    }
    return exponent >= kLargeExponent;
}

}  // namespace

std::string_view number_token_at(std::string_view text, size_t at) {
    size_t i = at;
    if (i < text.size() && text[i] == '-') ++i;
    if (i == text.size() || !is_digit(text[i])) return {};
    i = text[i] == '0' ? i + 1 : digits_from(text, i);
    // A point counts only with a digit after it, so "1.x" yields "1"; likewise "012" yields "0".
    if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1]))
        i = digits_from(text, i + 1);
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && is_digit(text[exponent])) i = digits_from(text, exponent);
    }
    return text.substr(at, i - at);
}

std::vector<NumberMask> numbers_to_mask(std::string_view text, size_t from) {
    std::vector<NumberMask> masks;
    size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. An unclosed string leaves `i` past the end, which stops the outer loop.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c != '-' && !is_digit(c)) {
            ++i;
            continue;
        }
        const std::string_view token = number_token_at(text, i);
        if (token.empty()) {
            ++i;
            continue;
        }
        if (may_be_refused(token) && read_number(token)) masks.push_back({i, token.size()});
        i += token.size();
    }
    return masks;
}

}  // namespace kelvaro
