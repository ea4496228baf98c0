// A dry run: what a commit would do, said in words, and the game as it would
// leave it, written into a directory of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/store/commit.hpp"
#include "platform/os/console.hpp"
#include "platform/store/game_dir.hpp"

namespace qiv {

// One line per file: "created MAIL14.DAT, 1204 bytes", "changed LOGNOW.TXT,
// 2310 bytes added", "changed PLAYER.DAT, 12 records changed",
// "deleted MAIL3.DAT".
std::vector<std::string> describeCommit(const CommitPlan& plan);

// Writes every game file of `dir` as `plan` leaves it into `into`, which
// must be empty or not yet exist (false when it holds anything).
bool writeGameInto(GameDir& dir, const CommitPlan& plan, const std::string& into);

// The game at `path` as the next start will leave it, to be read only:
// what a pending journal puts back is laid over the view. `note` then says
// so, or, when the journal cannot be settled (files changed since, a
// journal not to be trusted), why the game is seen as it stands.
std::unique_ptr<GameDir> lookAsTheNextStartLeavesIt(const std::string& path, std::string& note);

// The console line for what a start found of an interrupted commit (none
// when there was nothing).
void reportRecovery(Console& console, Recovery recovery, const std::vector<std::string>& kept = {},
                    const std::vector<std::string>& keptCopies = {});
// The end of a dry run: what the commit would have done, and, with `into`,
// the game as it would be left written there. Throws IntoNotEmpty when
// `into` holds anything.
struct IntoNotEmpty {};
// Whether `into` can take a dry run's copy, looked at before the run: a
// directory that holds something, or a file, cannot (the run is then not
// done for nothing); what else stops the copy is said when it is made.
bool intoIsEmptyOrNew(const std::string& into);
void reportDryRun(Console& console, GameDir& dir, const CommitPlan& plan, const std::string& into);

}  // namespace qiv
