/*
 * Seeds the generator from the clock and writes its draw trace; equal times of day give equal
 * sequences, whatever the date.
 */
#include "core/rng.hpp"

#include <string>

namespace qiv {

void Rng::randomize(const LocalDateTime& t) {
    auto high = static_cast<std::uint32_t>(t.second * 256 + t.hundredths);
    auto low = static_cast<std::uint32_t>(t.hour * 256 + t.minute);
    // At 12:34:56.78, high is 14414 and low is 3106.
    seed_ = high * 65536u + low;
}

void Rng::trace(std::int32_t n, std::int32_t result, std::string_view label) {
    std::string line = std::to_string(n) + ' ' + std::to_string(result);
    if (!label.empty()) {
        line += '\t';
        line += label;
    }
    trace_.line(line);
}

}  // namespace qiv
