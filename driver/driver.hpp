// The nightly run of QIVVARN: start-up and daily guard, mail intake,
// romance replies, census and behaviour schedule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/run_state.hpp"
#include "core/version.hpp"

namespace qiv {

// The whole run; returns the exit code. File failures throw IoError.
int runNightly(RunState& s);

// Start-up steps, callable one by one from tests.
void printTitle(RunState& s);
void loadRunConfig(RunState& s);
// Returns the exit code when the daily guard refuses the run (0 or 2).
std::optional<int> checkDailyGuard(RunState& s);
void backUpRoster(RunState& s);
void cleanUpDeletedMailboxes(RunState& s);

// "Done!" and the two credit lines; the caller then ends with exit code 0.
void printClosing(RunState& s);

// Mail intake: every NPC reads and consumes its mailbox.
void serveNpcMail(RunState& s);
// Reads record `index` into s.target while the NPC at `npcIndex` (s.actor)
// is served, and returns to the record after the NPC. The NPC's own record
// is s.actor, which is ahead of the roster while its mail codes are counted.
void readTarget(RunState& s, std::int32_t index, std::int32_t npcIndex);

// Answers the first romantic gesture among the `codes` of `line` (its first
// two characters still in place), if it holds one.
void answerRomance(RunState& s, std::string_view line, const CodesInLine& codes, int roll, std::int32_t npcIndex);

// Censuses, roster maintenance, the behaviour schedule and the closing text.
// Returns the exit code (0).
int runCensusAndSchedule(RunState& s);
// Counts the records whose realName begins with "NPC".
void takeCensus(RunState& s);

}  // namespace qiv
