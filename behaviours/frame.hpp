// The frame every NPC deed is built on: up to ten attempts, an acting NPC
// and a target drawn from the roster, conditions and rolls, then one console
// line, mail, record changes and a news entry.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/run_state.hpp"
#include "core/text_formats.hpp"

namespace qiv {

inline constexpr int kAttempts = 10;

// Runs `body` for attempt 1..10; a body that fails a condition just returns.
template <typename Body>
void runAttempts(RunState& s, Body&& body) {
    for (s.attempt = 1; s.attempt <= kAttempts; ++s.attempt) body();
}

// Fills the actor buffer with the k-th NPC, k = Random(npcCount) + 1.
void pickActor(RunState& s);
// Fills the target buffer with record Random(recordCount).
void pickTarget(RunState& s);

// The actor's spouse is the target.
inline bool isSpouseOf(const RunState& s) { return s.actor.spouse() == s.targetIndex; }
// The name stands in a slot of one of the lists (exact byte comparison).
bool killedThisRun(std::string_view name, std::initializer_list<const VictimList*> lists);
inline void emptyVictims(VictimList& list) { list.fill(std::string()); }
// Slot `attempt` of the list holds the victim.
inline void recordVictim(RunState& s, VictimList& list, const std::string& name) {
    list[static_cast<std::size_t>(s.attempt - 1)] = name;
}

// Random(100) + 1.
int rollPercent(RunState& s, std::string_view label = "roll");
void announce(RunState& s, std::string_view line);

// The mailbox of a record index, open for appending (created when absent).
TextWriter openMailbox(RunState& s, std::int32_t index);
void writeBack(RunState& s, const PlayerRecord& record, std::int32_t index);
// LOGNOW.TXT open for appending, for entries written piece by piece.
TextWriter openNews(RunState& s);
// One news entry: the lines as given (the caller ends with kNewsSeparator).
void appendNews(RunState& s, std::initializer_list<std::string_view> lines);

// A comment line of a say file (GOODSAY.DAT, BADSAY.DAT, NORMSAY.DAT), or
// the fallback when the file is missing.
std::string pickSayLine(RunState& s, const char* file, std::string_view fallback);
// Writes a comment line into the open news file: `N ends the line, `G is the
// acting NPC's name in "`0...`2", `E the other party's in "`5...`2" (either
// case); any other character stands as it is.
void writeSayLine(TextWriter& news, std::string_view line, std::string_view npcName, std::string_view otherName);

// The two rolls of a fight between the acting NPC and its target, each
// 1 + Random and summed in 16 bits, as the game adds its fields:
//   attacker = (Random(target defence) + 1) + (Random(actor strength) + 1)
//   defender = Random(target defence + target strength) + 1
// drawn in the order the deed gives.
std::int16_t attackerRoll(RunState& s, std::string_view label);
std::int16_t defenderRoll(RunState& s, std::string_view label);

// The target kills the acting NPC: gain = Random(actor experience div 10) + 1
// is drawn; the actor is dead, out of the inn and loses the gain (keeping at
// least 2); the target counts a kill; both are written back. Returns the gain.
std::int32_t slayActor(RunState& s, std::string_view label);

// The victim of a failed trick catches the NPC: the rest of the mail's line
// ("You managed to capture and kill " + him/her + `how`), the gain and its
// "`E" line, and slayActor.
void catchAndSlayActor(RunState& s, TextWriter& mail, std::string_view how, std::string_view label);

struct Pronouns {
    const char* subject;     // She / He
    const char* possessive;  // her / his
    const char* object;      // her / him
};
Pronouns pronounsOf(const PlayerRecord& r);

}  // namespace qiv
