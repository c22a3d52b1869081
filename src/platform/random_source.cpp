/*
 * Fills byte spans from the system's generator or from a function of a running index.
 */
#include "platform/random_source.h"

#include <QRandomGenerator>
#include <cstring>

namespace kelvaro {

void SystemRandom::fill(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const quint32 word = QRandomGenerator::system()->generate();
        // The last word may be used in part: 10 bytes take 4, 4 and 2.
        const std::size_t n = std::min(sizeof word, out.size() - done);
        std::memcpy(out.data() + done, &word, n);
        done += n;
    }
}

void ScriptedRandom::fill(std::span<std::byte> out) {
    // The index runs on across calls, so a second fill continues the sequence.
    for (std::byte& b : out) b = byte_at_(next_++);
}

RandomSource& system_random() {
    static SystemRandom source;
    return source;
}

}  // namespace kelvaro
