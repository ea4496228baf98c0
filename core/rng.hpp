// The program's own generator: a 32-bit linear congruential generator whose
// exact sequence is part of the system's behaviour. Every random choice of
// both programs goes through Random, in the order the game prescribes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/os/clock.hpp"
#include "platform/os/trace.hpp"

namespace qiv {

class Rng {
public:
    // Seeds from the time of day: the high 16 bits hold seconds and
    // hundredths, the low 16 bits hours and minutes.
    void randomize(const LocalDateTime& timeOfDay);

    // 0..n-1 for 1 <= n <= 65536; Random(0) is 0. For larger or negative n
    // the products wrap modulo 2^32 exactly as the original arithmetic does,
    // so the result stays below 65536 (callers pass money amounts as bounds
    // and rely on this). The seed advances by one step per call, whatever n.
    // The label names the caller in a draw trace and costs nothing without one.
    std::int32_t random(std::int32_t n, std::string_view label = {}) {
        seed_ = seed_ * 134775813u + 1u;
        const std::uint32_t bound = static_cast<std::uint32_t>(n);
        const std::uint32_t lo = seed_ & 0xFFFFu;
        const std::uint32_t hi = seed_ >> 16;
        const std::uint32_t a = (lo * bound) >> 16;
        const std::uint32_t b = hi * bound + a;
        const auto result = static_cast<std::int32_t>(b >> 16);
        if (trace_.active()) trace(n, result, label);
        return result;
    }

    std::uint32_t seed() const { return seed_; }
    void setSeed(std::uint32_t seed) { seed_ = seed; }

    // Appends "N RESULT[\tlabel]" per draw to the file named by QIV_TRACE.
    void traceFromEnvironment() { trace_.openFromEnvironment(kTraceVariable); }

private:
    void trace(std::int32_t n, std::int32_t result, std::string_view label);

    std::uint32_t seed_ = 0;
    TraceFile trace_;
};

}  // namespace qiv
