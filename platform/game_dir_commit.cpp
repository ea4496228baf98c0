// From the view to the disk: the plan of what differs, the commit that
// carries it out, and what a start does about a commit an interrupted run
// left.
#include "platform/game_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/io_error.hpp"

namespace qiv {

namespace {

// A file most of which the night changes is replaced whole, up to this size.
constexpr std::int64_t kReplaceLimit = 64 * 1024 * 1024;
// A file the commit replaces or deletes is held for putting back up to this
// size; a larger one waits on disk under its old-copy name.
constexpr std::int64_t kHeldOldLimit = 1024 * 1024;

}  // namespace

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
    if (e.onDisk && e.base && e.base == e.disk && e.diskSize >= 0) {
        // The file keeps its first bytes: only what differs is written.
        std::string was;
        for (const auto& [at, bytes] : e.patches) {
            was.resize(bytes.size());
            readDisk(*e.base, at, was.size(), was.data());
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
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    CommitPlan out;
    for (const std::string* name : names) plan(*name, entries_.find(*name)->second, out);
    return out;
}

void GameDir::commit() const {
    const CommitPlan p = plan();
    std::unordered_map<std::string, int> open;
    std::vector<std::string> scratch;
    for (const CommitAction& a : p.actions) {
        if (a.kind == CommitAction::Kind::Patch) {
            Entry& e = entries_.find(a.name)->second;
            if (e.disk && e.disk->writable && e.disk->fd.isOpen()) open.emplace(a.name, e.disk->fd.release());
        }
        if (a.kind == CommitAction::Kind::Replace && listing_.contains(scratchName(a.name)))
            scratch.push_back(scratchName(a.name));
    }
    try {
        executeCommit(p, *posixDisk(fd(), path_, std::move(open)), scratch);
    } catch (...) {
        forgetView();
        throw;
    }
    forgetView();
}

void GameDir::forgetView() const {
    ++generation_;
    entries_.clear();
    listing_.clear();
    listed_ = false;
}

Recovery GameDir::recover() const {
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
    const std::optional<std::string> journal = posixDisk(fd(), path_)->read(kJournalFile);
    if (!journal) return false;
    const std::optional<CommitPlan> p = decodeJournal(*journal);
    if (!p) return false;  // cut short: a commit that never became current
    for (const CommitAction& a : p->actions) {
        switch (a.kind) {
        case CommitAction::Kind::Delete:
            if (entry(a.name).present) {
                Entry& e = entry(a.name);
                clear(e);
                e.present = false;
            }
            break;
        case CommitAction::Kind::Replace:
            if (exists(scratchName(a.name))) rename(scratchName(a.name), a.name);
            break;
        case CommitAction::Kind::Patch: {
            Entry& e = entry(a.name);
            openOnDisk(e, a.name, false, "open");
            for (const CommitAction::Range& r : a.ranges) write(e, r.offset, r.bytes);
            cut(e, a.finalSize);
            break;
        }
        }
    }
    return true;
}

}  // namespace qiv
