#include "platform/store/commit.hpp"

#include <algorithm>
#include <utility>

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {

template <typename... F>
struct Overload : F... {
    using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;  // for compilers without aggregate deduction (clang 14)

using How = JournalFile::How;
using Identity = CommitDisk::Identity;

std::int64_t sizeOf(std::string_view s) { return static_cast<std::int64_t>(s.size()); }
std::string_view view(std::span<char> piece) { return {piece.data(), piece.size()}; }

// A file replaced or deleted: the commit keeps its old content aside.
bool keepsOldCopy(const CommitAction& a) { return a.existed && !std::holds_alternative<Patch>(a.change); }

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

// A file the commit opened, closed where it was opened: after a failure
// too, quietly.
class OpenFile {
public:
    OpenFile(CommitDisk& disk, int file, std::string name) : disk_(disk), file_(file), name_(std::move(name)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (file_ >= 0) quietly([&] { disk_.close(file_, name_); });
    }
    void write(std::int64_t offset, std::string_view bytes) { disk_.write(file_, offset, bytes, name_); }
    void truncate(std::int64_t size) { disk_.truncate(file_, size, name_); }
    void setModified(std::int64_t at) { disk_.setModified(file_, at, name_); }
    void close() { disk_.close(std::exchange(file_, -1), name_); }

private:
    CommitDisk& disk_;
    int file_;
    std::string name_;
};

// The part of a piece read at `at` that lies in [from, to).
std::span<char> part(std::span<char> piece, std::int64_t at, std::int64_t from, std::int64_t to) {
    const auto within = [&](std::int64_t v) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(v - at, 0, static_cast<std::int64_t>(piece.size())));
    };
    return piece.subspan(within(from), within(std::max(from, to)) - within(from));
}

// A patched file as it stands, read once from its first range or the
// untouched bytes summed, whichever comes first: its identity, the bytes of
// each range [from, to), the checksum of the bytes the commit leaves
// untouched from untouchedFrom, and that of what lies past the lower of the
// two ends, or (`keep`, the file as the commit finds it) those bytes.
using Bounds = std::vector<std::pair<std::int64_t, std::int64_t>>;
struct Scan {
    Identity id;
    std::uint64_t untouched = 0, past = 0;
    std::vector<std::string> rangeBytes;
    std::string pastBytes;
};
std::optional<Scan> scan(const JournalFile& f, const Bounds& bounds, CommitDisk& disk, bool keep) {
    const std::int64_t low = std::min(f.oldSize, f.newSize);
    ChecksumStream untouched, past;
    Scan s;
    s.rangeBytes.resize(bounds.size());
    const auto each = [&](std::int64_t at, std::span<char> piece) {
        for (std::size_t k = 0; k < bounds.size(); ++k)
            s.rangeBytes[k] += view(part(piece, at, bounds[k].first, bounds[k].second));
        const std::span<char> rest = part(piece, at, low, at + sizeOf(view(piece)));
        if (keep) s.pastBytes += view(rest);
        else past.add(view(rest));
        // Summed as untouched, the bytes of a range count as zeros.
        for (const auto& [from, to] : bounds)
            std::ranges::fill(part(piece, at, std::max(from, f.untouchedFrom), std::min(to, low)), '\0');
        untouched.add(view(part(piece, at, f.untouchedFrom, low)));
    };
    std::int64_t start = std::min(f.untouchedFrom, low);
    for (const auto& [from, to] : bounds) start = std::min(start, from);
    if (!disk.readPieces(f.name, start, -1, each, &s.id)) return std::nullopt;
    s.untouched = untouched.finish();
    if (keep) return s;
    s.past = past.finish();
    return s;
}

// The checksums of bytes written at `offset` over `old`, a piece of `unit`
// at a time: a piece written over with its own bytes needs none (0), as a
// rollback finds it old whatever reached the disk.
std::vector<std::uint64_t> pieceSums(std::int64_t offset, std::string_view bytes, std::string_view old, std::size_t unit) {
    std::vector<std::uint64_t> sums;
    std::size_t at = 0;
    sectorsOf(offset, bytes, [&](std::string_view piece) {
        sums.push_back(old.substr(std::min(at, old.size()), piece.size()) == piece ? 0 : sectorChecksum(piece));
        at += piece.size();
    }, unit);
    return sums;
}

// Whether each piece of `unit` of `now`, the bytes at `offset` that held
// `old` (nothing, past the old end), is old or the new bytes whose sums
// pieceSums took: what a power loss that wrote a part of them leaves.
bool oldOrNew(std::int64_t offset, std::string_view now, std::string_view old, const std::vector<std::uint64_t>& sums,
              std::size_t unit) {
    std::size_t k = 0, at = 0;
    bool each = true;
    sectorsOf(offset, now, [&](std::string_view piece) {
        each = each && (old.substr(std::min(at, old.size()), piece.size()) == piece || sectorChecksum(piece) == sums[k]);
        ++k, at += piece.size();
    }, unit);
    return each;
}

// The new content of `r`, a piece at a time.
void contentOf(const Replace& r, CommitDisk& disk, const std::function<void(std::int64_t, std::string_view)>& each) {
    std::int64_t got = 0;
    if (!r.from.empty()) {
        disk.readPieces(r.from, 0, r.fromSize, [&](std::int64_t at, std::span<char> piece) {
            each(at, view(piece));
            got = at + sizeOf(view(piece));
        }, nullptr);
    }
    if (got != r.fromSize) throw IoError(dos::kReadFault, r.from, "read");
    each(r.fromSize, r.data);
}

// Whether `now` is the file the run saw (a new file: still absent), so
// that a file another program (VARN) made or wrote while the run worked is
// not written over. `linked`: the commit gave it a second name, which
// changed its inode's change time, not the time its bytes last changed.
bool asSeen(const CommitAction& a, const std::optional<Identity>& now, bool linked = false) {
    if (!a.existed) return !now;
    const Identity& seen = a.seen;
    return now && (seen.inode == 0 || (now->inode == seen.inode && now->size == seen.size &&
                                       now->modified == seen.modified && (linked || now->changed == seen.changed)));
}

// Step 1 for one action: what the journal holds of its file as the commit
// finds it.
JournalFile journaled(const CommitAction& a, CommitDisk& disk) {
    JournalFile f;
    f.name = a.name;
    f.existed = a.existed;
    f.oldSize = a.oldSize;
    if (!std::holds_alternative<Patch>(a.change)) {
        const std::optional<Identity> now = disk.identify(a.name);
        if (!asSeen(a, now)) throw ChangedWhileRunning{a.name};
        if (now) f.inode = now->inode;
    }
    std::visit(Overload{[&](const Replace& r) {
                            f.how = How::Replace;
                            ChecksumStream sum;
                            contentOf(r, disk, [&](std::int64_t, std::string_view bytes) { sum.add(bytes); });
                            f.newSize = r.fromSize + sizeOf(r.data);
                            f.newSum = sum.finish();
                        },
                        [&](const Delete&) { f.how = How::Delete; },
                        [&](const Patch& p) {
                            f.newSize = p.finalSize;
                            const std::int64_t low = std::min(f.oldSize, f.newSize);
                            f.untouchedFrom = std::max<std::int64_t>(0, low - kUntouchedWindow);
                            // The old bytes of each range, read as the file is scanned.
                            Bounds bounds;
                            for (const Range& r : p.ranges) {
                                bounds.emplace_back(r.offset, r.offset + sizeOf(r.bytes));
                                // A file written over whole leaves nothing untouched.
                                if (r.offset <= f.untouchedFrom && bounds.back().second >= low) f.untouchedFrom = low;
                            }
                            std::optional<Scan> s = scan(f, bounds, disk, true);
                            if (!asSeen(a, s ? std::optional<Identity>(s->id) : std::nullopt))
                                throw ChangedWhileRunning{a.name};
                            for (std::size_t k = 0; k < p.ranges.size(); ++k) {
                                const Range& r = p.ranges[k];
                                std::vector<std::uint64_t> sums = pieceSums(r.offset, r.bytes, s->rangeBytes[k], kSector);
                                f.ranges.push_back({r.offset, std::move(s->rangeBytes[k]), std::move(sums)});
                            }
                            f.inode = s->id.inode;
                            f.modified = s->id.modified;
                            if (f.newSize < f.oldSize) f.cut = std::move(s->pastBytes);
                            f.untouchedSum = s->untouched;
                            f.newSum = contentChecksum(p.appended);
                            f.tailSums = pieceSums(f.oldSize, p.appended, {}, kTailBlock);
                        }},
               a.change);
    return f;
}

// Where the new content of action `k` waits: under the commit's scratch name,
// or, written straight into a copy of the game, beside the file (a name no
// interrupted commit's litter can hold).
std::string newContentName(const CommitAction& a, std::size_t k, bool journaled) {
    return journaled ? newCopyName(k) : a.name + ".QIVNEW";
}

// Step 2 for action `k`: the new content and, `journaled`, the old copy.
void setAside(const CommitAction& a, std::size_t k, CommitDisk& disk, bool journaled) {
    if (const auto* r = std::get_if<Replace>(&a.change)) {
        const std::string scratch = newContentName(a, k, journaled);
        OpenFile file(disk, disk.create(scratch, a.existed ? a.name : std::string()), scratch);
        contentOf(*r, disk, [&](std::int64_t at, std::string_view bytes) { file.write(at, bytes); });
        file.close();
    }
    if (!journaled || !keepsOldCopy(a)) return;
    const std::string old = oldCopyName(k);
    if (disk.link(a.name, old)) return;
    OpenFile file(disk, disk.create(old, a.name), old);
    disk.readPieces(a.name, 0, -1, [&](std::int64_t at, std::span<char> piece) { file.write(at, view(piece)); }, nullptr);
    file.close();
}

// Step 3 for action `k`.
void change(const CommitAction& a, std::size_t k, CommitDisk& disk, bool journaled) {
    std::visit(Overload{[&](const Replace&) { disk.rename(newContentName(a, k, journaled), a.name); },
                        [&](const Delete&) { disk.remove(a.name); },
                        [&](const Patch& p) {
                            OpenFile file(disk, disk.openExisting(a.name), a.name);
                            for (const Range& r : p.ranges) file.write(r.offset, r.bytes);
                            if (!p.appended.empty()) file.write(a.oldSize, p.appended);
                            if (p.finalSize < a.oldSize) file.truncate(p.finalSize);
                            file.close();
                        }},
               a.change);
}

// Deletes the scratch files in the directory: with no journal left that
// needs them, they are litter, whoever's run left them.
bool dropScratch(CommitDisk& disk) {
    bool any = false;
    for (const std::string& name : disk.scratchNames()) any = disk.remove(name) || any;
    return any;
}

// After the flush, which may take long, every file is still as the commit
// found it, and as the run saw it.
bool stillAsFound(const CommitAction& a, const JournalFile& f, CommitDisk& disk) {
    const std::optional<Identity> now = disk.identify(a.name);
    return asSeen(a, now, keepsOldCopy(a)) && (!now || now->inode == f.inode);
}

// Steps 2 and 3, flushed after each when `journal`; else (a copy of the
// game) without old copies and flushes. `changing` is the file step 3 is
// at, until it is done.
void setAsideAndChange(const CommitPlan& plan, CommitDisk& disk, const Journal* journal,
                       std::optional<std::size_t>& changing) {
    const bool journaled = journal != nullptr;
    for (std::size_t k = 0; k < plan.actions.size(); ++k) setAside(plan.actions[k], k, disk, journaled);
    if (journaled) disk.syncAll();
    for (std::size_t k = 0; journaled && k < plan.actions.size(); ++k) {
        if (stillAsFound(plan.actions[k], journal->files[k], disk)) continue;
        // Nothing is changed yet: the journal and its scratch files go.
        quietly([&] {
            disk.remove(kJournalFile);
            dropScratch(disk);
        });
        throw ChangedWhileRunning{plan.actions[k].name};
    }
    for (std::size_t k = 0; k < plan.actions.size(); ++k) {
        changing = k;
        change(plan.actions[k], k, disk, journaled);
    }
    changing.reset();
    if (journaled) disk.syncAll();
}

// Where a journal's file stands: as the commit found it, changed by the
// commit (wholly or partly), or changed since by somebody else.
enum class State { AsFound, Changed, ChangedSince };

State patchState(const JournalFile& f, CommitDisk& disk, bool moved) {
    Bounds bounds;
    for (const JournalRange& r : f.ranges) bounds.emplace_back(r.offset, r.offset + sizeOf(r.before));
    const std::optional<Scan> s = scan(f, bounds, disk, false);
    // A power loss may keep part of the added tail, up to a block's end.
    const bool partOfTail = s && s->id.size > f.oldSize && s->id.size < f.newSize && s->id.size % kTailBlock == 0;
    if (!s || (!moved && s->id.inode != f.inode) || (s->id.size != f.oldSize && s->id.size != f.newSize && !partOfTail))
        return State::ChangedSince;
    bool changed = s->id.size != f.oldSize;
    // A write cut short by a power loss left each sector old or new.
    for (std::size_t k = 0; k < f.ranges.size(); ++k) {
        const JournalRange& r = f.ranges[k];
        if (s->rangeBytes[k] == r.before) continue;
        if (s->rangeBytes[k].size() != r.before.size() || !oldOrNew(r.offset, s->rangeBytes[k], r.before, r.afterSums, kSector))
            return State::ChangedSince;
        changed = true;
    }
    if (s->untouched != f.untouchedSum) return State::ChangedSince;
    if (partOfTail) {
        const std::optional<Scan> kept = scan(f, {}, disk, true);
        return kept && oldOrNew(f.oldSize, kept->pastBytes, {}, f.tailSums, kTailBlock) ? State::Changed
                                                                                          : State::ChangedSince;
    }
    if (s->past != (s->id.size == f.oldSize ? contentChecksum(f.cut) : f.newSum)) return State::ChangedSince;
    return changed ? State::Changed : State::AsFound;
}

std::uint64_t sumOf(const std::string& name, CommitDisk& disk) {
    ChecksumStream sum;
    disk.readPieces(name, 0, -1, [&](std::int64_t, std::span<char> piece) { sum.add(view(piece)); }, nullptr);
    return sum.finish();
}

State stateOf(const JournalFile& f, std::size_t k, CommitDisk& disk, bool moved) {
    if (f.how == How::Patch) return patchState(f, disk, moved);
    const std::optional<Identity> id = disk.identify(f.name);
    const std::optional<Identity> old = f.existed ? disk.identify(oldCopyName(k)) : std::nullopt;
    if (!moved && (f.existed ? id && id->inode == f.inode : !id)) return State::AsFound;
    if (moved) {
        // Before its old copy was made, the commit changed nothing.
        if (f.existed && !old) return id ? State::AsFound : State::ChangedSince;
        if (f.existed ? id && id->size == old->size && sumOf(f.name, disk) == sumOf(oldCopyName(k), disk) : !id)
            return State::AsFound;
    }
    // Changed by the commit only where the old copy is there to put back.
    if (f.existed && !old) return State::ChangedSince;
    if (f.how == How::Delete) return id ? State::ChangedSince : State::Changed;
    if (!id || id->size != f.newSize) return State::ChangedSince;
    return sumOf(f.name, disk) == f.newSum ? State::Changed : State::ChangedSince;
}

// Puts file `k` of the journal back as the commit found it.
void rollBack(const JournalFile& f, std::size_t k, CommitDisk& disk) {
    if (f.how == How::Patch) {
        OpenFile file(disk, disk.openExisting(f.name), f.name);
        for (const JournalRange& r : f.ranges) file.write(r.offset, r.before);
        if (!f.cut.empty()) file.write(f.newSize, f.cut);
        file.truncate(f.oldSize);
        // Its bytes as they were, and when they last changed (the news is dated by it).
        file.setModified(f.modified);
        file.close();
    } else if (f.existed) {
        disk.rename(oldCopyName(k), f.name);
    } else {
        disk.remove(f.name);
    }
}

std::vector<State> statesOf(const Journal& journal, CommitDisk& disk, ChangedSince& since) {
    const bool moved = journal.directory != 0 && disk.directoryIdentity() != journal.directory;
    std::vector<State> states;
    for (std::size_t k = 0; k < journal.files.size(); ++k) {
        states.push_back(stateOf(journal.files[k], k, disk, moved));
        if (states.back() == State::ChangedSince) since.names.push_back(journal.files[k].name);
    }
    return states;
}

// Rolls back every file of `journal` that the commit changed, leaving those
// changed since when `keepChangedSince` (else they stop it, untouched),
// then, once that is durable, deletes the journal and the scratch files.
// `ownWrite`: the file a failing commit was writing, which may hold any
// part of what it wrote (a disk that filled) and is put back whatever it
// holds.
void rollBackJournal(const Journal& journal, CommitDisk& disk, bool keepChangedSince,
                     std::optional<std::size_t> ownWrite = std::nullopt, std::vector<std::string>* keptCopies = nullptr) {
    ChangedSince since;
    std::vector<State> states = statesOf(journal, disk, since);
    if (ownWrite && states[*ownWrite] == State::ChangedSince) {
        states[*ownWrite] = State::Changed;
        std::erase(since.names, journal.files[*ownWrite].name);
    }
    if (!since.names.empty() && !keepChangedSince) throw since;
    bool wrote = false;
    for (std::size_t k = 0; k < journal.files.size(); ++k) {
        const JournalFile& f = journal.files[k];
        if (states[k] == State::Changed) {
            rollBack(f, k, disk);
            wrote = true;
        } else if (states[k] == State::ChangedSince && f.existed && f.how != How::Patch && disk.identify(oldCopyName(k))) {
            // Its old content, the letters of a mailbox the run deleted, is
            // not dropped with the scratch files, nor over an earlier copy.
            int n = 1;
            while (disk.identify(keptCopyName(f.name, n))) ++n;
            disk.rename(oldCopyName(k), keptCopyName(f.name, n));
            if (keptCopies != nullptr) keptCopies->push_back(keptCopyName(f.name, n));
            wrote = true;
        }
    }
    if (wrote) disk.syncAll();
    disk.remove(kJournalFile);
    dropScratch(disk);
}

std::optional<Journal> readJournal(CommitDisk& disk, const char* name, bool trusting = false) {
    try {
        const std::optional<Identity> id = disk.identify(name);
        if (!id) return std::nullopt;
        if (id->size > kMostFileBytes) throw JournalRefused{std::string(name) + " is larger than any journal"};
        const std::optional<std::string> bytes = disk.read(name);
        if (!bytes) return std::nullopt;
        // Torn: written before the flush of step 1, so nothing else was.
        Journal journal = decodeJournal(*bytes).value_or(Journal{});
        // A size past what a run may hold is one the game's file has: a
        // news file of gigabytes is appended to as any other.
        for (const JournalFile& f : journal.files) {
            if (std::max(f.oldSize, f.newSize) <= kMostFileBytes) continue;
            const std::optional<Identity> file = disk.identify(f.name);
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

std::optional<std::string> CommitDisk::read(const std::string& name) {
    std::string out;
    if (!readPieces(name, 0, -1, [&](std::int64_t, std::span<char> piece) { out += view(piece); }, nullptr)) return std::nullopt;
    return out;
}

void executeCommit(const CommitPlan& plan, CommitDisk& disk) {
    if (plan.empty()) return;
    Journal journal;
    journal.directory = disk.directoryIdentity();
    for (const CommitAction& a : plan.actions) journal.files.push_back(journaled(a, disk));
    // 1. Only a journal of this commit's own is ever deleted by it.
    OpenFile file(disk, disk.create(kJournalFile), kJournalFile);
    try {
        file.write(0, encodeJournal(journal));
        file.close();
    } catch (...) {
        quietly([&] { disk.remove(kJournalFile); });
        throw;
    }
    bool renamed = false;
    std::optional<std::size_t> changing;
    try {
        setAsideAndChange(plan, disk, &journal, changing);
        // 4.
        disk.rename(kJournalFile, kDoneJournalFile);
        renamed = true;
        disk.syncAll();
    } catch (const IoError& failure) {
        bool pending = !quietly([&] {
            if (renamed) disk.rename(kDoneJournalFile, kJournalFile);
            rollBackJournal(journal, disk, false, changing);
        });
        // The journal goes once the files are back: without it, what a
        // second failure left is litter for the next start.
        if (pending) quietly([&] { pending = disk.identify(kJournalFile) || disk.identify(kDoneJournalFile); });
        if (pending) throw CommitLeftPending{failure.code(), failure.report()};
        throw;
    }
    // What is left is litter.
    quietly([&] {
        for (std::size_t k = 0; k < plan.actions.size(); ++k)
            if (keepsOldCopy(plan.actions[k])) disk.remove(oldCopyName(k));
        disk.remove(kDoneJournalFile);
    });
}

void applyDirectly(const CommitPlan& plan, CommitDisk& disk) {
    std::optional<std::size_t> changing;
    setAsideAndChange(plan, disk, nullptr, changing);
}

Recovery recoverInterruptedCommit(CommitDisk& disk, Pending how, std::vector<std::string>* keptCopies) {
    const std::optional<Journal> journal = readJournal(disk, kJournalFile, how == Pending::Discard);
    if (journal && how != Pending::Discard) {
        rollBackJournal(*journal, disk, how == Pending::UndoUnchanged, std::nullopt, keptCopies);
        return Recovery::Undone;
    }
    // A commit done but for its litter, or a journal dropped.
    const bool done = disk.remove(kDoneJournalFile);
    if (journal) disk.remove(kJournalFile);
    const bool litter = dropScratch(disk);
    return journal ? Recovery::Discarded : done || litter ? Recovery::Tidied : Recovery::None;
}

std::optional<std::vector<std::string>> pendingChangedSince(CommitDisk& disk) {
    const std::optional<Journal> journal = readJournal(disk, kJournalFile);
    if (!journal) return std::nullopt;
    ChangedSince since;
    statesOf(*journal, disk, since);
    return since.names;
}

}  // namespace qiv
