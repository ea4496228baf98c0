// The switches of QIVVARN.CFG: one row each, in file order. Reading the
// file, `qivvarn --config`, `qivvarn --help` and the README's list all come
// from this table; a new switch is one row here, its member in RunConfig and
// the routine it gates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qiv {

inline constexpr const char* kConfigFile = "QIVVARN.CFG";

// The switches in force for a run; all on when QIVVARN.CFG is missing.
struct RunConfig {
    bool taxes = true;
    bool divineVisitation = true;
    bool horseEvent = true;
    bool flirting = true;
    bool innComments = true;
    bool challenges = true;
    bool dirtyTricks = true;
    bool magicTricks = true;
    bool thieving = true;
    bool bankRobbery = true;
    bool innAttacks = true;
    bool forestEncounters = true;
    bool monsterReplacement = true;
    bool useHostDayCounter = true;

    // One byte per switch from the file's start, 0 off and anything else
    // on; a switch past the end of `bytes` stays on.
    static RunConfig fromBytes(std::span<const std::uint8_t> bytes);
};

struct SwitchRow {
    int position;  // 1-based byte position in QIVVARN.CFG
    std::string_view key;
    bool RunConfig::*member;
    std::string_view description;  // what happens when it is on
};

inline constexpr std::array<SwitchRow, 14> kSwitches{{
    {1, "taxes", &RunConfig::taxes, "the King's taxes are collected from the real players"},
    {2, "divine-visitation", &RunConfig::divineVisitation, "gods visit real players and raise their values"},
    {3, "horse-event", &RunConfig::horseEvent, "horses and fairies visit players sleeping outdoors"},
    {4, "flirting", &RunConfig::flirting, "NPCs court real players by mail"},
    {5, "inn-comments", &RunConfig::innComments, "NPCs talk in the inn and the tavern"},
    {6, "challenges", &RunConfig::challenges, "NPCs send challenge letters"},
    {7, "dirty-tricks", &RunConfig::dirtyTricks, "NPCs try to assassinate sleeping players"},
    {8, "magic-tricks", &RunConfig::magicTricks, "NPCs curse players with death, ugliness or weakness"},
    {9, "thieving", &RunConfig::thieving, "NPCs steal gold on hand"},
    {10, "bank-robbery", &RunConfig::bankRobbery, "an NPC may rob the bank of the players' deposits"},
    {11, "inn-attacks", &RunConfig::innAttacks, "NPCs attack real players in the inn"},
    {12, "forest-encounters", &RunConfig::forestEncounters, "NPCs spend days in the forest"},
    {13, "monster-replacement", &RunConfig::monsterReplacement, "an NPC stands in for a forest monster each day"},
    {14, "host-day-counter", &RunConfig::useHostDayCounter, "the daily check follows VARN's TIME.DAT"},
}};

// The night reads QIVVARN.CFG as one record of this many bytes, as the DOS
// program did: a shorter file ends the night with I/O error 100. A switch
// added after these is read from the byte after the record when the file
// has it and is on otherwise, so the files sysops have keep working.
inline constexpr std::size_t kSwitchRecordSize = 14;
static_assert(kSwitches.size() >= kSwitchRecordSize);

// The row of a key, or nullopt.
std::optional<SwitchRow> findSwitch(std::string_view key);

}  // namespace qiv
