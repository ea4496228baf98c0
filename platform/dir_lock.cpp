#include "platform/dir_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io_error.hpp"

namespace qiv {

std::optional<DirectoryLock> DirectoryLock::acquire(const GameDir& dir) {
    for (int tries = 0; tries < 100; ++tries) {
        int fd = ::openat(dir.fd(), kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw IoError(dosErrorFromErrno(errno, true), kLockFile, "create");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return std::nullopt;
            throw IoError(dosErrorFromErrno(err, true), kLockFile, "lock");
        }
        // The holder before us may have removed the file between our open and
        // our lock: then we hold a lock on a file nobody else can see. Only a
        // lock on the file that stands under the name counts.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::fstatat(dir.fd(), kLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) < 0) {
                // The process number is a courtesy for the sysop; the lock holds without it.
            }
            return DirectoryLock(dir, fd);
        }
        ::close(fd);
    }
    return std::nullopt;
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : dir_(other.dir_), fd_(other.fd_) { other.fd_ = -1; }

DirectoryLock::~DirectoryLock() {
    if (fd_ < 0) return;
    ::unlinkat(dir_->fd(), kLockFile, 0);
    ::close(fd_);
}

}  // namespace qiv
