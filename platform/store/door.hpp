// The one way into the game for a program that changes it (qivvarn's night,
// qivcol, qivvarn --config set): the lock, what an interrupted run left,
// the staged view, the work and the commit, in that order. No other code
// writes a game file (tests/layers keeps it so).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/store/game_dir.hpp"

namespace qiv {

struct DoorOptions {
    // What is done about a pending journal.
    Pending pending = Pending::Undo;
    // The work's changes are only seen, never saved; a pending journal is
    // laid over the view as the next start will settle it.
    bool dryRun = false;
};

// What the door found on the way in.
struct DoorEntry {
    Recovery recovery = Recovery::None;
    // Put back but for these, changed since and kept as they stand.
    std::vector<std::string> kept;
    // The copies of what some of those held before that run, kept beside
    // them (keptCopyName).
    std::vector<std::string> keptCopies;
    bool pendingSeen = false;  // a dry run sees a pending journal settled
    // The effective user owns neither the directory nor PLAYER.DAT and is
    // not root: what the run creates will not be the BBS's.
    bool notOwner = false;
};

// Another run holds the lock.
struct GameInUse {};

// Takes the lock of the game at `path` (GameInUse when held), settles a
// pending journal (JournalRefused, ChangedSince: nothing touched), runs
// `work` over the staged view and commits what it staged unless a dry run.
// Returns what `work` returns; its exceptions go through, nothing saved.
int throughTheDoor(const std::string& path, const DoorOptions& options,
                   const std::function<int(GameDir&, const DoorEntry&)>& work);

}  // namespace qiv
