// The weapon and armour tables of VARN's shops, and the gold the tax
// collector hands back for a confiscated item.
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

// Gold handed back for a confiscated item, by item number 1..15 (weapon or
// armour alike).
inline constexpr std::array<std::int32_t, 15> itemRefundTable{
    100, 500, 1500, 5000, 15000, 50000, 75000, 100000, 200000, 500000, 2000000, 5000000, 20000000, 50000000, 200000000,
};

inline const ItemRow* weaponRow(std::int32_t number) {
    return number >= 1 && number <= 15 ? &weaponTable[static_cast<std::size_t>(number - 1)] : nullptr;
}
inline const ItemRow* armourRow(std::int32_t number) {
    return number >= 1 && number <= 15 ? &armourTable[static_cast<std::size_t>(number - 1)] : nullptr;
}
}  // namespace qiv
