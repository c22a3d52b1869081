#pragma once
// RapidJSON checks a number's grammar with limits of its own: it refuses a positive exponent
// above 308 and an integer part of more than 308 digits even when the value is in range
// ("0e400" is 0, "0.001e310" is 1e307). Such numbers are shown to it as "0.0…0" of the same
// length, so that the grammar passes and every offset stays true; their value is then read
// from the text itself. Private to core.

#include <rapidjson/memorystream.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace kelvaro {

struct NumberMask {
    size_t offset = 0;
    size_t size = 0;
};

// The number token that starts at `at` (its longest prefix the JSON grammar allows); empty
// when none starts there.
std::string_view number_token_at(std::string_view text, size_t at);

// From `from`, a token's start outside any string, to the end of `text`: the number tokens
// RapidJSON may refuse whose value is a double's, in order.
std::vector<NumberMask> numbers_to_mask(std::string_view text, size_t from);

// `inner`'s bytes, with each masked token read as "0.0…0" (or "-0.0…0").
class MaskedStream {
public:
    using Ch = char;
    MaskedStream(rapidjson::MemoryStream& inner, const std::vector<NumberMask>& masks)
        : inner_(inner), masks_(masks) {}

    Ch Peek() const { return masked(inner_.Tell(), inner_.Peek()); }
    Ch Take() {
        const size_t at = inner_.Tell();
        return masked(at, inner_.Take());
    }
    size_t Tell() const { return inner_.Tell(); }
    // Not written to: parsing is never in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    Ch masked(size_t at, Ch c) const {
        while (next_ < masks_.size() && masks_[next_].offset + masks_[next_].size <= at) ++next_;
        if (next_ == masks_.size() || at < masks_[next_].offset) return c;
        const NumberMask& mask = masks_[next_];
        const size_t lead = text_is_negative(mask) ? 1 : 0;
        const size_t i = at - mask.offset;
        if (i < lead) return '-';
        return i == lead + 1 ? '.' : '0';
    }
    bool text_is_negative(const NumberMask& mask) const {
        return inner_.begin_[mask.offset] == '-';
    }

    rapidjson::MemoryStream& inner_;
    const std::vector<NumberMask>& masks_;
    mutable size_t next_ = 0;
};

}  // namespace kelvaro
