// The weapon and armour tables and the per-level tables NPCs are equipped by.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qiv {

struct ItemRow {
    std::string_view name;
    std::int32_t power;
};

// Row n (1..15) is element n - 1.
inline constexpr std::array<ItemRow, 15> weaponTable{{
    {"Stick", 5},          {"Dagger", 10},        {"Short Sword", 20},    {"Long Sword", 30},
    {"Huge Axe", 40},      {"Bone Cruncher", 60}, {"Twin Swords", 80},    {"Power Axe", 120},
    {"Brask's Sword", 180}, {"Wans's Weapon", 250}, {"Spear Of Gold", 350}, {"Crystal Shard", 500},
    {"Niras's Teeth", 800}, {"Blood Sword", 1200}, {"Death Sword", 1800},
}};

inline constexpr std::array<ItemRow, 15> armourTable{{
    {"Coat", 1},             {"Heavy Coat", 3},        {"Leather Vest", 10},    {"Bronze Armour", 15},
    {"Iron Armour", 25},     {"Graphite Armour", 35},  {"Erdricks Armour", 50}, {"Armour Of Death", 75},
    {"Brask's Armour", 100}, {"Full Body Armour", 150}, {"Blood Armour", 225},  {"Magic Protection", 300},
    {"Belars's Mail", 400},  {"Golden Armour", 600},   {"Armour Of Lore", 1000},
}};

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

inline const ItemRow* weaponRow(std::int32_t number) {
    return number >= 1 && number <= 15 ? &weaponTable[static_cast<std::size_t>(number - 1)] : nullptr;
}
inline const ItemRow* armourRow(std::int32_t number) {
    return number >= 1 && number <= 15 ? &armourTable[static_cast<std::size_t>(number - 1)] : nullptr;
}
// The level's index into the per-level tables, or -1 outside 1..12.
inline int levelSlot(std::int32_t level) { return level >= 1 && level <= 12 ? level - 1 : -1; }

}  // namespace qiv
