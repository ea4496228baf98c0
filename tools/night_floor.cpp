/*
 * Compares two directories in memory, then times the system calls that turn the first into the
 * second. Both are loaded whole and every name gets a Change before the clock starts, so the
 * comparison costs nothing in the result. In the timed part the old files are read and kept open,
 * changed through those same descriptors or unlinked, and new files are created last. The undoable
 * mode depends on its order of steps: journal, changes, journal deletion, removal of second names,
 * with a syncfs after each of the first three.
 */
#include "tools/night_floor.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qiv::bench {

namespace {

// Reads errno, so it must be called right after the failing call, before another one such as close
// can change the value.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::vector<std::string> names(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) fail("list " + dir);
    std::vector<std::string> out;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
    ::closedir(d);
    // readdir promises no order; sorting makes the files come in the same order on every run.
    std::sort(out.begin(), out.end());
    return out;
}

std::string readAll(int fd, const std::string& name) {
    std::string out;
    char piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0) fail("read " + name);
        if (got == 0) return out;
        out.append(piece, static_cast<std::size_t>(got));
    }
}

std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& n : names(dir)) {
        const int fd = ::open((dir + "/" + n).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail("open " + n);
        out.emplace(n, readAll(fd, n));
        ::close(fd);
    }
    return out;
}

// Reads a file through to its end into one piece of memory used again.
void drain(int fd, std::vector<char>& piece, const std::string& name) {
    for (;;) {
        // Each read overwrites the one before, as the bytes themselves are not needed. The file
        // offset is left at the end, so later access to the descriptor gives its own offsets
        // through pread and pwrite.
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0) fail("read " + name);
        if (got == 0) return;
    }
}

// Appends `size` bytes of the file from `at` to `out`.
void readAt(int fd, std::int64_t at, std::int64_t size, std::string& out, const std::string& name) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(size));
    // pread may return fewer bytes than asked for, so the loop goes on from what has arrived until
    // the whole range is in.
    for (std::size_t got = 0; got < static_cast<std::size_t>(size);) {
        const ssize_t n = ::pread(fd, out.data() + start + got, static_cast<std::size_t>(size) - got,
                                  at + static_cast<std::int64_t>(got));
        if (n <= 0) fail("read " + name);
        got += static_cast<std::size_t>(n);
    }
}

void writeAt(int fd, std::string_view bytes, std::int64_t at, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (put < 0) fail("write " + name);
        // A short write is no error: the view and the offset move on together by what was written,
        // and the rest is tried again.
        bytes.remove_prefix(static_cast<std::size_t>(put));
        at += put;
    }
}

// What the night did to one file, worked out before the timed part.
struct Change {
    enum class Kind { Keep, Create, Delete, Patch, Rewrite } kind = Kind::Keep;
    std::vector<std::pair<std::int64_t, std::string>> ranges;  // Patch: bytes written over old ones or past the end
    std::int64_t size = 0;                                     // Patch: the new size
    std::string bytes;                                         // Create, Rewrite
};

constexpr const char* kUndoJournal = "FLOOR.JNL";

// Ranges of differing bytes closer than this are written as one.
constexpr std::size_t kJoin = 64;

// A null pointer means the file is missing on that side. At most one may be null, which holds
// because the caller takes each name from one of the two maps. Equal contents give Keep.
Change changeOf(const std::string* before, const std::string* after) {
    Change c;
    if (before == nullptr) {
        c.kind = Change::Kind::Create;
        c.bytes = *after;
        return c;
    }
    if (after == nullptr) {
        c.kind = Change::Kind::Delete;
        return c;
    }
    if (*before == *after) return c;
    const std::size_t common = std::min(before->size(), after->size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < common;) {
        if ((*before)[i] == (*after)[i]) {
            ++i;
            continue;
        }
        // end stays one past the last differing byte while same counts the equal bytes since.
        // Differences at 10 and 50 have 39 equal bytes between them and become one range of 41
        // bytes from 10; differences at 10 and 100 make the scan stop after 64 equal bytes, giving
        // a one-byte range at 10 and a later one at 100.
        std::size_t end = i + 1, same = 0;
        for (std::size_t j = end; j < common && same < kJoin; ++j) {
            if ((*before)[j] == (*after)[j]) {
                ++same;
            } else {
                same = 0;
                end = j + 1;
            }
        }
        c.ranges.emplace_back(static_cast<std::int64_t>(i), after->substr(i, end - i));
        changed += end - i;
        i = end;
    }
    // The tail is not added to changed, so a file of 1000 bytes that only grows to 5000 stays a
    // Patch with one range of 4000 bytes at 1000.
    if (after->size() > before->size()) c.ranges.emplace_back(static_cast<std::int64_t>(before->size()), after->substr(before->size()));
    c.size = static_cast<std::int64_t>(after->size());
    c.kind = Change::Kind::Patch;
    // With 1000 common bytes, 500 changed ones are still patched and 501 cause a rewrite. Equal
    // bytes joined into a range count as changed.
    if (changed > common / 2) {
        // Most of the file is new: it is written again whole.
        c.kind = Change::Kind::Rewrite;
        c.ranges.clear();
        c.bytes = *after;
    }
    return c;
}

}  // namespace

std::int64_t runFloor(const std::string& game, const std::string& after, bool undoable) {
    // Loaded before the clock starts; the timed part writes from these copies and never opens the
    // files of after.
    const std::map<std::string, std::string> before = contents(game), wanted = contents(after);
    std::map<std::string, Change> changes;
    for (const auto& [name, bytes] : before) {
        const auto a = wanted.find(name);
        changes.emplace(name, changeOf(&bytes, a == wanted.end() ? nullptr : &a->second));
    }
    for (const auto& [name, bytes] : wanted)
        if (!before.contains(name)) changes.emplace(name, changeOf(nullptr, &bytes));

    const auto t0 = std::chrono::steady_clock::now();
    const int dir = ::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fail("open " + game);
    // Every file is read. Undoable, what a change writes over or cuts goes
    // into the journal, and a file that goes keeps a second name.
    struct Opened {
        std::string name;
        int fd;
    };
    std::vector<Opened> open;
    std::vector<std::string> setAside;
    std::string journal;
    std::vector<char> piece(256 * 1024);
    // The list is complete before the loop begins, so second names linked during the loop are not
    // visited. A file that has appeared since the comparison has no Change, and at throws.
    for (const std::string& name : names(game)) {
        const Change& c = changes.at(name);
        const bool writes = c.kind == Change::Kind::Patch || c.kind == Change::Kind::Rewrite;
        const int fd = ::openat(dir, name.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) fail("open " + name);
        open.push_back({name, fd});
        drain(fd, piece, name);
        if (!undoable) continue;
        if (c.kind == Change::Kind::Delete) {
            setAside.push_back("FLOOR.OLD." + std::to_string(setAside.size()));
            // A hard link copies no data: the old contents stay reachable under the second name
            // after the first is unlinked.
            if (::linkat(dir, name.c_str(), dir, setAside.back().c_str(), 0) != 0) fail("link " + name);
        }
        if (!writes) continue;
        // Only the old bytes the journal keeps are read again, from the cache.
        struct stat st {};
        if (::fstat(fd, &st) != 0) fail("look up " + name);
        const std::int64_t oldSize = st.st_size;
        journal += name + '\n' + std::to_string(oldSize) + '\n';
        if (c.kind == Change::Kind::Rewrite) {
            readAt(fd, 0, oldSize, journal, name);
            continue;
        }
        // An added tail starts at oldSize and has no old bytes to save. The reading must happen
        // here, before the write pass replaces them.
        for (const auto& [at, bytes] : c.ranges)
            if (at < oldSize) readAt(fd, at, std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), oldSize - at), journal, name);
        // A file cut from 5000 to 4200 bytes has its last 800 saved, since ftruncate will drop
        // them.
        if (c.size < oldSize) readAt(fd, c.size, oldSize - c.size, journal, name);
    }
    if (undoable) {
        for (const auto& [name, c] : changes)
            if (c.kind == Change::Kind::Create) journal += name + "\nnew\n";
        const int fd = ::openat(dir, kUndoJournal, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) fail("create the journal");
        writeAt(fd, journal, 0, kUndoJournal);
        ::close(fd);
        // The journal and the second names must be on disk before the first change, or a power
        // loss could leave a changed file whose old bytes are nowhere. syncfs flushes the whole
        // file system that dir lies on.
        if (::syncfs(dir) != 0) fail("syncfs " + game);
    }
    // At this point the list holds just the files that were there before; created ones join it
    // later. Kept files match no branch.
    for (const Opened& f : open) {
        const Change& c = changes.at(f.name);
        if (c.kind == Change::Kind::Patch) {
            for (const auto& [at, bytes] : c.ranges) writeAt(f.fd, bytes, at, f.name);
            // Needed when the file shrinks; after a written tail the size is already right.
            if (::ftruncate(f.fd, c.size) != 0) fail("cut " + f.name);
        } else if (c.kind == Change::Kind::Rewrite) {
            // Written over the old bytes: no block is given back and taken again.
            writeAt(f.fd, c.bytes, 0, f.name);
            if (::ftruncate(f.fd, static_cast<std::int64_t>(c.bytes.size())) != 0) fail("cut " + f.name);
        } else if (c.kind == Change::Kind::Delete) {
            if (::unlinkat(dir, f.name.c_str(), 0) != 0) fail("delete " + f.name);
        }
    }
    for (const auto& [name, c] : changes) {
        if (c.kind != Change::Kind::Create) continue;
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) fail("create " + name);
        open.push_back({name, fd});
        writeAt(fd, c.bytes, 0, name);
    }
    if (::syncfs(dir) != 0) fail("syncfs " + game);
    if (undoable) {
        // The journal's deletion is the commit point; the second names go after.
        if (::unlinkat(dir, kUndoJournal, 0) != 0) fail("delete the journal");
        // The deletion must be durable before the second names go, or a power loss could bring the
        // journal back with the old files already lost.
        if (::syncfs(dir) != 0) fail("syncfs " + game);
        for (const std::string& name : setAside)
            if (::unlinkat(dir, name.c_str(), 0) != 0) fail("delete " + name);
    }
    // Closing is timed too: the blocks of an unlinked file can be freed only when its last
    // descriptor closes.
    for (const Opened& f : open) ::close(f.fd);
    ::close(dir);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count();
}

}  // namespace qiv::bench
