#pragma once
// Cryptographically secure random bytes, injectable so that tests fix them.

#include <cstddef>
#include <functional>
#include <span>

namespace kelvaro {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<std::byte> out) = 0;
};

// The operating system's secure source (QRandomGenerator::system()).
class SystemRandom final : public RandomSource {
public:
    void fill(std::span<std::byte> out) override;
};

// Bytes from a function of their running index; for tests.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::function<std::byte(std::size_t)> byte_at)
        : byte_at_(std::move(byte_at)) {}
    void fill(std::span<std::byte> out) override;

private:
    std::function<std::byte(std::size_t)> byte_at_;
    std::size_t next_ = 0;
};

RandomSource& system_random();

}  // namespace kelvaro
