// From the view to the disk: the plan of what differs, the commit that
// carries it out, and what a start does about a commit an interrupted run
// left.
#include "platform/game_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/io_error.hpp"
#include "platform/late_close.hpp"

namespace qiv {

namespace {

// A file most of which the night changes is replaced whole, up to this size.
constexpr std::int64_t kReplaceLimit = 64 * 1024 * 1024;
// A file the commit replaces or deletes is held for putting back up to this
// size; a larger one waits on disk under its old-copy name.
constexpr std::int64_t kHeldOldLimit = 1024 * 1024;
// A file rewritten whole is written over in place, its new bytes in the
// journal, up to this size: cheaper than a new file and a rename.
constexpr std::int64_t kInPlaceLimit = 64 * 1024;

std::string takeOrCopy(std::string& from, std::size_t at, bool take) {
    if (!take) return from.substr(at);
    if (at > 0) from.erase(0, at);
    return std::move(from);
}

}  // namespace

void GameDir::plan(const std::string& name, Entry& e, CommitPlan& out, bool take) const {
    CommitAction a;
    a.name = name;
    a.existed = e.onDisk;
    a.oldSize = e.diskSize;
    a.recordSize = e.recordSize;
    // The disk file's bytes from `at`, read through what was read of it
    // already.
    const auto onDisk = [&](std::int64_t at, std::int64_t size) {
        std::string was(static_cast<std::size_t>(size), '\0');
        readDisk(*e.disk, at, was.size(), was.data());
        return was;
    };
    // The bytes a small file on disk held, for putting it back should the
    // commit fail.
    const auto holdOld = [&] {
        if (e.onDisk && e.diskIsFile && e.disk && e.diskSize <= kHeldOldLimit) a.old = onDisk(0, e.disk->size);
    };
    if (!e.present) {
        if (!e.onDisk) return;
        a.kind = CommitAction::Kind::Delete;
        holdOld();
        out.actions.push_back(std::move(a));
        return;
    }
    a.finalSize = e.size();
    const bool cutIsHeld = a.finalSize >= e.diskSize || e.diskSize - a.finalSize <= kHeldOldLimit;
    if (e.onDisk && e.base && e.base == e.disk && e.diskSize >= 0 && cutIsHeld) {
        // The file keeps its first bytes: only what differs is written.
        for (const auto& [at, bytes] : e.patches) {
            std::string was = onDisk(at, static_cast<std::int64_t>(bytes.size()));
            if (was != bytes) a.ranges.push_back({at, bytes, std::move(was)});
        }
        // Bytes a cut Ctrl-Z leaves behind the new end are written over;
        // the rest of the tail is added past the old end.
        const auto over = static_cast<std::size_t>(
            std::clamp<std::int64_t>(e.diskSize - e.baseLen, 0, static_cast<std::int64_t>(e.tail.size())));
        if (over > 0) a.ranges.push_back({e.baseLen, e.tail.substr(0, over), onDisk(e.baseLen, static_cast<std::int64_t>(over))});
        const bool adds = e.tail.size() > over;
        if (a.ranges.empty() && !adds && a.finalSize == e.diskSize) return;
        // Appending costs one write; rewriting most of what the file held
        // goes through a whole new file.
        std::int64_t rewritten = 0;
        for (const auto& r : a.ranges) rewritten += static_cast<std::int64_t>(r.before.size());
        if (rewritten * 2 <= e.diskSize || a.finalSize > kReplaceLimit) {
            a.kind = CommitAction::Kind::Patch;
            if (adds) a.appended = takeOrCopy(e.tail, over, take);
            a.appendedSize = static_cast<std::int64_t>(a.appended.size());
            a.checksum = contentChecksum(a.appended);
            if (a.finalSize < e.diskSize) a.cut = onDisk(a.finalSize, e.diskSize - a.finalSize);
            out.actions.push_back(std::move(a));
            return;
        }
        a.ranges.clear();
    }
    a.whole = true;
    std::string content = take && !e.base && e.patches.empty() ? std::move(e.tail) : readAll(e);
    // A small file the run holds open for writing is written over in place
    // from the first byte that differs.
    const bool inPlace = isStaged() && e.onDisk && e.diskIsFile && e.disk && e.disk->writable &&
                         e.diskSize == e.disk->size && e.diskSize <= kInPlaceLimit && a.finalSize <= kInPlaceLimit;
    if (inPlace) {
        const std::string was = onDisk(0, e.diskSize);
        const std::size_t common = std::min(content.size(), was.size());
        std::size_t same = 0;
        while (same < common && content[same] == was[same]) ++same;
        if (same == content.size() && same == was.size()) return;
        a.kind = CommitAction::Kind::Patch;
        // Over the old bytes in the journal; past the old end, added as an
        // append is.
        if (same < common)
            a.ranges.push_back({static_cast<std::int64_t>(same), content.substr(same, common - same), was.substr(same, common - same)});
        if (content.size() > was.size()) a.appended = content.substr(was.size());
        if (content.size() < was.size()) a.cut = was.substr(content.size());
        a.appendedSize = static_cast<std::int64_t>(a.appended.size());
        a.checksum = contentChecksum(a.appended);
        out.actions.push_back(std::move(a));
        return;
    }
    a.kind = CommitAction::Kind::Replace;
    a.data = std::move(content);
    a.checksum = contentChecksum(a.data);
    holdOld();
    out.actions.push_back(std::move(a));
}

CommitPlan GameDir::plan() const { return plan(false); }

CommitPlan GameDir::plan(bool take) const {
    std::vector<std::pair<const std::string*, Entry*>> changed;
    for (auto& [name, e] : entries_)
        if (e.changed) changed.emplace_back(&name, &e);
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    CommitPlan out;
    for (const auto& [name, e] : changed) plan(*name, *e, out, take);
    return out;
}

void GameDir::commit() const {
    // The view is forgotten after the commit: its bytes move into the plan.
    const CommitPlan p = plan(true);
    std::unordered_map<std::string, int> open;
    std::vector<int> held;  // of files deleted or replaced: closed with the patched ones
    std::vector<std::string> scratch;
    for (const CommitAction& a : p.actions) {
        Entry& e = entries_.find(a.name)->second;
        const bool isOpen = e.disk && e.disk->fd.isOpen();
        if (a.kind == CommitAction::Kind::Patch && isOpen && e.disk->writable) open.emplace(a.name, e.disk->fd.release());
        else if (a.kind != CommitAction::Kind::Patch && isOpen) held.push_back(e.disk->fd.release());
        if (a.kind == CommitAction::Kind::Replace && listing_.contains(scratchName(a.name)))
            scratch.push_back(scratchName(a.name));
    }
    try {
        executeCommit(p, *posixDisk(fd(), path_, std::move(open), true, std::move(held)), scratch);
    } catch (...) {
        forgetView();
        throw;
    }
    forgetView();
}

void GameDir::forgetView() const {
    // What the run read goes with the view; its handles may be closed late.
    for (auto& [name, e] : entries_)
        for (DiskFile* d : {e.disk.get(), e.base.get()})
            if (d != nullptr && d->fd.isOpen()) late_close::keep(d->fd.release());
    ++generation_;
    entries_.clear();
    listing_.clear();
    listed_ = false;
}

Recovery GameDir::recover() const {
    if (isStaged()) {
        // The listing tells whether an interrupted commit left anything.
        listOnce();
        const bool left = std::any_of(listing_.begin(), listing_.end(), [](const auto& listed) {
            const std::string& name = listed.first;
            return name == kJournalFile || name.ends_with(kScratchSuffix) || name.ends_with(kOldCopySuffix);
        });
        if (!left) return Recovery::None;
    }
    const Recovery r = recoverInterruptedCommit(*posixDisk(fd(), path_));
    if (r != Recovery::None) forgetView();
    return r;
}

bool GameDir::commitPending() const {
    struct stat st {};
    if (::fstatat(fd(), kJournalFile, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    failWithErrno(errno, false, kJournalFile, "look up");
}

bool GameDir::viewPendingCommit() const {
    const std::unique_ptr<CommitDisk> disk = posixDisk(fd(), path_);
    const std::optional<std::string> journal = disk->read(kJournalFile);
    if (!journal) return false;
    const std::optional<CommitPlan> p = decodeJournal(*journal);
    if (!p) return false;  // cut short: a commit that never became current
    // A journal whose new bytes are not all on disk is undone at the next
    // start: its files go back to their old ends.
    const bool current = journalIsCurrent(*p, *disk);
    for (const CommitAction& a : p->actions) {
        switch (a.kind) {
        case CommitAction::Kind::Delete:
            if (current && entry(a.name).present) {
                Entry& e = entry(a.name);
                clear(e);
                e.present = false;
            }
            break;
        case CommitAction::Kind::Replace:
            if (current && exists(scratchName(a.name))) rename(scratchName(a.name), a.name);
            if (!current && !a.existed && exists(a.name)) remove(a.name);
            break;
        case CommitAction::Kind::Patch: {
            Entry& e = entry(a.name);
            openOnDisk(e, a.name, false, "open");
            if (!current) {
                if (e.size() > a.oldSize) cut(e, a.oldSize);
                break;
            }
            for (const CommitAction::Range& r : a.ranges) write(e, r.offset, r.bytes);
            cut(e, a.finalSize);
            break;
        }
        }
    }
    return true;
}

}  // namespace qiv
