// How an NPC advances: the experience each level asks before the NPC may
// leave it, and one lesson of its class skill. Shared by the level-up and by
// the masters of the forest.
#pragma once

#include <array>
#include <cstdint>

#include "core/player_record.hpp"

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

// One lesson of the class skill (class 1 death knight, 2 mystical, any other
// thief): a point up to 40, then a use whenever the points stand at a
// multiple of 4 (4..40) and the uses at 10 or less. The use is tested even
// when the points did not move, so an NPC at 40 points still gains uses
// until it has 11.
void trainSkill(PlayerRecord& r);

}  // namespace qiv
