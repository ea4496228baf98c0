#include "core/rng.hpp"

#include <string>

namespace qiv {

void Rng::randomize(const LocalDateTime& t) {
    auto high = static_cast<std::uint32_t>(t.second * 256 + t.hundredths);
    auto low = static_cast<std::uint32_t>(t.hour * 256 + t.minute);
    seed_ = high * 65536u + low;
}

std::int32_t Rng::random(std::int32_t n, std::string_view label) {
    seed_ = seed_ * 134775813u + 1u;
    const std::uint32_t bound = static_cast<std::uint32_t>(n);
    const std::uint32_t lo = seed_ & 0xFFFFu;
    const std::uint32_t hi = seed_ >> 16;
    const std::uint32_t a = (lo * bound) >> 16;
    const std::uint32_t b = hi * bound + a;
    const auto result = static_cast<std::int32_t>(b >> 16);
    if (trace_.active()) {
        std::string line = std::to_string(n) + ' ' + std::to_string(result);
        if (!label.empty()) {
            line += '\t';
            line += label;
        }
        trace_.line(line);
    }
    return result;
}

}  // namespace qiv
