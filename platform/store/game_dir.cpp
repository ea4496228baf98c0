// The view's names: looking them up on disk, opening their files, and
// deleting and renaming them in the view; a write-through view settling
// each change on disk at once.
#include "platform/store/game_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

GameDir::GameDir(const std::string& path, Writes writes) : path_(path), writes_(writes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failWithErrno(errno == ENOENT ? ENOTDIR : errno, false, path, "open directory");
    fd_ = Descriptor(fd);
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0)
        mostFilesOpen_ = static_cast<std::size_t>(std::clamp<rlim_t>(files.rlim_cur / 2, 16, 256));
}

GameDir::~GameDir() = default;

void GameDir::listOnce() {
    if (listed_) return;
    for (ListedName& n : listNames(fd(), path_)) listing_.emplace(std::move(n.name), Listed{n.mayBeFile, n.isFile});
    listed_ = true;
}

GameDir::Entry& GameDir::entry(std::string_view name) {
    if (auto it = entries_.find(name); it != entries_.end()) return it->second;
    Entry e;
    if (writes_ == Writes::Staged) {
        listOnce();
        if (auto l = listing_.find(name); l != listing_.end()) {
            e.onDisk = true;
            e.diskIsFile = l->second.mayBeFile;
            e.diskSurelyFile = l->second.isFile;
        }
    } else {
        const std::string n(name);
        struct stat st {};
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

namespace {

constexpr std::int64_t kBillion = 1'000'000'000;

// A change time of a whole second that is this second, by the clock the
// file system stamps with (a time ahead of it is told from any later one).
bool changedThisSecond(std::int64_t changed) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return changed % kBillion == 0 && changed / kBillion == now.tv_sec;
}

void waitForTheNextSecond() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const timespec rest{0, static_cast<long>(kBillion - now.tv_nsec)};
    ::nanosleep(&rest, nullptr);
}

}  // namespace

GameDir::DiskFile& GameDir::openOnDisk(Entry& e, std::string_view name, bool forWriting, const char* operation) {
    forWriting = forWriting && !neverCommits_;
    // A file still open, or one whose bytes the run holds whole, is not
    // opened again; nor for writing once an open for writing succeeded.
    if (e.disk && (e.disk->fd.isOpen() || e.disk->whole) && (e.disk->writable || !forWriting)) return *e.disk;
    const std::string n(name);
    if (!e.onDisk) failWithErrno(ENOENT, false, n, operation);
    if (!e.diskIsFile) throw IoError(dos::kAccessDenied, n, operation);
    // A file opened for reading is opened for writing too where it may be,
    // so a file the run reads and then writes is opened once.
    bool writable = true;
    OpenedFile opened = [&] {
        try {
            try {
                return openBeneath(fd(), n, true, operation, e.diskSurelyFile);
            } catch (const IoError& failure) {
                const int err = failure.systemError();
                // The device failing an open for reading is a read fault,
                // whatever the open asked for.
                if (!forWriting && err == EIO) throw IoError(dos::kReadFault, n, operation, err);
                if (forWriting || (err != EACCES && err != EROFS && err != EPERM && err != ETXTBSY)) throw;
            }
            writable = false;
            return openBeneath(fd(), n, false, operation, e.diskSurelyFile);
        } catch (const IoError& failure) {
            // The directory has the name, the open finds nothing: a link to
            // nothing, refused as any other link that is not followed.
            if (failure.systemError() == ENOENT) throw IoError(dos::kAccessDenied, n, operation, ELOOP);
            throw;
        }
    }();
    if (!e.disk) {
        e.disk = std::make_shared<DiskFile>();
        e.disk->name = n;
    }
    DiskFile& d = *e.disk;
    d.fd = std::move(opened.fd);
    d.writable = d.fdWrites = writable;
    holdFewFiles(d);
    const auto look = [&] {
        struct stat st {};
        if (::fstat(d.fd.get(), &st) != 0) failWithErrno(errno, false, n, operation);
        opened.size = st.st_size;
        opened.links = st.st_nlink;
        opened.inode = st.st_ino;
        opened.changed = changeTime(st);
        opened.modified = modifyTime(st);
    };
    // A regular file by the directory's word: it is looked at now.
    if (opened.size < 0) look();
    if (d.seen.inode == 0) {
        // On a file system that keeps times in whole seconds, a write in the
        // second the file last changed leaves its times as they were, and the
        // commit could not tell it from the file the run saw: a run that
        // commits looks at such a file again once that second is past.
        if (isStaged() && !neverCommits_ && changedThisSecond(opened.changed)) {
            waitForTheNextSecond();
            look();
        }
        d.seen = {static_cast<std::uint64_t>(opened.inode), opened.size, opened.changed, opened.modified};
    }
    d.links = opened.links;
    d.size = opened.size;
    e.diskSize = opened.size;
    if (e.present && !e.changed) {
        e.base = e.disk;
        e.baseLen = opened.size;
    }
    return *e.disk;
}

void GameDir::holdFewFiles(DiskFile& opened) {
    openFiles_.push_back(opened.weak_from_this());
    while (openFiles_.size() > mostFilesOpen_) {
        const std::shared_ptr<DiskFile> oldest = openFiles_.front().lock();
        openFiles_.pop_front();
        if (oldest && oldest.get() != &opened) oldest->fd = Descriptor();
    }
}

void GameDir::requireWritableDirectory(std::string_view name, const char* operation) {
    if (neverCommits_) return;
    if (writable_ < 0) {
        writable_ = ::faccessat(fd(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
        writableErrno_ = errno;
    }
    if (writable_ == 0) failWithErrno(writableErrno_, true, std::string(name), operation);
}

bool GameDir::exists(std::string_view name) {
    const bool present = entry(name).present;
    release(name);
    return present;
}

std::int64_t GameDir::sizeOf(std::string_view name) {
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

void GameDir::remove(std::string_view name) {
    const std::string n(name);
    fault::checkpoint(n, "delete");
    Entry& e = entry(name);
    if (!e.present) failWithErrno(ENOENT, true, n, "delete");
    if (e.onDisk && !e.diskIsFile && !e.changed) throw IoError(dos::kAccessDenied, n, "delete");
    requireWritableDirectory(n, "delete");
    clear(e);
    e.present = false;
    settle(n);
}

GameDir::Entry& GameDir::layOver(std::string_view from, std::string_view to, const char* operation) {
    const std::string f(from);
    fault::checkpoint(f, operation);
    Entry& source = entry(from);
    if (!source.present) failWithErrno(ENOENT, true, f, operation);
    const Entry& target = entry(to);
    if (target.onDisk && !target.diskIsFile && !target.changed) throw IoError(dos::kAccessDenied, f, operation);
    requireWritableDirectory(f, operation);
    if (source.onDisk && !source.changed) openOnDisk(source, from, false, operation);
    return source;
}

void GameDir::rename(std::string_view from, std::string_view to) {
    const std::string f(from), t(to);
    Entry& source = layOver(from, to, "rename");
    Entry& target = entry(to);
    target.changed = true;
    target.present = true;
    target.base = std::move(source.base);
    target.baseLen = source.baseLen;
    target.patches = std::move(source.patches);
    target.tail = std::move(source.tail);
    target.recordSize = source.recordSize;
    clear(source);
    source.present = false;
    // The new name first: it may be written from the old name's bytes.
    settle(t);
    settle(f);
}

void GameDir::copy(std::string_view from, std::string_view to, std::int64_t size, std::size_t recordSize) {
    const Entry& source = layOver(from, to, "copy");
    Entry& target = entry(to);
    clear(target);
    target.base = source.base;
    target.baseLen = std::min(size, source.baseLen);
    for (auto p = source.patches.begin(); p != source.patches.end() && p->first < target.baseLen; ++p)
        target.patches.emplace(p->first, p->second.substr(0, static_cast<std::size_t>(target.baseLen - p->first)));
    target.tail = source.tail.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, size - source.baseLen)));
    target.recordSize = recordSize;
    settle(to);
}

void GameDir::settleThrough(std::string_view name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return;
    if (it->second.changed) {
        // Written straight through: a file written anew goes through a
        // scratch file, as nothing journals its old bytes.
        CommitPlan p;
        std::int64_t inPlaceLeft = 0;
        plan(it->first, it->second, p, false, inPlaceLeft);
        applyDirectly(p, *posixDisk(fd(), path_, false));
    }
    release(name);
}

void GameDir::releaseThrough(std::string_view name) {
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.users > 0) {
        if (it != entries_.end() && it->second.changed) {
            // Still in use: what it holds is now on disk, read it from there.
            Entry& e = it->second;
            const std::string n = it->first;
            const int users = e.users;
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

}  // namespace qiv
