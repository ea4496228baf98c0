#include "platform/run_guard.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <unistd.h>

#include "platform/dir_lock.hpp"
#include "platform/exit_codes.hpp"

namespace qiv {

namespace {

const char* gProgram = "qivvarn";
volatile sig_atomic_t gLockDir = -1;
volatile sig_atomic_t gCommitted = 0;
bool gResetTerminal = false;

void say(const char* text) {
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing more can be done for a message from a signal handler.
    }
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// Only async-signal-safe calls: the run is cut off where it stands, and as
// nothing reaches the game files before the commit, nothing is left torn.
extern "C" void onStopSignal(int sig) {
    if (gResetTerminal && ::write(STDOUT_FILENO, "\x1b[0m", 4) < 0) {
        // The terminal may be gone; the run ends all the same.
    }
    say(gProgram);
    say(": stopped by ");
    say(signalName(sig));
    say(gCommitted ? "; the run's changes were saved before it stopped\n" : "; nothing of the run was saved\n");
    if (gLockDir >= 0) ::unlinkat(gLockDir, kLockFile, 0);
    ::_exit(128 + sig);
}

std::terminate_handler gDefaultTerminate = nullptr;

// Memory can run out where no exception may leave (a destructor that needs
// memory while the stack unwinds): the run then ends here as it would have
// in the program's own handler, without a core file.
[[noreturn]] void onTerminate() {
    // No exception at all: the runtime found no memory even for the
    // exception it was to throw.
    bool outOfMemory = true;
    if (const std::exception_ptr e = std::current_exception()) {
        outOfMemory = false;
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (!outOfMemory) {
        if (gDefaultTerminate != nullptr) gDefaultTerminate();
        std::abort();
    }
    say(gProgram);
    say(gCommitted ? ": out of memory (heap overflow); the run's changes were saved before it stopped\n"
                   : ": out of memory (heap overflow); nothing of the run was saved\n");
    if (gLockDir >= 0) ::unlinkat(gLockDir, kLockFile, 0);
    ::_exit(exit_code::kOutOfMemory);
}

// From the start of the process, before anything of the run can allocate.
[[maybe_unused]] const bool gTerminateInstalled = [] {
    gDefaultTerminate = std::set_terminate(onTerminate);
    return true;
}();

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void ensureStandardStreams() {
    // One look at all three: poll marks a closed descriptor.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool looked = ::poll(standard, 3, 0) >= 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (looked ? (standard[fd].revents & POLLNVAL) == 0 : ::fcntl(fd, F_GETFD) != -1) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void installStopSignals(const char* program, bool resetTerminal) {
    gProgram = program;
    gResetTerminal = resetTerminal;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

void guardLockFile(int dirFd) { gLockDir = dirFd; }

CommitWindow::CommitWindow() {
    const sigset_t set = stopSignals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void CommitWindow::saved() { gCommitted = 1; }

CommitWindow::~CommitWindow() {
    const sigset_t set = stopSignals();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace qiv
