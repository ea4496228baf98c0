// The 236-byte record of PLAYER.DAT, VARN's roster, with its 55 named fields.
#pragma once

#include "core/record_bytes.hpp"

namespace qiv {

// The most records VARN's 16-bit record links (spouse, lover, the sender in
// a mail code) can address: a longer roster is refused before any work.
inline constexpr std::int32_t kRosterAddressable = 32767;

// One row per field: kind, accessor name, setter name, offset, capacity or size.
// Offsets are checked at compile time against the record size.
#define QIV_PLAYER_FIELDS(STR, I8, U8, I16, I32, RES)                 \
    STR(name, setName, 0, 20)                                         \
    STR(realName, setRealName, 21, 50)                                \
    I16(hitPoints, setHitPoints, 72)                                  \
    RES(reserved74, 74, 4)                                            \
    I16(maxHitPoints, setMaxHitPoints, 78)                            \
    I16(weaponNumber, setWeaponNumber, 80)                            \
    STR(weaponName, setWeaponName, 82, 20)                            \
    I16(hostWord103, setHostWord103, 103)                             \
    I16(hostWord105, setHostWord105, 105)                             \
    I16(hostWord107, setHostWord107, 107)                             \
    I32(gold, setGold, 109)                                           \
    I32(bank, setBank, 113)                                           \
    I16(defence, setDefence, 117)                                     \
    I16(strength, setStrength, 119)                                   \
    I16(charm, setCharm, 121)                                         \
    I16(hostWord123, setHostWord123, 123)                             \
    I16(hostWord125, setHostWord125, 125)                             \
    I16(level, setLevel, 127)                                         \
    I16(hostWord129, setHostWord129, 129)                             \
    STR(armourName, setArmourName, 131, 20)                           \
    I16(armourNumber, setArmourNumber, 152)                           \
    U8(deadFlag, setDeadFlag, 154)                                    \
    U8(innFlag, setInnFlag, 155)                                      \
    I16(gems, setGems, 156)                                           \
    I32(experience, setExperience, 158)                               \
    U8(sex, setSex, 162)                                              \
    U8(hostByte163, setHostByte163, 163)                              \
    I16(hostWord164, setHostWord164, 164)                             \
    I16(laidCount, setLaidCount, 166)                                 \
    I16(hostWord168, setHostWord168, 168)                             \
    U8(hostByte170, setHostByte170, 170)                              \
    I16(hostWord171, setHostWord171, 171)                             \
    STR(timeText, setTimeText, 173, 5)                                \
    U8(skillClass, setSkillClass, 179)                                \
    I16(hasHorse, setHasHorse, 180)                                   \
    STR(extraName, setExtraName, 182, 25)                             \
    I16(lover, setLover, 208)                                         \
    I16(hostWord210, setHostWord210, 210)                             \
    I16(timesWon, setTimesWon, 212)                                   \
    I8(deathKnightPoints, setDeathKnightPoints, 214)                  \
    I8(mysticalPoints, setMysticalPoints, 215)                        \
    I8(thiefPoints, setThiefPoints, 216)                              \
    I8(deathKnightUses, setDeathKnightUses, 217)                      \
    I8(mysticalUses, setMysticalUses, 218)                            \
    I8(thiefUses, setThiefUses, 219)                                  \
    U8(hostByte220, setHostByte220, 220)                              \
    I16(spouse, setSpouse, 221)                                       \
    I32(hostLong223, setHostLong223, 223)                             \
    I16(playerKills, setPlayerKills, 227)                             \
    I16(hostWord229, setHostWord229, 229)                             \
    U8(hostByte231, setHostByte231, 231)                              \
    U8(flirtMark, setFlirtMark, 232)                                  \
    U8(hostByte233, setHostByte233, 233)                              \
    U8(hostByte234, setHostByte234, 234)                              \
    U8(hostByte235, setHostByte235, 235)

// Test a flag against these two values rather than for non-zero; the accessors hand out whatever
// byte the record holds.
inline constexpr std::uint8_t kYes = 5;  // flag bytes: 5 yes, 0 no
inline constexpr std::uint8_t kNo = 0;
// The value of the sex byte, the same number as kYes.
inline constexpr std::uint8_t kFemale = 5;
// Lies outside the 0-based record indices, and PlayerRoster::seek refuses it, so test a link
// against it before following it. A fresh PlayerRecord is all zero bytes, so its spouse and lover
// name record 0 until they are set to this value.
inline constexpr std::int16_t kNobody = -1;

// Holds the record as raw bytes and decodes a field at each call. PlayerRoster copies file bytes
// straight in through bytes(), with no check of the values, so a field may hold anything its type
// allows.
class PlayerRecord : public RecordBytes<236> {
public:
// Three ways to read a string: get() copies it, getView() points into this record, and getIn()
// points into raw record bytes held elsewhere, which lets PlayerRoster::realNameAt read a name
// without loading the record. A view must not outlive those bytes or be kept across a change to
// them. The setter cuts to the capacity without notice: 25 characters given to setName leave the
// first 20.
#define QIV_STR(get, set, off, cap)                                      \
    std::string get() const { return getString(off, cap); }              \
    std::string_view get##View() const { return viewString(off, cap); }  \
    static std::string_view get##In(const std::uint8_t* record) {        \
        return viewString(record, off, cap);                             \
    }                                                                    \
    void set(std::string_view v) { setString(off, cap, v); }
// The setter takes a wide integer and keeps its low 8 bits, so the caller must check the range:
// 200 reads back as -56.
#define QIV_I8(get, set, off)                                            \
    std::int8_t get() const { return getI8(off); }                       \
    void set(std::int32_t v) { setI8(off, static_cast<std::int8_t>(v)); }
// Keeps the low 8 bits as well: 256 is stored as 0, which a flag byte reads as no.
#define QIV_U8(get, set, off)                                            \
    std::uint8_t get() const { return getU8(off); }                      \
    void set(std::uint32_t v) { setU8(off, static_cast<std::uint8_t>(v)); }
// Goes through wrap16, so a sum that leaves the 16-bit range wraps and does not stick at the
// limit: 32767 + 1 is stored as 32768 and reads back as -32768.
#define QIV_I16(get, set, off)                                           \
    std::int16_t get() const { return getI16(off); }                     \
    void set(std::int32_t v) { setI16(off, wrap16(v)); }
// Stores the value as it is. A sum has already been formed in 32 bits when it gets here, so
// wrapping has to happen before the call, as add32 and sub32 do it.
#define QIV_I32(get, set, off)                                           \
    std::int32_t get() const { return getI32(off); }                     \
    void set(std::int32_t v) { setI32(off, v); }
// Expands to nothing: reserved bytes get no accessor, yet they travel with the record and are
// written back as they were read.
#define QIV_RES(get, off, size)
    // The arguments must stand in the order of the list's parameters: STR, I8, U8, I16, I32, RES.
    QIV_PLAYER_FIELDS(QIV_STR, QIV_I8, QIV_U8, QIV_I16, QIV_I32, QIV_RES)
#undef QIV_STR
#undef QIV_I8
#undef QIV_U8
#undef QIV_I16
#undef QIV_I32
#undef QIV_RES
};

// The same list as a table of name, type, offset and size. The extra byte of a string is its
// length byte: name takes 0 + 21 = 21, where realName starts, and realName takes 21 + 51 = 72,
// where hitPoints starts. Reserved bytes need a row here too, or the tiling check would find a gap
// at 74.
inline constexpr auto kPlayerFields = std::array{
#define QIV_STR(get, set, off, cap) FieldInfo{#get, FieldType::CountedString, off, (cap) + 1},
#define QIV_I8(get, set, off) FieldInfo{#get, FieldType::Int8, off, 1},
#define QIV_U8(get, set, off) FieldInfo{#get, FieldType::UInt8, off, 1},
#define QIV_I16(get, set, off) FieldInfo{#get, FieldType::Int16, off, 2},
#define QIV_I32(get, set, off) FieldInfo{#get, FieldType::Int32, off, 4},
#define QIV_RES(get, off, size) FieldInfo{#get, FieldType::Reserved, off, size},
    QIV_PLAYER_FIELDS(QIV_STR, QIV_I8, QIV_U8, QIV_I16, QIV_I32, QIV_RES)
#undef QIV_STR
#undef QIV_I8
#undef QIV_U8
#undef QIV_I16
#undef QIV_I32
#undef QIV_RES
};
// Catches what the tiling check cannot: two neighbouring rows merged into one of the same total
// size would still tile the record.
static_assert(kPlayerFields.size() == 55, "every field of the roster record has its row");
// Each offset must equal the end of the row before it, so a gap, an overlap or a row out of order
// stops the build. The last row, at 235 with one byte, ends at 236.
static_assert(fieldsTile<236>(kPlayerFields), "roster record fields must tile its 236 bytes");

// Record kinds, by realName alone (exact, case-sensitive).
inline bool isNpc(std::string_view realName) { return realName.starts_with("NPC"); }
// False for a King NPC, whose realName begins with "KINGNPC"; code that means both kinds has to
// ask isKingNpc as well.
inline bool isNpc(const PlayerRecord& r) { return isNpc(r.realNameView()); }
inline bool isKingNpc(const PlayerRecord& r) { return r.realNameView().starts_with("KINGNPC"); }
// The whole realName must be the one letter, so "Xavier" is a live record. An empty realName is
// not a deleted slot either, which matters for the zero-filled records that a write past the end
// of the roster leaves in the gap.
inline bool isDeletedSlot(const PlayerRecord& r) {
    const std::string_view n = r.realNameView();
    return n == "X" || n == "x";
}

}  // namespace qiv
