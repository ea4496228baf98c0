#include "platform/commit.hpp"

#include <algorithm>

#include "platform/io_error.hpp"

namespace qiv {

namespace {

void writeWhole(CommitDisk& disk, const std::string& name, std::string_view bytes) {
    const int file = disk.create(name);
    disk.write(file, 0, bytes, name);
    disk.close(file, name);
}

// Whether the commit keeps a copy of the file an action does away with on
// disk (NAME.QIVOLD) so a failure can put it back; a small file's old bytes
// are held in the plan instead.
bool keepsOldCopy(const CommitAction& a) {
    return a.kind != CommitAction::Kind::Patch && a.existed && !a.old.has_value();
}

// Carries out one action of the journal; safe to repeat. `fresh`: the
// action has not been begun and the disk is as the plan found it (the
// commit itself, which can still put everything back); otherwise (a journal
// finished at a start) each step looks whether it was done already, and no
// old copies are kept: a journal is only ever finished.
void carryOut(const CommitAction& a, CommitDisk& disk, bool fresh) {
    switch (a.kind) {
    case CommitAction::Kind::Replace:
        if (!fresh && !disk.exists(scratchName(a.name))) return;  // done already
        if (fresh && keepsOldCopy(a)) disk.link(a.name, oldCopyName(a.name));
        disk.rename(scratchName(a.name), a.name);
        return;
    case CommitAction::Kind::Patch: {
        const int file = disk.openExisting(a.name);
        for (const CommitAction::Range& r : a.ranges) disk.write(file, r.offset, r.bytes, a.name);
        if (a.finalSize < a.oldSize) disk.truncate(file, a.finalSize, a.name);
        disk.close(file, a.name);
        return;
    }
    case CommitAction::Kind::Delete:
        if (fresh && keepsOldCopy(a)) disk.rename(a.name, oldCopyName(a.name));
        else disk.remove(a.name);
        return;
    }
}

void writeNamed(CommitDisk& disk, const std::string& name, std::string_view bytes) {
    disk.remove(scratchName(name));
    writeWhole(disk, scratchName(name), bytes);
    disk.rename(scratchName(name), name);
}

// Puts back what carryOut changed, from the old copies, the old bytes the
// plan holds and the bytes each range had before.
void undo(const CommitAction& a, CommitDisk& disk) {
    switch (a.kind) {
    case CommitAction::Kind::Replace:
        if (a.old) {
            writeNamed(disk, a.name, *a.old);
        } else if (disk.exists(oldCopyName(a.name))) {
            disk.rename(oldCopyName(a.name), a.name);
            // Renaming one link of a file over another does nothing at all.
            disk.remove(oldCopyName(a.name));
        } else if (!a.existed && !disk.exists(scratchName(a.name))) {
            disk.remove(a.name);
        }
        disk.remove(scratchName(a.name));
        return;
    case CommitAction::Kind::Patch: {
        const int file = disk.openExisting(a.name);
        for (const CommitAction::Range& r : a.ranges)
            if (!r.before.empty()) disk.write(file, r.offset, r.before, a.name);
        disk.truncate(file, a.oldSize, a.name);
        disk.close(file, a.name);
        return;
    }
    case CommitAction::Kind::Delete:
        if (a.old) {
            if (!disk.exists(a.name)) writeNamed(disk, a.name, *a.old);
        } else if (disk.exists(oldCopyName(a.name))) {
            disk.rename(oldCopyName(a.name), a.name);
        }
        return;
    }
}

void dropOldCopies(const CommitPlan& plan, CommitDisk& disk) {
    for (const CommitAction& a : plan.actions)
        if (keepsOldCopy(a)) disk.remove(oldCopyName(a.name));
}

// Best effort after a failure: the first failure is the one reported.
template <typename Step>
void quietly(Step step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace
void executeCommit(const CommitPlan& plan, CommitDisk& disk, const std::vector<std::string>& scratchOnDisk) {
    if (plan.empty()) return;
    const auto stale = [&](const std::string& name) {
        if (std::find(scratchOnDisk.begin(), scratchOnDisk.end(), name) != scratchOnDisk.end()) disk.remove(name);
    };
    // 1. The files replaced whole, under their scratch names, and the
    // journal; once they are on disk the night is current.
    try {
        for (const CommitAction& a : plan.actions)
            if (a.kind == CommitAction::Kind::Replace) {
                stale(scratchName(a.name));
                writeWhole(disk, scratchName(a.name), a.data);
            }
        writeWhole(disk, kJournalFile, encodeJournal(plan));
        disk.syncAll();
    } catch (...) {
        // Nothing of the game was touched: only the scratch files go.
        for (const CommitAction& a : plan.actions)
            if (a.kind == CommitAction::Kind::Replace) quietly([&] { disk.remove(scratchName(a.name)); });
        quietly([&] { disk.remove(kJournalFile); });
        throw;
    }
    // 2. The game files. A failure here puts back what was done, so the run
    // still saves nothing; should that fail too, the journal stays and the
    // next start finishes the commit.
    std::size_t done = 0;
    try {
        for (; done < plan.actions.size(); ++done) carryOut(plan.actions[done], disk, true);
        disk.syncAll();
        // 3. Done: the journal goes first, then the old copies.
        disk.remove(kJournalFile);
        disk.syncAll();
    } catch (const IoError& failure) {
        bool undone = false;
        quietly([&] {
            for (std::size_t k = std::min(done + 1, plan.actions.size()); k-- > 0;) undo(plan.actions[k], disk);
            for (const CommitAction& a : plan.actions)
                if (a.kind == CommitAction::Kind::Replace) disk.remove(scratchName(a.name));
            disk.syncAll();
            disk.remove(kJournalFile);
            disk.syncAll();
            dropOldCopies(plan, disk);
            undone = true;
        });
        if (!undone) throw CommitLeftPending{failure.code(), failure.report()};
        throw;
    }
    // What is left is litter, no part of the game: should deleting it fail,
    // the next start deletes it.
    quietly([&] { dropOldCopies(plan, disk); });
}

void applyDirectly(const CommitPlan& plan, CommitDisk& disk) {
    for (const CommitAction& a : plan.actions) {
        switch (a.kind) {
        case CommitAction::Kind::Replace: {
            disk.remove(scratchName(a.name));
            const int file = disk.create(scratchName(a.name));
            disk.write(file, 0, a.data, a.name);
            disk.close(file, a.name);
            disk.rename(scratchName(a.name), a.name);
            break;
        }
        case CommitAction::Kind::Patch: {
            const int file = disk.openExisting(a.name);
            for (const CommitAction::Range& r : a.ranges) disk.write(file, r.offset, r.bytes, a.name);
            disk.truncate(file, a.finalSize, a.name);
            disk.close(file, a.name);
            break;
        }
        case CommitAction::Kind::Delete: disk.remove(a.name); break;
        }
    }
}

namespace {

// Deletes what a commit that never became current left: a torn journal, the
// scratch files, old copies (litter of a commit that went through).
Recovery undoUnfinished(CommitDisk& disk) {
    bool found = false;
    for (const std::string& name : disk.list())
        if (name == kJournalFile || name.ends_with(kScratchSuffix) || name.ends_with(kOldCopySuffix))
            found = disk.remove(name) || found;
    if (!found) return Recovery::None;
    disk.syncAll();
    return Recovery::Undone;
}

}  // namespace

Recovery recoverInterruptedCommit(CommitDisk& disk) {
    if (std::optional<std::string> journal = disk.read(kJournalFile)) {
        const std::optional<CommitPlan> plan = decodeJournal(*journal);
        // A journal cut short was never on disk whole: its commit never
        // became current and touched no game file.
        if (!plan) return undoUnfinished(disk);
        for (const CommitAction& a : plan->actions) carryOut(a, disk, false);
        disk.syncAll();
        for (const std::string& name : disk.list())
            if (name.ends_with(kScratchSuffix) || name.ends_with(kOldCopySuffix)) disk.remove(name);
        disk.remove(kJournalFile);
        disk.syncAll();
        return Recovery::Finished;
    }
    return undoUnfinished(disk);
}

}  // namespace qiv
