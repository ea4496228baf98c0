// The content of a name in the view: the disk file's bytes (read once,
// through a window) with the run's patches laid over them and its tail after
// them, and the writes, cuts and clears that change it.
#include "platform/store/game_dir.hpp"

#include <algorithm>
#include <cstring>

#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

namespace {

// A tail's first room is this much, and it grows fourfold beyond: each move
// of a growing tail copies all it holds into memory the run touches for the
// first time, while room not yet written is not touched at all (the news of
// the heaviest mail, 600 KB, moves twice instead of four times: 0.66 M
// instructions less).
// What a night adds to a mailbox fits the first room even on the heaviest
// mail (about 13 KB a mailbox there; an 8 KB first room moved each of them
// once and cost the night 1.5 M instructions).
constexpr std::size_t kTailStep = 64 * 1024;

void makeRoom(std::string& tail, std::size_t more) {
    const std::size_t need = tail.size() + more;
    if (need > tail.capacity()) tail.reserve(std::max({need, 4 * tail.capacity(), kTailStep}));
}

}  // namespace

// Closed to keep the run's descriptors few: the same file is opened again.
void GameDir::reopen(DiskFile& d) {
    if (d.fd.isOpen()) return;
    // Only read from: whether the run may write it was settled by its
    // first open.
    d.fd = openBeneath(fd(), d.name, false, "read").fd;
    d.fdWrites = false;
    holdFewFiles(d);
}

std::string_view GameDir::wholeDiskFile(DiskFile& d) {
    if (d.size > kWholeFile) return {};
    if (!d.whole) {
        reopen(d);
        const auto size = static_cast<std::size_t>(d.size);
        d.window.cut(readAt(d.fd.get(), d.window.take(size), size, 0, d.name));
        d.whole = true;
    }
    return d.window.view();
}

void GameDir::readDisk(DiskFile& d, std::int64_t at, std::size_t want, char* out) {
    if (want == 0) return;
    const std::int64_t to = at + static_cast<std::int64_t>(want);
    if (d.size <= kWholeFile) {
        const std::string_view whole = wholeDiskFile(d);
        if (to <= static_cast<std::int64_t>(whole.size())) {
            std::memcpy(out, whole.data() + at, want);
            return;
        }
    } else {
        reopen(d);
        if (readAt(d.fd.get(), out, want, at, d.name) == want) return;
    }
    // The file is shorter than when it was opened: somebody cut it although
    // the run holds the lock.
    throw IoError(dos::kReadFault, d.name, "read");
}

std::size_t GameDir::read(const Entry& e, std::int64_t offset, std::size_t size, char* out) {
    const std::int64_t end = std::min<std::int64_t>(e.size(), offset + static_cast<std::int64_t>(size));
    if (offset >= end) return 0;
    std::int64_t at = offset;
    // From the disk file the content starts with.
    if (at < e.baseLen) {
        const std::int64_t to = std::min(end, e.baseLen);
        readDisk(*e.base, at, static_cast<std::size_t>(to - at), out);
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
    if (at < end)
        std::memcpy(out + (at - offset), e.tail.data() + (at - e.baseLen), static_cast<std::size_t>(end - at));
    return static_cast<std::size_t>(end - offset);
}

std::string GameDir::readAll(const Entry& e) {
    std::string out;
    // From the disk file's bytes where the run holds them whole: copied
    // once, with no filling of the room first.
    const std::string_view whole = e.base ? wholeDiskFile(*e.base) : std::string_view();
    if (e.baseLen > 0 && static_cast<std::int64_t>(whole.size()) >= e.baseLen) {
        out.reserve(static_cast<std::size_t>(e.size()));
        out.append(whole.substr(0, static_cast<std::size_t>(e.baseLen)));
        for (const auto& [at, bytes] : e.patches) out.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
        out.append(e.tail);
        return out;
    }
    out.resize(static_cast<std::size_t>(e.size()));
    read(e, 0, out.size(), out.data());
    return out;
}

void GameDir::write(Entry& e, std::int64_t offset, std::string_view bytes) {
    e.changed = true;
    if (offset != e.size()) {
        e.endHasNoCtrlZ = false;
    } else if (e.endHasNoCtrlZ) {
        // Written at the end: the new last block is the end of `bytes`, or
        // `bytes` after the end of a last block that held no Ctrl-Z.
        const std::string_view last = bytes.substr(bytes.size() - std::min(bytes.size(), kEndBlock));
        if (last.find('\x1a') != std::string_view::npos) e.endHasNoCtrlZ = false;
    }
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
        std::int64_t from = offset, until = to;
        auto last = first;
        for (; last != e.patches.end() && last->first <= to; ++last) {
            from = std::min(from, last->first);
            until = std::max<std::int64_t>(until, last->first + static_cast<std::int64_t>(last->second.size()));
        }
        std::string joined(static_cast<std::size_t>(until - from), '\0');
        for (auto p = first; p != last; ++p) std::memcpy(joined.data() + (p->first - from), p->second.data(), p->second.size());
        std::memcpy(joined.data() + (offset - from), bytes.data(), static_cast<std::size_t>(to - offset));
        e.patches.erase(first, last);
        e.patches.emplace(from, std::move(joined));
        bytes.remove_prefix(static_cast<std::size_t>(to - offset));
        offset = to;
    }
    if (bytes.empty()) return;
    const auto at = static_cast<std::size_t>(offset - e.baseLen);
    if (at == e.tail.size()) {
        makeRoom(e.tail, bytes.size());
        e.tail.append(bytes);
        return;
    }
    if (at + bytes.size() > e.tail.size()) e.tail.resize(at + bytes.size());
    std::memcpy(e.tail.data() + at, bytes.data(), bytes.size());
}

void GameDir::cut(Entry& e, std::int64_t size) {
    e.changed = true;
    e.endHasNoCtrlZ = false;
    if (size >= e.baseLen) {
        e.tail.resize(static_cast<std::size_t>(size - e.baseLen), '\0');
        return;
    }
    e.tail.clear();
    e.baseLen = size;
    auto p = e.patches.lower_bound(size);
    e.patches.erase(p, e.patches.end());
    if (!e.patches.empty()) {
        auto& [at, bytes] = *e.patches.rbegin();
        if (at + static_cast<std::int64_t>(bytes.size()) > size) bytes.resize(static_cast<std::size_t>(size - at));
    }
}

void GameDir::clear(Entry& e) {
    e.changed = true;
    e.endHasNoCtrlZ = false;
    e.present = true;
    e.base.reset();
    e.baseLen = 0;
    e.patches.clear();
    e.tail.clear();
}

}  // namespace qiv
