#include "platform/dir_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io_error.hpp"
#include "platform/open_beneath.hpp"

namespace qiv {

std::optional<DirectoryLock> DirectoryLock::acquire(const GameDir& dir) {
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
            return DirectoryLock(dir, fd);
        }
        ::close(fd);
    }
    return std::nullopt;
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : dir_(other.dir_), fd_(other.fd_) { other.fd_ = -1; }

DirectoryLock::~DirectoryLock() {
    if (fd_ < 0) return;
    // The name goes before the lock, so that nobody can lock the file on its
    // way out.
    ::unlinkat(dir_->fd(), kLockFile, 0);
    ::close(fd_);
}

}  // namespace qiv
