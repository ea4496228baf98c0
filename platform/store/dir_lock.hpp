// An exclusive lock on the game directory for the whole run, so qivvarn and
// qivcol never work on the same files at once. The lock is a file next to
// PLAYER.DAT, held with an advisory lock that the system releases when the
// holder ends for whatever reason; a file left behind by a crashed run is
// therefore not locked and is simply taken over. The directory itself is
// locked as well: exclusively by a run that changes the game, shared by a
// dry run, which reads it only and so creates no lock file (it runs on a
// game it may not write).
#pragma once

#include <optional>
#include <string>

#include "platform/store/files.hpp"

namespace qiv {

inline constexpr const char* kLockFile = "QIVVARN.LCK";

class DirectoryLock {
public:
    // Takes the lock; nullopt when another process holds it. Other failures
    // (a read-only directory; a link, a FIFO or a directory under the lock's
    // name, refused with 5 and left where it is) throw IoError.
    enum class Use { Write, Read };
    static std::optional<DirectoryLock> acquire(GameDir& dir, Use use = Use::Write);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&&) = delete;
    // Removes the lock file (a removal that fails is reported on standard
    // error) and releases the lock.
    ~DirectoryLock();

private:
    DirectoryLock(GameDir& dir, int fd) : dir_(&dir), fd_(fd) {}
    GameDir* dir_;
    int fd_;  // the lock file's; -1 for a reader
    bool held_ = true;
};

}  // namespace qiv
