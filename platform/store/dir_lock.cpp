#include "platform/store/dir_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <string>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"
#include "platform/os/run_guard.hpp"

namespace qiv {

namespace {

// The lock of the directory itself, taken after the lock file's by a run
// that changes the game, alone by a dry run. False when another holds it.
bool lockDirectory(GameDir& dir, int how) {
    if (::flock(dir.fd(), how | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    failWithErrno(errno, false, dir.path(), "lock");
}

}  // namespace

std::optional<DirectoryLock> DirectoryLock::acquire(GameDir& dir, Use use) {
    if (use == Use::Read) {
        if (!lockDirectory(dir, LOCK_SH)) return std::nullopt;
        return DirectoryLock(dir, -1);
    }
    for (int tries = 0; tries < 100; ++tries) {
        // A link under the lock's name is refused (5) and left for the sysop
        // to remove, as a link is in place of any game file: taking the name
        // over could break the lock of a run that holds it through the link.
        bool created = false;
        OpenedFile opened = createBeneath(dir.fd(), kLockFile, "create", created);
        const int fd = opened.fd.release();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return std::nullopt;
            // A failed run leaves the directory as it found it.
            if (created) ::unlinkat(dir.fd(), kLockFile, 0);
            failWithErrno(err, true, kLockFile, "lock");
        }
        // The holder before us may have removed the file between our open and
        // our lock: then we hold a lock on a file nobody else can see. Only a
        // lock on the file that stands under the name counts.
        struct stat named {};
        const bool stands = ::fstatat(dir.fd(), kLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (!stands && errno != ENOENT) {
            const int err = errno;
            ::close(fd);
            if (created) ::unlinkat(dir.fd(), kLockFile, 0);
            failWithErrno(err, false, kLockFile, "look up");
        }
        if (stands && opened.inode == named.st_ino && opened.device == named.st_dev) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            if ((opened.size == 0 || ::ftruncate(fd, 0) == 0) && ::write(fd, pid.data(), pid.size()) < 0) {
                // The process number is a courtesy for the sysop; the lock holds without it.
            }
            DirectoryLock lock(dir, fd);
            if (!lockDirectory(dir, LOCK_EX)) return std::nullopt;  // a dry run reads the game
            return lock;
        }
        ::close(fd);
    }
    return std::nullopt;
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : dir_(other.dir_), fd_(other.fd_), held_(std::exchange(other.held_, false)) {}

DirectoryLock::~DirectoryLock() {
    if (!held_) return;
    ::flock(dir_->fd(), LOCK_UN);
    if (fd_ < 0) return;
    // The name goes before the lock, so that nobody can lock the file on its
    // way out. A stop signal meanwhile waits, and finds the name no longer
    // the run's to remove.
    {
        const StopSignalsWait wait;
        if (::unlinkat(dir_->fd(), kLockFile, 0) != 0 && errno != ENOENT) {
            const std::string line = std::string(programName()) + ": " + kLockFile + " could not be removed (" +
                                     std::strerror(errno) + "); the next run takes it over\n";
            if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
                // Standard error is gone; the lock itself is released all the same.
            }
        }
        guardLockFile(-1);
    }
    ::close(fd_);
}

}  // namespace qiv
