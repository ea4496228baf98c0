/*
 * Shows a directory's files as a view that may differ from the disk, and turns the differences
 * into disk changes. An entry's content has three layers: the first baseLen bytes of an opened
 * disk file, patches laid over them, and a tail after them. Reads combine the layers; writes,
 * cuts, deletions and renames alter them and mark the entry changed. Staged changes gather until
 * commit plans them, has the plan executed and forgets the view. With Writes::Through, settle
 * carries out one entry's plan at once and release drops the entry. An interrupted commit can be
 * recovered, or replayed into the view from its journal.
 */
#include "platform/game_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"
#include "platform/open_beneath.hpp"

namespace qiv {

namespace {

// Bytes read of a disk file at a time for small reads (records, the end of a
// text file), kept for the next small read.
constexpr std::size_t kWindow = 64 * 1024;
// Reads below this size go through the window, which starts at a multiple of it. The window is
// four times as large, so a small read that begins in its first 16 KiB also ends inside it.
constexpr std::size_t kSmallRead = 16 * 1024;
// A file most of which the night changes is replaced whole.
constexpr std::int64_t kReplaceLimit = 64 * 1024 * 1024;
// A file the commit replaces or deletes is held for putting back up to this
// size; a larger one waits on disk under its old-copy name.
constexpr std::int64_t kHeldOldLimit = 1024 * 1024;

}  // namespace

// A missing path is reported as ENOTDIR, the same error O_DIRECTORY gives for a path that is not a
// directory.
GameDir::GameDir(const std::string& path, Writes writes) : path_(path), writes_(writes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failWithErrno(errno == ENOENT ? ENOTDIR : errno, false, path, "open directory");
    fd_ = Descriptor(fd);
}

// Staged changes that were not committed are dropped here; nothing is written.
GameDir::~GameDir() = default;

// Finds the entry or builds it from what the disk says. rename holds one entry's reference while
// it asks for a second, so entries_ must keep references valid across insertions.
GameDir::Entry& GameDir::entry(std::string_view name) const {
    if (auto it = entries_.find(name); it != entries_.end()) return it->second;
    Entry e;
    if (writes_ == Writes::Staged) {
        // The directory is listed once for the whole view, so later look-ups of new names cost no
        // system call. Sizes stay unknown until a file is opened or sizeOf asks.
        if (!listed_) {
            for (ListedName& n : listNames(fd(), path_)) listing_.emplace(std::move(n.name), Listed{n.mayBeFile, n.isFile});
            listed_ = true;
        }
        if (auto l = listing_.find(name); l != listing_.end()) {
            e.onDisk = true;
            e.diskIsFile = l->second.mayBeFile;
            e.diskSurelyFile = l->second.isFile;
        }
    } else {
        const std::string n(name);
        struct stat st {};
        // Links are not followed: a symbolic link counts as present on disk but not as a file.
        if (::fstatat(fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.onDisk = true;
            e.diskIsFile = e.diskSurelyFile = S_ISREG(st.st_mode);
            if (e.diskIsFile) e.diskSize = st.st_size;
        } else if (errno != ENOENT) {
            failWithErrno(errno, false, n, "look up");
        }
    }
    e.present = e.onDisk;
    return entries_.emplace(std::string(name), std::move(e)).first->second;
}

// Opens the entry's disk file, or returns the one already open if its access suffices. A read-only
// file that must now be written is opened again into the same DiskFile, so a base pointing to it
// stays valid.
GameDir::DiskFile& GameDir::openOnDisk(Entry& e, std::string_view name, bool forWriting, const char* operation) const {
    if (e.disk && e.disk->fd.isOpen() && (e.disk->writable || !forWriting)) return *e.disk;
    const std::string n(name);
    if (!e.onDisk) failWithErrno(ENOENT, false, n, operation);
    if (!e.diskIsFile) throw IoError(dos::kAccessDenied, n, operation);
    // A file opened for reading is opened for writing too where it may be,
    // so a file the run reads and then writes is opened once.
    bool writable = true;
    OpenedFile opened = [&] {
        try {
            return openBeneath(fd(), n, true, operation, e.diskSurelyFile);
        } catch (const IoError& failure) {
            const int err = failure.systemError();
            // These four errors mean that writing is refused while reading may still work, so a
            // caller that only reads gets a second try. Other failures, and refusals when writing
            // was asked for, go to the caller.
            if (forWriting || (err != EACCES && err != EROFS && err != EPERM && err != ETXTBSY)) throw;
        }
        writable = false;
        return openBeneath(fd(), n, false, operation, e.diskSurelyFile);
    }();
    if (!e.disk) {
        e.disk = std::make_shared<DiskFile>();
        e.disk->name = n;
    }
    DiskFile& d = *e.disk;
    d.fd = std::move(opened.fd);
    d.writable = writable;
    if (opened.size < 0) {
        // A regular file by the directory's word: its first piece, read now,
        // tells its size unless it fills the piece.
        d.windowFrom = 0;
        d.window.cut(readAt(d.fd.get(), d.window.take(kWindow), kWindow, 0, n, true));
        if (d.window.size() == kWindow) {
            struct stat st {};
            if (::fstat(d.fd.get(), &st) != 0) failWithErrno(errno, false, n, operation);
            opened.size = st.st_size;
        } else {
            opened.size = static_cast<std::int64_t>(d.window.size());
        }
    }
    d.size = opened.size;
    e.diskSize = opened.size;
    // An unchanged entry now takes its content from the disk file. A changed one keeps its layers,
    // since setting base here would bring back bytes that were cut, deleted or replaced.
    if (e.present && !e.changed) {
        e.base = e.disk;
        e.baseLen = opened.size;
    }
    return *e.disk;
}

// Copies exactly `want` bytes or throws. Callers must keep the range within the size the file had
// when it was opened.
void GameDir::readDisk(DiskFile& d, std::int64_t at, std::size_t want, char* out) const {
    const std::int64_t to = at + static_cast<std::int64_t>(want);
    const bool inWindow = at >= d.windowFrom && to <= d.windowFrom + static_cast<std::int64_t>(d.window.size());
    if (!inWindow && want < kSmallRead) {
        // Rounded down to a multiple of 16 KiB: a read of 100 bytes at 40000 loads the window from
        // 32768, so neighbouring records on either side are at hand too.
        d.windowFrom = at / static_cast<std::int64_t>(kSmallRead) * static_cast<std::int64_t>(kSmallRead);
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(kWindow, d.size - d.windowFrom));
        d.window.cut(readAt(d.fd.get(), d.window.take(size), size, d.windowFrom, d.name));
    }
    // Tested again because the window may just have been refilled. Large reads, and small ones a
    // shortened file could not fill, go straight to the descriptor.
    if (at >= d.windowFrom && to <= d.windowFrom + static_cast<std::int64_t>(d.window.size())) {
        std::memcpy(out, d.window.data() + (at - d.windowFrom), want);
    } else if (readAt(d.fd.get(), out, want, at, d.name) < want) {
        // The file is shorter than when it was opened: somebody cut it
        // although the run holds the lock.
        throw IoError(dos::kReadFault, d.name, "read");
    }
}

// Returns how many bytes were copied: fewer than asked at the end of the content, and 0 at or past
// it.
std::size_t GameDir::read(const Entry& e, std::int64_t offset, std::size_t size, char* out) const {
    const std::int64_t end = std::min<std::int64_t>(e.size(), offset + static_cast<std::int64_t>(size));
    if (offset >= end) return 0;
    std::int64_t at = offset;
    // From the disk file the content starts with.
    if (at < e.baseLen) {
        const std::int64_t to = std::min(end, e.baseLen);
        readDisk(*e.base, at, static_cast<std::size_t>(to - at), out);
        // The patch before the first one starting past `at` may still reach into the range. With a
        // patch of 20 bytes at 100, a read of 10 at 115 takes its first 5 bytes from the patch,
        // from position 15 on.
        auto p = e.patches.upper_bound(at);
        if (p != e.patches.begin()) --p;
        for (; p != e.patches.end() && p->first < to; ++p) {
            const std::int64_t from = std::max(at, p->first);
            const std::int64_t until = std::min<std::int64_t>(to, p->first + static_cast<std::int64_t>(p->second.size()));
            if (from < until)
                std::memcpy(out + (from - offset), p->second.data() + (from - p->first), static_cast<std::size_t>(until - from));
        }
        at = to;
    }
    // What remains lies past baseLen, so it comes from the tail, whose first byte stands at offset
    // baseLen.
    if (at < end)
        std::memcpy(out + (at - offset), e.tail.data() + (at - e.baseLen), static_cast<std::size_t>(end - at));
    return static_cast<std::size_t>(end - offset);
}

std::string GameDir::readAll(const Entry& e) const {
    std::string out(static_cast<std::size_t>(e.size()), '\0');
    read(e, 0, out.size(), out.data());
    return out;
}

// Splits the bytes at baseLen: the part below becomes a patch, the rest goes to the tail. With
// baseLen 100, 30 bytes at 90 give 10 to a patch and 20 to the tail. Patches stay sorted, below
// baseLen and apart from one another; read, cut and plan rely on that.
void GameDir::write(Entry& e, std::int64_t offset, std::string_view bytes) const {
    e.changed = true;
    // The flag survives only an append at the very end that brings no Ctrl-Z itself.
    if (offset != e.size() || bytes.find('\x1a') != std::string_view::npos) e.endHasNoCtrlZ = false;
    // A write past the end fills the gap with zero bytes, so the tail has no holes.
    if (offset > e.size()) e.tail.resize(static_cast<std::size_t>(offset - e.baseLen), '\0');
    const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
    // Over the disk file's bytes: a patch, joined with the patches it meets.
    if (offset < e.baseLen) {
        const std::int64_t to = std::min(end, e.baseLen);
        auto first = e.patches.upper_bound(offset);
        if (first != e.patches.begin()) {
            // Within a patch, or right at its end (records written one after
            // another): written into it where it stands.
            auto& [at, patch] = *std::prev(first);
            const std::int64_t patchEnd = at + static_cast<std::int64_t>(patch.size());
            const bool meetsNext = first != e.patches.end() && first->first <= to;
            // With a patch of 20 bytes at 100, 10 bytes written at 115 go in at position 15 and
            // the patch grows to 25. If the write reaches the next patch, both must be joined
            // below instead.
            if (offset <= patchEnd && !meetsNext) {
                const auto from = static_cast<std::size_t>(offset - at);
                const auto size = static_cast<std::size_t>(to - offset);
                if (from + size > patch.size()) patch.resize(from + size);
                std::memcpy(patch.data() + from, bytes.data(), size);
                bytes.remove_prefix(size);
                offset = to;
                if (bytes.empty()) return;
            }
        }
    }
    if (offset < e.baseLen) {
        const std::int64_t to = std::min(end, e.baseLen);
        auto first = e.patches.upper_bound(offset);
        if (first != e.patches.begin()) {
            auto prev = std::prev(first);
            if (prev->first + static_cast<std::int64_t>(prev->second.size()) >= offset) first = prev;
        }
        // Widens the range over the patches it touches. With patches of 10 bytes at 100 and at
        // 120, 15 bytes written at 108 end at 123, and one patch from 100 to 130 replaces both.
        std::int64_t from = offset, until = to;
        auto last = first;
        for (; last != e.patches.end() && last->first <= to; ++last) {
            from = std::min(from, last->first);
            until = std::max<std::int64_t>(until, last->first + static_cast<std::int64_t>(last->second.size()));
        }
        std::string joined(static_cast<std::size_t>(until - from), '\0');
        for (auto p = first; p != last; ++p) std::memcpy(joined.data() + (p->first - from), p->second.data(), p->second.size());
        // The new bytes are copied after the old patches, so they win where the two overlap.
        std::memcpy(joined.data() + (offset - from), bytes.data(), static_cast<std::size_t>(to - offset));
        e.patches.erase(first, last);
        e.patches.emplace(from, std::move(joined));
        bytes.remove_prefix(static_cast<std::size_t>(to - offset));
        offset = to;
    }
    if (bytes.empty()) return;
    const auto at = static_cast<std::size_t>(offset - e.baseLen);
    if (at == e.tail.size()) {
        e.tail.append(bytes);
        return;
    }
    if (at + bytes.size() > e.tail.size()) e.tail.resize(at + bytes.size());
    std::memcpy(e.tail.data() + at, bytes.data(), bytes.size());
}

// Sets the content's length, shorter or longer; growth is filled with zero bytes.
void GameDir::cut(Entry& e, std::int64_t size) const {
    e.changed = true;
    e.endHasNoCtrlZ = false;
    if (size >= e.baseLen) {
        e.tail.resize(static_cast<std::size_t>(size - e.baseLen), '\0');
        return;
    }
    e.tail.clear();
    // Lowering baseLen hides the disk bytes behind the cut for good: cutting to 100 and then to
    // 150 gives 50 zeros in the tail, not the old bytes.
    e.baseLen = size;
    auto p = e.patches.lower_bound(size);
    e.patches.erase(p, e.patches.end());
    // Patches do not overlap, so only the last one left can cross the new end: 20 bytes at 90 are
    // trimmed to 10 by a cut to 100.
    if (!e.patches.empty()) {
        auto& [at, bytes] = *e.patches.rbegin();
        if (at + static_cast<std::int64_t>(bytes.size()) > size) bytes.resize(static_cast<std::size_t>(size - at));
    }
}

// Leaves an empty file that is present. The disk fields and e.disk stay, so plan still knows what
// the disk holds and can keep the old bytes; remove and rename reset `present` afterwards.
void GameDir::clear(Entry& e) const {
    e.changed = true;
    e.endHasNoCtrlZ = false;
    e.present = true;
    e.base.reset();
    e.baseLen = 0;
    e.patches.clear();
    e.tail.clear();
}

// Asks once whether names can be added and removed here and keeps the answer with its errno:
// negative is not asked yet, 0 is no, 1 is yes. Callers check before they touch the view, so a
// refusal leaves it unchanged.
void GameDir::requireWritableDirectory(std::string_view name, const char* operation) const {
    if (writable_ < 0) {
        writable_ = ::faccessat(fd(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
        writableErrno_ = errno;
    }
    if (writable_ == 0) failWithErrno(writableErrno_, true, std::string(name), operation);
}

bool GameDir::exists(std::string_view name) const {
    const bool present = entry(name).present;
    // The answer is copied first because release may erase the entry.
    release(name);
    return present;
}

// A changed entry answers from its layers, an unchanged file from the disk, whose size is kept
// once known. A missing name or something other than a file gives 0.
std::int64_t GameDir::sizeOf(std::string_view name) const {
    Entry& e = entry(name);
    std::int64_t size = 0;
    if (e.changed) {
        size = e.size();
    } else if (e.present && e.diskIsFile) {
        if (e.diskSize < 0) {
            struct stat st {};
            const std::string n(name);
            if (::fstatat(fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) failWithErrno(errno, false, n, "look up");
            e.diskSize = st.st_size;
        }
        size = e.diskSize;
    }
    release(name);
    return size;
}

void GameDir::remove(std::string_view name) const {
    const std::string n(name);
    fault::checkpoint(n, "delete");
    Entry& e = entry(name);
    if (!e.present) failWithErrno(ENOENT, true, n, "delete");
    if (e.onDisk && !e.diskIsFile && !e.changed) throw IoError(dos::kAccessDenied, n, "delete");
    requireWritableDirectory(n, "delete");
    clear(e);
    // Must follow clear, which marks the entry present.
    e.present = false;
    settle(n);
}

void GameDir::rename(std::string_view from, std::string_view to) const {
    const std::string f(from), t(to);
    fault::checkpoint(f, "rename");
    Entry& source = entry(from);
    if (!source.present) failWithErrno(ENOENT, true, f, "rename");
    Entry& target = entry(to);
    if (target.onDisk && !target.diskIsFile && !target.changed) throw IoError(dos::kAccessDenied, f, "rename");
    requireWritableDirectory(f, "rename");
    // An unchanged source may not have been opened yet. Opening it sets base and baseLen, without
    // which the target would receive empty content.
    if (source.onDisk && !source.changed) openOnDisk(source, from, false, "rename");
    target.changed = true;
    target.present = true;
    // The target's base is now the source's disk file and no longer its own, which makes plan
    // write the target as a whole new file.
    target.base = std::move(source.base);
    target.baseLen = source.baseLen;
    target.patches = std::move(source.patches);
    target.tail = std::move(source.tail);
    target.recordSize = source.recordSize;
    clear(source);
    source.present = false;
    settle(f);
    settle(t);
}

// Does nothing with staged writes, where changes wait for commit. Otherwise it plans and applies
// this one entry, then lets go of it.
void GameDir::settle(std::string_view name) const {
    if (writes_ != Writes::Through) return;
    auto it = entries_.find(name);
    if (it == entries_.end()) return;
    if (it->second.changed) {
        CommitPlan p;
        plan(it->first, it->second, p);
        applyDirectly(p, *posixDisk(fd(), path_, {}, false));
    }
    release(name);
}

// With Writes::Through, drops an entry nobody uses, so the next look-up sees the disk as it is
// then. An entry in use stays, and is rebuilt from the disk if it was changed.
void GameDir::release(std::string_view name) const {
    if (writes_ != Writes::Through) return;
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.users > 0) {
        if (it != entries_.end() && it->second.changed) {
            // Still in use: what it holds is now on disk, read it from there.
            Entry& e = it->second;
            const std::string n = it->first;
            const int users = e.users;
            // Layers that were just written out must not be planned a second time; only the count
            // of users carries over.
            e = Entry{};
            e.users = users;
            struct stat st {};
            if (::fstatat(fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                e.onDisk = e.present = true;
                e.diskIsFile = S_ISREG(st.st_mode);
                if (e.diskIsFile) openOnDisk(e, n, false, "open");
            }
        }
        return;
    }
    entries_.erase(it);
}

// Adds at most one action for the entry: Delete, Patch or Replace. Nothing is added for a name
// that was created and removed again, or when the content ends up equal to the disk's.
void GameDir::plan(const std::string& name, const Entry& e, CommitPlan& out) const {
    CommitAction a;
    a.name = name;
    a.existed = e.onDisk;
    a.oldSize = e.diskSize;
    a.recordSize = e.recordSize;
    // The bytes a small file on disk held, read through what was read of it
    // already, for putting it back should the commit fail.
    const auto holdOld = [&] {
        if (!e.onDisk || !e.diskIsFile || !e.disk || e.diskSize > kHeldOldLimit) return;
        // An entry with the whole disk file as base and no patches or tail reads as the old
        // content, whatever the view has changed.
        Entry was;
        was.base = e.disk;
        was.baseLen = e.disk->size;
        a.old = readAll(was);
    };
    if (!e.present) {
        if (!e.onDisk) return;
        a.kind = CommitAction::Kind::Delete;
        holdOld();
        out.actions.push_back(std::move(a));
        return;
    }
    a.finalSize = e.size();
    // Holds only while the content still begins with this name's own disk file; after clear or a
    // rename onto the name, base differs from disk and the file is replaced.
    if (e.onDisk && e.base && e.base == e.disk && e.diskSize >= 0) {
        // The file keeps its first bytes: only what differs is written.
        std::string was;
        for (const auto& [at, bytes] : e.patches) {
            was.resize(bytes.size());
            readDisk(*e.base, at, was.size(), was.data());
            // A patch that writes the same bytes the disk already has is left out.
            if (was != bytes) a.ranges.push_back({at, bytes, was});
        }
        if (!e.tail.empty()) {
            // Bytes a cut Ctrl-Z leaves behind the new end are overwritten.
            was.resize(static_cast<std::size_t>(std::max<std::int64_t>(
                0, std::min<std::int64_t>(e.diskSize - e.baseLen, static_cast<std::int64_t>(e.tail.size())))));
            readDisk(*e.base, e.baseLen, was.size(), was.data());
            a.ranges.push_back({e.baseLen, e.tail, was});
        }
        if (a.ranges.empty() && a.finalSize == e.diskSize) return;
        // Appending costs one write; rewriting most of what the file held
        // goes through a whole new file.
        std::int64_t rewritten = 0;
        for (const auto& r : a.ranges) rewritten += static_cast<std::int64_t>(r.before.size());
        // Counts old bytes overwritten, not bytes added: in a file of 1000, overwriting 500 is
        // still a patch and 501 leads to a replacement, unless the result is above kReplaceLimit.
        if (rewritten * 2 <= e.diskSize || a.finalSize > kReplaceLimit) {
            a.kind = CommitAction::Kind::Patch;
            out.actions.push_back(std::move(a));
            return;
        }
        a.ranges.clear();
    }
    a.kind = CommitAction::Kind::Replace;
    a.data = readAll(e);
    holdOld();
    out.actions.push_back(std::move(a));
}

CommitPlan GameDir::plan() const {
    std::vector<const std::string*> names;
    for (const auto& [name, e] : entries_)
        if (e.changed) names.push_back(&name);
    // Sorting by name makes the order of actions independent of how entries_ is laid out.
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    CommitPlan out;
    for (const std::string* name : names) plan(*name, entries_.find(*name)->second, out);
    return out;
}

void GameDir::commit() const {
    // The plan comes first because it reads old bytes through the descriptors that are released
    // below.
    const CommitPlan p = plan();
    std::unordered_map<std::string, int> open;
    std::vector<std::string> scratch;
    for (const CommitAction& a : p.actions) {
        if (a.kind == CommitAction::Kind::Patch) {
            Entry& e = entries_.find(a.name)->second;
            // Hands the open writable descriptor over to the commit, so the file need not be
            // opened again; the entry no longer owns it.
            if (e.disk && e.disk->writable && e.disk->fd.isOpen()) open.emplace(a.name, e.disk->fd.release());
        }
        // A scratch file the listing already shows is left from before, and its name is passed on
        // to executeCommit.
        if (a.kind == CommitAction::Kind::Replace && listing_.contains(scratchName(a.name)))
            scratch.push_back(scratchName(a.name));
    }
    if (listing_.contains(kJournalScratchFile)) scratch.emplace_back(kJournalScratchFile);
    try {
        executeCommit(p, *posixDisk(fd(), path_, std::move(open)), scratch);
    } catch (...) {
        // After a failure the view is useless too: descriptors have been given away and the disk
        // may have changed.
        forgetView();
        throw;
    }
    forgetView();
}

// Drops entries, listing and uncommitted changes alike, and invalidates references to entries.
// generation_ goes up by one each time.
void GameDir::forgetView() const {
    ++generation_;
    entries_.clear();
    listing_.clear();
    listed_ = false;
}

Recovery GameDir::recover() const {
    const Recovery r = recoverInterruptedCommit(*posixDisk(fd(), path_));
    // Recovery may have changed files behind the cached entries, so they are read anew; if there
    // was nothing to recover, the view stays valid.
    if (r != Recovery::None) forgetView();
    return r;
}

bool GameDir::commitPending() const {
    struct stat st {};
    if (::fstatat(fd(), kJournalFile, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    // A missing journal is the normal case; any other error is thrown, since it leaves the
    // question open.
    if (errno == ENOENT) return false;
    failWithErrno(errno, false, kJournalFile, "look up");
}

// Replays the journal's actions on the view, so files read as if the commit had finished. Returns
// false without a journal and throws if the journal cannot be decoded.
bool GameDir::viewPendingCommit() const {
    const std::optional<std::string> journal = posixDisk(fd(), path_)->read(kJournalFile);
    if (!journal) return false;
    const std::optional<CommitPlan> p = decodeJournal(*journal);
    if (!p) throw IoError(dos::kDeviceFault, kJournalFile, "read journal");
    for (const CommitAction& a : p->actions) {
        switch (a.kind) {
        case CommitAction::Kind::Delete:
            // A file the commit already deleted is skipped, so replaying works wherever the commit
            // stopped.
            if (entry(a.name).present) {
                Entry& e = entry(a.name);
                clear(e);
                e.present = false;
            }
            break;
        case CommitAction::Kind::Replace:
            // If the scratch file is gone, it has already been renamed and the name holds the new
            // content.
            if (exists(scratchName(a.name))) rename(scratchName(a.name), a.name);
            break;
        case CommitAction::Kind::Patch: {
            Entry& e = entry(a.name);
            openOnDisk(e, a.name, false, "open");
            // Ranges that already reached the disk are written again with the same bytes, which
            // changes nothing; the cut then sets the final length.
            for (const CommitAction::Range& r : a.ranges) write(e, r.offset, r.bytes);
            cut(e, a.finalSize);
            break;
        }
        }
    }
    return true;
}

}  // namespace qiv
