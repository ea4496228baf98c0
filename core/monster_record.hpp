// The 239-byte record of LENEMY.DAT, VARN's forest monsters.
#pragma once

#include "core/record_bytes.hpp"

namespace qiv {

inline constexpr const char* kMonsterFile = "LENEMY.DAT";

// The one list behind both the accessors and kMonsterFields, so the two cannot drift apart. A
// string takes its capacity plus a length byte: monsterName fills bytes 0 to 60, hence
// monsterStrength at 61.
#define QIV_MONSTER_FIELDS(STR, I32)                           \
    STR(monsterName, setMonsterName, 0, 60)                    \
    I32(monsterStrength, setMonsterStrength, 61)               \
    I32(monsterGold, setMonsterGold, 65)                       \
    STR(monsterWeapon, setMonsterWeapon, 69, 60)               \
    I32(monsterExperience, setMonsterExperience, 130)          \
    I32(monsterHitPoints, setMonsterHitPoints, 134)            \
    STR(monsterText, setMonsterText, 138, 100)

class MonsterRecord : public RecordBytes<239> {
public:
// The getter returns a copy that outlives the record; the setter cuts a longer text to the
// capacity.
#define QIV_STR(get, set, off, cap)                                      \
    std::string get() const { return getString(off, cap); }              \
    void set(std::string_view v) { setString(off, cap, v); }
#define QIV_I32(get, set, off)                                           \
    std::int32_t get() const { return getI32(off); }                     \
    void set(std::int32_t v) { setI32(off, v); }
    QIV_MONSTER_FIELDS(QIV_STR, QIV_I32)
#undef QIV_STR
#undef QIV_I32
};

// Expands the same list again, now into rows; #get turns the accessor's name into the row's name.
inline constexpr auto kMonsterFields = std::array{
#define QIV_STR(get, set, off, cap) FieldInfo{#get, FieldType::CountedString, off, (cap) + 1},
#define QIV_I32(get, set, off) FieldInfo{#get, FieldType::Int32, off, 4},
    QIV_MONSTER_FIELDS(QIV_STR, QIV_I32)
#undef QIV_STR
#undef QIV_I32
};
// The last row closes the sum: monsterText at 138 takes 101 bytes, which makes 239.
static_assert(fieldsTile<239>(kMonsterFields), "monster record fields must tile its 239 bytes");

}  // namespace qiv
