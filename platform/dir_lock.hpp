// An exclusive lock on the game directory for the whole run, so qivvarn and
// qivcol never work on the same files at once. The lock is a file next to
// PLAYER.DAT, held with an advisory lock that the system releases when the
// holder ends for whatever reason; a file left behind by a crashed run is
// therefore not locked and is simply taken over.
#pragma once

#include <optional>
#include <string>

#include "platform/files.hpp"

namespace qiv {

inline constexpr const char* kLockFile = "QIVVARN.LCK";

class DirectoryLock {
public:
    // Takes the lock; nullopt when another process holds it. Other failures
    // (a read-only directory; a link, a FIFO or a directory under the lock's
    // name, refused with 5 and left where it is) throw IoError.
    static std::optional<DirectoryLock> acquire(const GameDir& dir);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&&) = delete;
    ~DirectoryLock();  // removes the lock file and releases the lock

private:
    DirectoryLock(const GameDir& dir, int fd) : dir_(&dir), fd_(fd) {}
    const GameDir* dir_;
    int fd_;
};

}  // namespace qiv
