#include "platform/commit.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/io_error.hpp"

namespace qiv {

namespace {

using Kind = CommitAction::Kind;

void writeWhole(CommitDisk& disk, const std::string& name, std::string_view bytes) {
    const int file = disk.create(name);
    disk.write(file, 0, bytes, name);
    disk.close(file, name);
}

// Whether the commit keeps a copy of the file an action does away with on
// disk (NAME.QIVOLD) so a failure can put it back; a small file's old bytes
// are held in the plan instead.
bool keepsOldCopy(const CommitAction& a) { return a.kind != Kind::Patch && a.existed && !a.old.has_value(); }

bool hasStepTwo(const CommitAction& a) { return a.kind == Kind::Replace || a.appendedSize > 0; }
bool hasStepThree(const CommitAction& a) {
    switch (a.kind) {
    case Kind::Replace: return a.existed;  // a new file is made under its own name in step 2
    case Kind::Patch: return !a.ranges.empty() || a.finalSize < a.oldSize;
    case Kind::Delete: return true;
    }
    return true;
}

// Step 3 of one action of the journal; safe to repeat. `fresh`: the action
// has not been begun and the disk is as step 2 left it (the commit itself,
// which can still put everything back); otherwise (a journal finished at a
// start) each step looks whether it was done already, and no old copies
// are kept: a journal is only ever finished.
void carryOut(const CommitAction& a, CommitDisk& disk, bool fresh) {
    switch (a.kind) {
    case Kind::Replace:
        if (!fresh && !disk.exists(scratchName(a.name))) return;  // done already
        if (fresh && keepsOldCopy(a)) disk.link(a.name, oldCopyName(a.name));
        disk.rename(scratchName(a.name), a.name);
        return;
    case Kind::Patch: {
        const int file = disk.openExisting(a.name);
        for (const CommitAction::Range& r : a.ranges) disk.write(file, r.offset, r.bytes, a.name);
        if (a.finalSize < a.oldSize) disk.truncate(file, a.finalSize, a.name);
        disk.close(file, a.name);
        return;
    }
    case Kind::Delete:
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

// Putting back what a commit did, in two passes. The first puts back what
// step 3 changed and keeps what step 2 wrote (the bytes past the old ends,
// the new files, the new contents under their scratch names): should it
// stop half-way, these tell the next start that the commit is current, and
// it finishes it. The second takes away what step 2 wrote: should it stop
// half-way, the next start finds the commit not current and takes away the
// rest.
void undoChange(const CommitAction& a, CommitDisk& disk) {
    switch (a.kind) {
    case Kind::Replace:
        // Not renamed yet when its scratch file is there still.
        if (!a.existed || disk.exists(scratchName(a.name))) return;
        disk.rename(a.name, scratchName(a.name));
        if (a.old) {
            writeWhole(disk, a.name, *a.old);
        } else if (disk.exists(oldCopyName(a.name))) {
            disk.rename(oldCopyName(a.name), a.name);
        }
        return;
    case Kind::Patch: {
        const int file = disk.openExisting(a.name);
        for (const CommitAction::Range& r : a.ranges)
            if (!r.before.empty()) disk.write(file, r.offset, r.before, a.name);
        if (!a.cut.empty()) disk.write(file, a.finalSize, a.cut, a.name);
        disk.close(file, a.name);
        return;
    }
    case Kind::Delete:
        if (a.old) {
            if (!disk.exists(a.name)) writeNamed(disk, a.name, *a.old);
        } else if (disk.exists(oldCopyName(a.name))) {
            disk.rename(oldCopyName(a.name), a.name);
        }
        return;
    }
}

void undoAddition(const CommitAction& a, CommitDisk& disk) {
    switch (a.kind) {
    case Kind::Replace: disk.remove(a.existed ? scratchName(a.name) : a.name); return;
    case Kind::Patch: {
        const int file = disk.openExisting(a.name);
        disk.truncate(file, a.oldSize, a.name);
        disk.close(file, a.name);
        return;
    }
    case Kind::Delete: return;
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

// The patched files the commit holds open from step 2 to step 3.
class OpenFiles {
public:
    OpenFiles(CommitDisk& disk, const CommitPlan& plan) : disk_(disk), plan_(plan), files_(plan.actions.size(), -1) {}
    ~OpenFiles() { closeAll(); }
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;
    int& operator[](std::size_t k) { return files_[k]; }
    // Hands the file of action `k` over, to be closed by the taker.
    int take(std::size_t k) { return std::exchange(files_[k], -1); }
    // Closes the files still open, after a failure.
    void closeAll() {
        for (std::size_t k = 0; k < files_.size(); ++k)
            if (const int file = take(k); file >= 0) quietly([&] { disk_.close(file, plan_.actions[k].name); });
    }

private:
    CommitDisk& disk_;
    const CommitPlan& plan_;
    std::vector<int> files_;
};

}  // namespace

void CommitDisk::endFiles(const std::vector<FileEnding>& files) {
    // After a failure the rest are still closed; the first failure is the
    // one reported.
    std::optional<IoError> failure;
    for (const FileEnding& f : files) {
        try {
            if (f.cutTo >= 0 && !failure) truncate(f.file, f.cutTo, *f.name);
        } catch (const IoError& e) {
            failure = e;
        }
        try {
            close(f.file, *f.name);
        } catch (const IoError& e) {
            if (!failure) failure = e;
        }
    }
    if (failure) throw *failure;
}

void executeCommit(const CommitPlan& plan, CommitDisk& disk, const std::vector<std::string>& scratchOnDisk) {
    if (plan.empty()) return;
    const std::vector<CommitAction>& actions = plan.actions;
    // 1. The journal; once it is on disk, the game files may be touched.
    const std::string journal = encodeJournal(plan);
    // The journal's handle is held to the end: deleting a file still open
    // leaves the giving back of its blocks to the last close.
    struct Held {
        CommitDisk& disk;
        int file = -1;
        ~Held() {
            if (file >= 0) disk.release(file);
        }
    } journalFile{disk};
    try {
        journalFile.file = disk.create(kJournalFile);
        disk.write(journalFile.file, 0, journal, kJournalFile);
        disk.syncAll();
    } catch (...) {
        quietly([&] { disk.remove(kJournalFile); });
        throw;
    }
    // 2 and 3. A failure puts back what was done, so the run still saves
    // nothing; should that fail too, the journal stays and the next start
    // finishes or undoes the commit, as it finds the bytes of step 2.
    OpenFiles files(disk, plan);
    std::vector<char> written(actions.size(), 0);  // step 2 of the action made or grew a file
    std::size_t done = 0;
    bool changing = false, journalGone = false;
    try {
        bool any = false;
        for (std::size_t k = 0; k < actions.size(); ++k) {
            const CommitAction& a = actions[k];
            if (!hasStepTwo(a)) continue;
            any = true;
            if (a.kind == Kind::Patch) {
                files[k] = disk.openExisting(a.name);
                written[k] = 1;
                disk.write(files[k], a.oldSize, a.appended, a.name);
                continue;
            }
            // A new file under its name, a replacement under its scratch name.
            const std::string name = a.existed ? scratchName(a.name) : a.name;
            if (a.existed && std::find(scratchOnDisk.begin(), scratchOnDisk.end(), name) != scratchOnDisk.end())
                disk.remove(name);
            const int file = disk.create(name);
            written[k] = 1;
            disk.write(file, 0, a.data, name);
            disk.close(file, name);
        }
        if (any) disk.syncAll();
        changing = true;
        bool changed = false;
        for (; done < actions.size(); ++done) {
            const CommitAction& a = actions[done];
            if (!hasStepThree(a)) continue;
            changed = true;
            if (a.kind != Kind::Patch) {
                carryOut(a, disk, true);
                continue;
            }
            if (files[done] < 0) files[done] = disk.openExisting(a.name);
            for (const CommitAction::Range& r : a.ranges) disk.write(files[done], r.offset, r.bytes, a.name);
        }
        // The patched files are cut and closed together: a cut that gives
        // blocks back waits for the disk.
        std::vector<FileEnding> ends;
        for (std::size_t k = 0; k < actions.size(); ++k) {
            const CommitAction& a = actions[k];
            if (files[k] >= 0) ends.push_back({files.take(k), a.finalSize < a.oldSize ? a.finalSize : -1, &a.name});
        }
        disk.endFiles(ends);
        if (changed) disk.syncAll();
        // 4. Done: the journal goes first, then the old copies.
        journalGone = true;
        disk.remove(kJournalFile);
        disk.syncAll();
    } catch (const IoError& failure) {
        bool undone = false;
        quietly([&] {
            files.closeAll();
            // Putting back needs the journal on disk, as the commit did.
            if (journalGone) {
                disk.remove(kJournalFile);
                writeWhole(disk, kJournalFile, journal);
                disk.syncAll();
            }
            // What step 3 began when it was reached, made durable before
            // what step 2 wrote is taken away.
            const std::size_t begunThree = changing ? std::min(done + 1, actions.size()) : 0;
            for (std::size_t k = begunThree; k-- > 0;)
                if (hasStepThree(actions[k])) undoChange(actions[k], disk);
            if (begunThree > 0) disk.syncAll();
            for (std::size_t k = actions.size(); k-- > 0;)
                if (written[k] != 0) undoAddition(actions[k], disk);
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
        case Kind::Replace: {
            disk.remove(scratchName(a.name));
            const int file = disk.create(scratchName(a.name));
            disk.write(file, 0, a.data, a.name);
            disk.close(file, a.name);
            disk.rename(scratchName(a.name), a.name);
            break;
        }
        case Kind::Patch: {
            const int file = disk.openExisting(a.name);
            for (const CommitAction::Range& r : a.ranges) disk.write(file, r.offset, r.bytes, a.name);
            if (a.appendedSize > 0) disk.write(file, a.oldSize, a.appended, a.name);
            disk.truncate(file, a.finalSize, a.name);
            disk.close(file, a.name);
            break;
        }
        case Kind::Delete: disk.remove(a.name); break;
        }
    }
}

bool journalIsCurrent(const CommitPlan& journal, CommitDisk& disk) {
    for (const CommitAction& a : journal.actions) {
        if (a.kind == Kind::Replace) {
            // Under its scratch name, or renamed over its name already.
            std::optional<std::string> bytes = disk.read(scratchName(a.name));
            if (!bytes) bytes = disk.read(a.name);
            if (!bytes || static_cast<std::int64_t>(bytes->size()) != a.finalSize || contentChecksum(*bytes) != a.checksum)
                return false;
        } else if (a.kind == Kind::Patch && a.appendedSize > 0) {
            const std::optional<std::string> bytes = disk.read(a.name, a.oldSize, a.appendedSize);
            if (!bytes || static_cast<std::int64_t>(bytes->size()) != a.appendedSize || contentChecksum(*bytes) != a.checksum)
                return false;
        }
    }
    return true;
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
    const std::optional<std::string> journal = disk.read(kJournalFile);
    // No journal, or one cut short: the commit never became current and
    // touched no game file.
    const std::optional<CommitPlan> plan = journal ? decodeJournal(*journal) : std::nullopt;
    if (!plan) return undoUnfinished(disk);
    if (!journalIsCurrent(*plan, disk)) {
        // Step 2 was not through: the files go back to their old ends, and
        // the new ones go.
        for (const CommitAction& a : plan->actions) {
            if (a.kind == Kind::Replace && !a.existed) disk.remove(a.name);
            if (a.kind != Kind::Patch || a.appendedSize == 0) continue;
            const std::optional<std::string> past = disk.read(a.name, a.oldSize, 1);
            if (!past || past->empty()) continue;
            const int file = disk.openExisting(a.name);
            disk.truncate(file, a.oldSize, a.name);
            disk.close(file, a.name);
        }
        disk.syncAll();
        undoUnfinished(disk);
        return Recovery::Undone;
    }
    for (const CommitAction& a : plan->actions)
        if (hasStepThree(a)) carryOut(a, disk, false);
    disk.syncAll();
    for (const std::string& name : disk.list())
        if (name.ends_with(kScratchSuffix) || name.ends_with(kOldCopySuffix)) disk.remove(name);
    disk.remove(kJournalFile);
    disk.syncAll();
    return Recovery::Finished;
}

}  // namespace qiv
