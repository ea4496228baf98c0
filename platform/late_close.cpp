#include "platform/late_close.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/io_batch.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QIV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIV_UNDER_SANITIZER 1
#endif
#endif

namespace qiv::late_close {

namespace {

// Beyond this many a handle is closed at once, so that the run never comes
// near its limit of open files.
constexpr std::size_t kMostKept = 512;

bool gArmed = false;
std::size_t gCount = 0;
std::array<int, kMostKept> gKept{};

#ifndef QIV_UNDER_SANITIZER
// The helper's stack and the handle it waits on, in memory the run never
// gives back while the helper may use it.
alignas(64) std::array<char, 16 * 1024> gHelperStack{};
int gRunPidfd = -1;

// The helper shares the run's memory and its one table of handles. It waits
// until the run has exited: then the table, and with it every handle, is the
// helper's alone, and its own exit closes them (and gives the memory back).
int helper(void*) {
    pollfd run{gRunPidfd, POLLIN, 0};
    while (::syscall(SYS_ppoll, &run, 1, nullptr, nullptr, 0) < 0 && errno == EINTR) {
    }
    return 0;
}
#endif

bool startHelper() {
#ifdef QIV_UNDER_SANITIZER
    // The sanitizers' runtime does not expect a process in the same memory.
    return false;
#else
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (pidfd < 0) return false;
    gRunPidfd = pidfd;
    // No signal reaches the helper's code: it inherits a full mask.
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const int pid = ::clone(helper, gHelperStack.data() + gHelperStack.size(), CLONE_VM | CLONE_FILES, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid > 0) return true;
    ::close(pidfd);
    gRunPidfd = -1;
    return false;
#endif
}

}  // namespace

void arm() { gArmed = true; }
bool armed() { return gArmed; }

void keep(int fd) {
    if (fd < 0) return;
    if (!gArmed || gCount == kMostKept) {
        ::close(fd);
        return;
    }
    gKept[gCount++] = fd;
}

void finish() {
    if (gCount == 0) return;
    if (startHelper()) {
        gCount = 0;
        return;
    }
    // No helper: the kept handles are closed here, side by side.
    static const std::string kKept = "a file the run is through with";
    std::vector<FileEnding> ends;
    ends.reserve(gCount);
    for (std::size_t k = 0; k < gCount; ++k) ends.push_back({gKept[k], -1, &kKept});
    gCount = 0;
    (void)endFiles(ends);
}

}  // namespace qiv::late_close
