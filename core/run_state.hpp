// The state of one program run: the open roster, the two record buffers,
// the generator, the switches and the run mode, the NPC count, the victim
// lists and the monster buffer. One plain struct, passed by reference.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"
#include "core/rng.hpp"
#include "core/roster.hpp"
#include "core/tables/switches.hpp"
#include "core/text_formats.hpp"
#include "core/texts.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/console.hpp"
#include "platform/store/files.hpp"

namespace qiv {

// The first command-line parameter, compared as a whole.
enum class RunMode {
    Normal,
    RebuildAndCreate,  // "*"
    DeleteAll,         // "/"
    Cleanup,           // "!"
};
RunMode parseRunMode(std::string_view parameter);

// What a night did, counted where it happens, for the night log.
struct NightCounters {
    int npcsCreated = 0;
    int npcsDeleted = 0;
    int mailboxesServed = 0;  // NPC mailboxes read and consumed
    int lettersWritten = 0;   // mail the NPCs' deeds write to players
    int repliesWritten = 0;   // answers to the mail the NPCs were sent
    int marriages = 0;
    int deaths = 0;
    int newsEntries = 0;
};

// How a night that did not fail ended.
enum class NightEnd {
    Done,
    NoRoster,             // no PLAYER.DAT (exit code 1)
    DayCounterUnchanged,  // VARN's day counter has not moved (exit code 0)
    AlreadyRunToday,      // the calendar date of QIVTIME.DAT (exit code 2)
};

// Ten names of players killed this run by one kind of deed.
using VictimList = std::array<std::string, 10>;

struct RunState {
    RunState(GameDir& dir, Console& console, Clock clock, Texts texts)
        : dir(dir), console(console), clock(clock), texts(std::move(texts)) {}

    GameDir& dir;
    Console& console;
    Clock clock;
    Texts texts;
    AppendingWriters appending{dir};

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

    // The records VARN's two special marriage files name (groom's, bride's),
    // once read.
    std::array<std::optional<std::int16_t>, 2> specialMarriages;

    NightCounters counted;
    NightEnd end = NightEnd::Done;
};

}  // namespace qiv
