// The state of one program run: the open roster, the two record buffers,
// the generator, the switches and the run mode, the NPC count, the victim
// lists and the monster buffer. One plain struct, passed by reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"
#include "core/rng.hpp"
#include "core/roster.hpp"
#include "core/texts.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qiv {

// The 14 switches of QIVVARN.CFG, in file order; all on when the file is missing.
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

    static RunConfig fromBytes(const std::uint8_t (&bytes)[14]);
};

// The first command-line parameter, compared as a whole.
enum class RunMode {
    Normal,
    RebuildAndCreate,  // "*"
    DeleteAll,         // "/"
    Cleanup,           // "!"
};
RunMode parseRunMode(std::string_view parameter);

// Ten names of players killed this run by one kind of deed.
using VictimList = std::array<std::string, 10>;

struct RunState {
    RunState(GameDir& dir, Console& console, Clock clock, Texts texts)
        : dir(dir), console(console), clock(clock), texts(std::move(texts)) {}

    GameDir& dir;
    Console& console;
    Clock clock;
    Texts texts;

    Rng rng;
    RunConfig config;
    RunMode mode = RunMode::Normal;

    PlayerRoster roster;
    PlayerRecord actor;   // the record in hand, or the acting NPC
    PlayerRecord target;  // the other party
    std::int32_t actorIndex = 0;
    std::int32_t targetIndex = 0;
    int attempt = 0;  // 1..10 inside a behaviour's attempts

    std::uint8_t npcCount = 0;
    VictimList trickVictims;
    VictimList spellVictims;
    VictimList slainVictims;
    MonsterRecord monster;
};

}  // namespace qiv
