#include "platform/store/commit.hpp"

#include <algorithm>

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {

template <typename... F>
struct Overload : F... {
    using F::operator()...;
};

using How = JournalFile::How;

std::int64_t sizeOf(std::string_view s) { return static_cast<std::int64_t>(s.size()); }

// The checksum of a patched file's bytes below both ends with every range
// left out, so that it covers what the commit leaves as it is. Read from the
// disk a piece at a time: a large file appended to is never held whole.
std::uint64_t untouchedSumOnDisk(const JournalFile& f, CommitDisk& disk) {
    constexpr std::int64_t kPiece = 1 << 20;  // a multiple of the checksum's 32-byte step
    const std::int64_t end = std::min(f.oldSize, f.newSize);
    ChecksumStream sum;
    // Not filled before it is read into: every piece is all read bytes.
    const std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(std::min(kPiece, std::max<std::int64_t>(end, 1)))]);
    for (std::int64_t at = 0; at < end; at += kPiece) {
        const std::span<char> piece(buffer.get(), static_cast<std::size_t>(std::min(kPiece, end - at)));
        const std::size_t got = disk.readInto(f.name, at, piece).value_or(0);
        std::fill(piece.begin() + static_cast<std::ptrdiff_t>(got), piece.end(), '\0');  // a file cut short since
        for (const JournalRange& r : f.ranges) {
            const std::int64_t from = std::max(at, r.offset);
            const std::int64_t to = std::min(at + static_cast<std::int64_t>(piece.size()), r.offset + sizeOf(r.before));
            if (from < to) std::fill_n(piece.begin() + (from - at), to - from, '\0');
        }
        sum.add(std::string_view(piece.data(), piece.size()));
    }
    return sum.finish();
}

// Step 1 for one action: what the journal holds of its file as the commit
// finds it.
JournalFile journaled(const CommitAction& a, CommitDisk& disk) {
    JournalFile f;
    f.name = a.name;
    f.existed = a.existed;
    f.oldSize = a.oldSize;
    if (a.existed && !std::holds_alternative<Patch>(a.change))
        f.inode = disk.identify(a.name).value_or(CommitDisk::Identity{}).inode;
    std::visit(Overload{[&](const Replace& r) {
                            f.how = How::Replace;
                            f.newSize = sizeOf(r.data);
                            f.newSum = contentChecksum(r.data);
                        },
                        [&](const Delete&) { f.how = How::Delete; },
                        [&](const Patch& p) {
                            f.how = How::Patch;
                            f.newSize = p.finalSize;
                            for (const Range& r : p.ranges) f.ranges.push_back({r.offset, r.before, contentChecksum(r.bytes)});
                            // Its identity as the sums below read it, a piece at a time.
                            CommitDisk::Identity seen;
                            disk.read(a.name, 0, 0, &seen);
                            f.inode = seen.inode;
                            if (f.newSize < f.oldSize)
                                f.cut = disk.read(a.name, f.newSize, f.oldSize - f.newSize).value_or(std::string());
                            f.newSum = contentChecksum(p.appended);
                            f.untouchedSum = untouchedSumOnDisk(f, disk);
                        }},
               a.change);
    return f;
}

// Step 2 for one action: the new content and the old copy beside the file.
void setAside(const CommitAction& a, CommitDisk& disk) {
    if (const auto* r = std::get_if<Replace>(&a.change)) {
        const std::string scratch = scratchName(a.name);
        const int file = disk.create(scratch, a.existed ? a.name : std::string());
        disk.write(file, 0, r->data, scratch);
        disk.close(file, scratch);
    }
    if (std::holds_alternative<Patch>(a.change) || !a.existed) return;
    const std::string old = oldCopyName(a.name);
    if (disk.link(a.name, old)) return;
    const int file = disk.create(old, a.name);
    disk.write(file, 0, disk.read(a.name).value_or(std::string()), old);
    disk.close(file, old);
}

// Step 3 for one action.
void change(const CommitAction& a, CommitDisk& disk) {
    std::visit(Overload{[&](const Replace&) { disk.rename(scratchName(a.name), a.name); },
                        [&](const Delete&) { disk.remove(a.name); },
                        [&](const Patch& p) {
                            const int file = disk.openExisting(a.name);
                            for (const Range& r : p.ranges) disk.write(file, r.offset, r.bytes, a.name);
                            if (!p.appended.empty()) disk.write(file, a.oldSize, p.appended, a.name);
                            if (p.finalSize < a.oldSize) disk.truncate(file, p.finalSize, a.name);
                            disk.close(file, a.name);
                        }},
               a.change);
}

// The scratch names a journal's file may have left.
void removeScratch(const JournalFile& f, CommitDisk& disk) {
    if (f.how == How::Replace) disk.remove(scratchName(f.name));
    if (f.how != How::Patch && f.existed) disk.remove(oldCopyName(f.name));
}

// Deletes the scratch files of a journal, then (once that is durable) the
// journal itself.
void dropJournal(const Journal& journal, CommitDisk& disk) {
    for (const JournalFile& f : journal.files) removeScratch(f, disk);
    disk.syncAll();
    disk.remove(kJournalFile);
    disk.syncAll();
}

// Deletes the scratch files of a commit that went through, then its journal.
void tidy(const Journal& journal, CommitDisk& disk) {
    bool any = false;
    for (const JournalFile& f : journal.files) {
        if (f.how == How::Patch || !f.existed) continue;
        disk.remove(oldCopyName(f.name));
        any = true;
    }
    if (any) disk.syncAll();
    disk.remove(kDoneJournalFile);
}

// Where a journal's file stands: as the commit found it, changed by the
// commit (wholly or partly), or changed since by somebody else.
enum class State { AsFound, Changed, ChangedSince };

State patchState(const JournalFile& f, CommitDisk& disk, const CommitDisk::Identity& id) {
    if (id.inode != f.inode || (id.size != f.oldSize && id.size != f.newSize)) return State::ChangedSince;
    bool changed = id.size != f.oldSize;
    for (const JournalRange& r : f.ranges) {
        const std::optional<std::string> now = disk.read(f.name, r.offset, sizeOf(r.before));
        if (!now) return State::ChangedSince;
        if (*now == r.before) continue;
        if (contentChecksum(*now) != r.afterSum) return State::ChangedSince;
        changed = true;
    }
    // Past both ends: the cut bytes the journal holds, or the added tail.
    const std::int64_t below = std::min(f.oldSize, f.newSize);
    const std::optional<std::string> past = disk.read(f.name, below, id.size - below);
    if (!past || sizeOf(*past) != id.size - below) return State::ChangedSince;
    if (id.size == f.oldSize ? *past != f.cut : contentChecksum(*past) != f.newSum) return State::ChangedSince;
    if (untouchedSumOnDisk(f, disk) != f.untouchedSum) return State::ChangedSince;
    return changed ? State::Changed : State::AsFound;
}

State stateOf(const JournalFile& f, CommitDisk& disk) {
    const std::optional<CommitDisk::Identity> id = disk.identify(f.name);
    const bool asFound = f.existed ? id && id->inode == f.inode : !id;
    // Changed by the commit only where the old copy is there to put back.
    const bool canPutBack = !f.existed || disk.identify(oldCopyName(f.name)).has_value();
    switch (f.how) {
    case How::Patch: return id ? patchState(f, disk, *id) : State::ChangedSince;
    case How::Replace: {
        if (asFound) return State::AsFound;
        if (!id || id->size != f.newSize || !canPutBack) return State::ChangedSince;
        const std::optional<std::string> bytes = disk.read(f.name, 0, f.newSize);
        return bytes && contentChecksum(*bytes) == f.newSum ? State::Changed : State::ChangedSince;
    }
    case How::Delete:
        if (asFound) return State::AsFound;
        return !id && canPutBack ? State::Changed : State::ChangedSince;
    }
    return State::ChangedSince;
}

// Puts one file of the journal back as the commit found it.
void rollBack(const JournalFile& f, CommitDisk& disk) {
    if (f.how == How::Patch) {
        const int file = disk.openExisting(f.name);
        for (const JournalRange& r : f.ranges) disk.write(file, r.offset, r.before, f.name);
        if (!f.cut.empty()) disk.write(file, f.newSize, f.cut, f.name);
        disk.truncate(file, f.oldSize, f.name);
        disk.close(file, f.name);
    } else if (f.existed) {
        disk.rename(oldCopyName(f.name), f.name);
    } else {
        disk.remove(f.name);
    }
}

// Rolls back every file of `journal` that the commit changed, leaving those
// changed since when `keepChangedSince` (else they stop it, untouched),
// then deletes the scratch files and the journal.
void rollBackJournal(const Journal& journal, CommitDisk& disk, bool keepChangedSince) {
    std::vector<State> states;
    ChangedSince since;
    for (const JournalFile& f : journal.files) {
        states.push_back(stateOf(f, disk));
        if (states.back() == State::ChangedSince) since.names.push_back(f.name);
    }
    if (!since.names.empty() && !keepChangedSince) throw since;
    bool wrote = false;
    for (std::size_t k = 0; k < journal.files.size(); ++k) {
        if (states[k] != State::Changed) continue;
        rollBack(journal.files[k], disk);
        wrote = true;
    }
    if (wrote) disk.syncAll();
    dropJournal(journal, disk);
}

// Best effort after a failure: the first failure is the one reported.
template <typename Step>
bool quietly(Step step) {
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void executeCommit(const CommitPlan& plan, CommitDisk& disk) {
    if (plan.empty()) return;
    Journal journal;
    for (const CommitAction& a : plan.actions) journal.files.push_back(journaled(a, disk));
    // 1. Only a journal of this commit's own is ever deleted by it.
    const int file = disk.create(kJournalFile);
    try {
        disk.write(file, 0, encodeJournal(journal), kJournalFile);
        disk.close(file, kJournalFile);
        disk.syncAll();
    } catch (...) {
        quietly([&] { disk.remove(kJournalFile); });
        throw;
    }
    bool renamed = false;
    try {
        // 2.
        bool aside = false;
        for (const CommitAction& a : plan.actions) {
            if (std::holds_alternative<Patch>(a.change)) continue;
            setAside(a, disk);
            aside = true;
        }
        if (aside) disk.syncAll();
        // 3.
        for (const CommitAction& a : plan.actions) change(a, disk);
        disk.syncAll();
        // 4.
        disk.rename(kJournalFile, kDoneJournalFile);
        renamed = true;
        disk.syncAll();
    } catch (const IoError& failure) {
        if (!quietly([&] {
                if (renamed) disk.rename(kDoneJournalFile, kJournalFile);
                rollBackJournal(journal, disk, false);
            }))
            throw CommitLeftPending{failure.code(), failure.report()};
        throw;
    }
    // What is left is litter, named by QIVVARN.DON until it is gone.
    quietly([&] { tidy(journal, disk); });
}

void applyDirectly(const CommitPlan& plan, CommitDisk& disk) {
    for (const CommitAction& a : plan.actions) {
        if (std::holds_alternative<Replace>(a.change)) {
            disk.remove(scratchName(a.name));
            setAside({a.name, a.change}, disk);
        }
        change(a, disk);
    }
}

namespace {

std::optional<Journal> readJournal(CommitDisk& disk, const char* name, bool trusting = false) {
    try {
        const std::optional<CommitDisk::Identity> id = disk.identify(name);
        if (!id) return std::nullopt;
        if (id->size > kMostFileBytes) throw JournalRefused{std::string(name) + " is larger than any journal"};
        const std::optional<std::string> bytes = disk.read(name);
        if (!bytes) return std::nullopt;
        // Cut short: written before the flush of step 1, so nothing else was.
        Journal journal = decodeJournal(*bytes).value_or(Journal{});
        // A size past what a run may hold is one the game's file has: a
        // news file of gigabytes is appended to as any other.
        for (const JournalFile& f : journal.files) {
            if (std::max(f.oldSize, f.newSize) <= kMostFileBytes) continue;
            const std::optional<CommitDisk::Identity> file = disk.identify(f.name);
            if (!file || std::min(f.oldSize, f.newSize) > file->size)
                throw JournalRefused{"it gives " + f.name + " a size past what a run may hold"};
        }
        return journal;
    } catch (const JournalRefused&) {
        // Dropped, its names untrusted: only the journal itself goes.
        if (trusting) return Journal{};
        throw;
    }
}

}  // namespace

Recovery recoverInterruptedCommit(CommitDisk& disk, Pending how) {
    Recovery done = Recovery::None;
    const bool discard = how == Pending::Discard;
    if (const std::optional<Journal> through = readJournal(disk, kDoneJournalFile, discard)) {
        tidy(*through, disk);
        done = Recovery::Tidied;
    }
    const std::optional<Journal> journal = readJournal(disk, kJournalFile, discard);
    if (!journal) return done;
    if (discard) {
        dropJournal(*journal, disk);
        return Recovery::Discarded;
    }
    rollBackJournal(*journal, disk, how == Pending::UndoUnchanged);
    return Recovery::Undone;
}

std::optional<std::vector<std::string>> pendingChangedSince(CommitDisk& disk) {
    const std::optional<Journal> journal = readJournal(disk, kJournalFile);
    if (!journal) return std::nullopt;
    std::vector<std::string> names;
    for (const JournalFile& f : journal->files)
        if (stateOf(f, disk) == State::ChangedSince) names.push_back(f.name);
    return names;
}

}  // namespace qiv
