#pragma once
// Scripted random bytes for fixtures that make many identifiers: a plain `i * k + c` byte
// repeats after 256 bytes, so every 17th identifier equals the first and two queued operations
// would share their "client_id". SplitMix64 of the 8-byte block index never repeats a block.

#include <cstddef>
#include <cstdint>

namespace kelvaro {

inline std::byte distinct_byte(std::size_t i) {
    std::uint64_t z = std::uint64_t(i / 8) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return std::byte(std::uint8_t(z >> (8 * (i % 8))));
}

}  // namespace kelvaro
