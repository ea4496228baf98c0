// From the view to the disk: the plan of what differs, the commit that
// carries it out, and the view of what a start will do about a journal an
// interrupted run left.
#include "platform/store/game_dir.hpp"

#include <algorithm>

#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

void GameDir::plan(const std::string& name, Entry& e, CommitPlan& out, bool take, std::int64_t& inPlaceLeft) {
    CommitAction a{name, Delete{}, e.onDisk, std::max<std::int64_t>(0, e.diskSize), e.recordSize};
    if (e.disk) a.seen = e.disk->seen;
    if (!e.present) {
        if (e.onDisk) out.actions.push_back(std::move(a));
        return;
    }
    if (e.onDisk && e.base && e.base == e.disk && e.diskSize >= 0) {
        // The file keeps its first bytes: only what differs is written, in
        // place. A second name of the file, perhaps outside the game, would
        // see the writes too: such a file is refused.
        if (e.disk->links > 1) throw IoError(dos::kAccessDenied, name, "write", EMLINK);
        const auto onDisk = [&](std::int64_t at, std::size_t size) {
            std::string was(size, '\0');
            readDisk(*e.disk, at, size, was.data());
            return was;
        };
        Patch p;
        p.finalSize = e.size();
        for (const auto& [at, bytes] : e.patches)
            if (onDisk(at, bytes.size()) != bytes) p.ranges.push_back({at, bytes});
        // Bytes a cut Ctrl-Z leaves behind the new end are written over;
        // the rest of the tail is added past the old end.
        const auto over = static_cast<std::size_t>(
            std::clamp<std::int64_t>(e.diskSize - e.baseLen, 0, static_cast<std::int64_t>(e.tail.size())));
        if (over > 0) p.ranges.push_back({e.baseLen, e.tail.substr(0, over)});
        const bool adds = e.tail.size() > over;
        if (p.ranges.empty() && !adds && p.finalSize == e.diskSize) return;
        // Appending costs one write; a file most of whose bytes change is
        // written anew.
        std::int64_t rewritten = 0;
        for (const Range& r : p.ranges) rewritten += static_cast<std::int64_t>(r.bytes.size());
        if (rewritten * 2 <= e.diskSize) {
            if (adds) p.appended = take ? (e.tail.erase(0, over), std::move(e.tail)) : e.tail.substr(over);
            a.change = std::move(p);
            out.actions.push_back(std::move(a));
            return;
        }
    }
    // A small file of one name that the run may write, written anew, is
    // written over where it stands, its old bytes in the journal: no
    // scratch file, no second name, no file's blocks given back at the
    // end. Larger files, and small ones past the journal's share, go
    // through a scratch file.
    if (e.onDisk && e.disk && e.disk->writable && e.disk->links == 1 && (!e.base || e.base == e.disk) &&
        e.diskSize >= 0 && std::max(e.diskSize, e.size()) <= kMostRewrittenInPlace && e.diskSize <= inPlaceLeft) {
        inPlaceLeft -= e.diskSize;
        std::string now = e.base ? readAll(e) : take ? std::move(e.tail) : e.tail;
        Patch p;
        p.finalSize = static_cast<std::int64_t>(now.size());
        // Written over whole, as far as the two ends go; the rest added or cut.
        const auto common = static_cast<std::size_t>(std::min(e.diskSize, p.finalSize));
        if (p.finalSize > e.diskSize) p.appended = now.substr(common);
        now.resize(common);
        if (common > 0) p.ranges.push_back({0, std::move(now)});
        a.change = std::move(p);
        a.writtenAnew = true;
        out.actions.push_back(std::move(a));
        return;
    }
    // Another game file's bytes (a copy, a rename) are streamed from the
    // disk; a scratch file's (a pending commit seen) the copy lacks.
    if (!e.base) a.change = Replace{take ? std::move(e.tail) : e.tail};
    else if (e.base != e.disk && e.patches.empty() && isPlainGameName(e.base->name))
        a.change = Replace{take ? std::move(e.tail) : e.tail, e.base->name, e.baseLen};
    else a.change = Replace{readAll(e)};
    out.actions.push_back(std::move(a));
}

CommitPlan GameDir::plan() { return plan(false); }

CommitPlan GameDir::plan(bool take) {
    std::vector<std::pair<const std::string*, Entry*>> changed;
    for (auto& [name, e] : entries_)
        if (e.changed) changed.emplace_back(&name, &e);
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    CommitPlan out;
    std::int64_t inPlaceLeft = kMostInPlaceBytes;
    for (const auto& [name, e] : changed) plan(*name, *e, out, take, inPlaceLeft);
    return out;
}

void GameDir::commit() {
    // The view is forgotten after the commit: its bytes move into the plan.
    const CommitPlan p = plan(true);
    // A file written in place whose descriptor the view holds open for
    // writing is written through it, kept open until the commit ends.
    std::vector<std::shared_ptr<DiskFile>> kept;
    HeldFiles held;
    for (const CommitAction& a : p.actions) {
        const auto it = entries_.find(a.name);
        if (!std::holds_alternative<Patch>(a.change) || it == entries_.end() || !it->second.disk) continue;
        const std::shared_ptr<DiskFile>& d = it->second.disk;
        if (!d->fdWrites || !d->fd.isOpen()) continue;
        held.emplace(a.name, d->fd.get());
        kept.push_back(d);
    }
    forgetView();
    executeCommit(p, *posixDisk(fd(), path_, true, std::move(held)));
}

void GameDir::forgetView() {
    ++generation_;
    entries_.clear();
    listing_.clear();
    listed_ = false;
}

Recovery GameDir::recover(Pending how, std::vector<std::string>* keptCopies) {
    const Recovery r = recoverInterruptedCommit(*posixDisk(fd(), path_), how, keptCopies);
    if (r != Recovery::None) forgetView();
    return r;
}

std::optional<std::vector<std::string>> GameDir::pendingCommit() {
    return pendingChangedSince(*posixDisk(fd(), path_, false));
}

// The staged view as a disk: recovery carried out on it changes the view
// only, so a dry run sees the game as the next start will leave it.
class GameDir::ViewDisk final : public CommitDisk {
public:
    explicit ViewDisk(GameDir& dir) : dir_(dir) {}
    int create(const std::string& name, const std::string&) override {
        dir_.clear(dir_.entry(name));
        return handle(name);
    }
    int openExisting(const std::string& name) override {
        Entry& e = dir_.entry(name);
        if (!e.changed) dir_.openOnDisk(e, name, false, "open");
        return handle(name);
    }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string&) override {
        dir_.write(dir_.entry(names_[file]), offset, bytes);
    }
    void truncate(int file, std::int64_t size, const std::string&) override { dir_.cut(dir_.entry(names_[file]), size); }
    void setModified(int, std::int64_t, const std::string&) override {}
    void close(int, const std::string&) override {}
    void rename(const std::string& from, const std::string& to) override { dir_.rename(from, to); }
    bool link(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> scratchNames() override {
        std::vector<std::string> out;
        for (ListedName& n : listNames(dir_.fd(), dir_.path()))
            if (isScratchName(n.name) && dir_.exists(n.name)) out.push_back(std::move(n.name));
        for (const auto& [name, e] : dir_.entries_)
            if (e.present && !e.onDisk && isScratchName(name)) out.push_back(name);
        return out;
    }
    bool remove(const std::string& name) override {
        if (!dir_.entry(name).present) return false;
        dir_.remove(name);
        return true;
    }
    void syncAll() override {}
    bool readPieces(const std::string& name, std::int64_t from, std::int64_t limit, const Pieces& each,
                    Identity* seen) override {
        if (seen != nullptr) *seen = identify(name).value_or(Identity{});
        Entry& e = dir_.entry(name);
        if (!e.present) return false;
        if (!e.changed) dir_.openOnDisk(e, name, false, "open");
        const std::int64_t end = limit < 0 ? e.size() : std::min(limit, e.size());
        std::string piece;
        for (std::int64_t at = from; at < end; at += static_cast<std::int64_t>(piece.size())) {
            piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(end - at, 1 << 20)));
            dir_.read(e, at, piece.size(), piece.data());
            each(at, piece);
        }
        return true;
    }
    std::uint64_t directoryIdentity() override { return posixDisk(dir_.fd(), dir_.path(), false)->directoryIdentity(); }
    std::optional<Identity> identify(const std::string& name) override {
        Entry& e = dir_.entry(name);
        if (!e.present) return std::nullopt;
        if (e.changed) return Identity{0, e.size()};
        return posixDisk(dir_.fd(), dir_.path(), false)->identify(name);
    }

private:
    int handle(const std::string& name) {
        names_.push_back(name);
        return static_cast<int>(names_.size()) - 1;
    }
    GameDir& dir_;
    std::vector<std::string> names_;
};

bool GameDir::viewPendingCommit() {
    ViewDisk view(*this);
    const Recovery r = recoverInterruptedCommit(view);
    return r == Recovery::Undone;
}

}  // namespace qiv
