// The per-level tables: what a new or promoted NPC of a level gets, and
// what a fight in the forest gives it.
#pragma once

#include <array>
#include <cstdint>

namespace qiv {

// Per-level tables, level n (1..12) at element n - 1.
struct DrawRange {
    std::int32_t base;
    std::int32_t span;  // Random(span) is added; 0 means no draw
};

inline constexpr std::array<DrawRange, 12> hitPointTable{{
    {20, 0}, {30, 10}, {45, 20}, {65, 30}, {95, 40}, {145, 50},
    {220, 60}, {345, 70}, {530, 80}, {780, 90}, {1130, 100}, {1680, 200},
}};
inline constexpr std::array<std::int32_t, 12> strengthBonusTable{5, 10, 17, 27, 39, 59, 94, 144, 219, 329, 479, 679};
inline constexpr std::array<std::int32_t, 12> defenceBonusTable{0, 2, 5, 10, 20, 35, 57, 92, 152, 232, 352, 502};
// Experience of a new NPC. Level 5 starts at 6000, not 4000, and bounds above
// 65536 go through Random's wrapped arithmetic, as the game has them.
inline constexpr std::array<DrawRange, 12> creationExperienceTable{{
    {1, 98}, {100, 299}, {400, 599}, {1000, 2999}, {6000, 3999}, {10000, 29999},
    {40000, 59999}, {100000, 299999}, {400000, 599999}, {1000000, 2999999}, {4000000, 5999999}, {10000000, 999999},
}};

// The experience a fight in the forest gives, Random(span) + base, by level
// 1..11 (element level - 1), while the NPC's experience is below its level's
// threshold.
struct ForestGain {
    std::int32_t span;
    std::int32_t base;
};
inline constexpr std::array<ForestGain, 11> forestExperienceTable{{
    {50, 50}, {200, 150}, {500, 500}, {2000, 2000}, {5000, 5000}, {20000, 20000},
    {50000, 50000}, {200000, 200000}, {500000, 500000}, {2000000, 2000000}, {5000000, 5000000},
}};

// The level's index into the per-level tables, or -1 outside 1..12.
inline int levelSlot(std::int32_t level) { return level >= 1 && level <= 12 ? level - 1 : -1; }

}  // namespace qiv
