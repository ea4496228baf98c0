// The experience each level asks before an NPC may leave it.
#pragma once

#include <array>
#include <cstdint>

namespace qiv {

// Experience needed to leave level n (1..11), at element n - 1. Level 12 has
// no threshold: an NPC there always may try the dragon.
inline constexpr std::array<std::int32_t, 11> experienceThresholds{
    100, 400, 1000, 4000, 10000, 40000, 100000, 400000, 1000000, 4000000, 10000000,
};

// The experience needed to leave `level`, or nothing outside 1..11.
inline const std::int32_t* experienceThreshold(std::int32_t level) {
    return level >= 1 && level <= 11 ? &experienceThresholds[static_cast<std::size_t>(level - 1)] : nullptr;
}

}  // namespace qiv
