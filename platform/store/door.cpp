#include "platform/store/door.hpp"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/store/dir_lock.hpp"
#include "platform/os/run_guard.hpp"

namespace qiv {

namespace {

bool ownsNeither(GameDir& dir) {
    const uid_t me = ::geteuid();
    if (me == 0) return false;
    struct stat st {};
    if (::fstat(dir.fd(), &st) == 0 && st.st_uid == me) return false;
    return !(::fstatat(dir.fd(), "PLAYER.DAT", &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == me);
}

}  // namespace

int throughTheDoor(const std::string& path, const DoorOptions& options,
                   const std::function<int(GameDir&, const DoorEntry&)>& work) {
    GameDir dir(path, GameDir::Writes::Staged);
    // A dry run only reads: it shares the directory with other readers and
    // makes no lock file. A stop signal waits until the lock file, if the
    // run made it, is the run's to remove on its way out.
    std::optional<StopSignalsWait> waitForLock(std::in_place);
    const std::optional<DirectoryLock> lock =
        DirectoryLock::acquire(dir, options.dryRun ? DirectoryLock::Use::Read : DirectoryLock::Use::Write);
    if (lock && !options.dryRun) guardLockFile(dir.fd());
    waitForLock.reset();
    if (!lock) throw GameInUse{};
    DoorEntry entry;
    entry.notOwner = ownsNeither(dir);
    if (options.dryRun) {
        dir.neverCommit();
        entry.pendingSeen = dir.viewPendingCommit();
    }
    else {
        if (options.pending == Pending::UndoUnchanged) entry.kept = dir.pendingCommit().value_or(std::vector<std::string>{});
        entry.recovery = dir.recover(options.pending, &entry.keptCopies);
    }
    const int code = work(dir, entry);
    if (!options.dryRun) {
        CommitWindow window;
        dir.commit();
        window.saved();
    }
    return code;
}

}  // namespace qiv
