#include "platform/os/run_guard.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/console.hpp"
#include "platform/store/dir_lock.hpp"
#include "platform/formats/exit_codes.hpp"

namespace qiv {

namespace {

const char* gProgram = "qivvarn";
const char* gUnsaved = "nothing of the run was saved";
volatile sig_atomic_t gLockDir = -1;
volatile sig_atomic_t gCommitted = 0;
volatile sig_atomic_t gSettled = 0;
volatile sig_atomic_t gWaited = 0;
StopHook gStopHook = nullptr;
bool gResetTerminal = false;

void say(const char* text) {
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing more can be done for a message from a signal handler.
    }
}

// A progress text left open on the screen that standard error shares ends
// before the signal's line begins.
void startOwnLine() {
    struct stat out {}, err {};
    if (Console::lineLeftOpen() && ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
        out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev)
        say("\n");
}

// Only async-signal-safe calls: the run is cut off where it stands, and as
// nothing reaches the game files before the commit, nothing is left torn.
extern "C" void onStopSignal(int sig) {
    if (gSettled) {
        if (gWaited == 0) gWaited = sig;
        startOwnLine();
        say(gProgram);
        say(": ");
        say(signalName(sig));
        say(" came while the run's changes were saved; they are saved, and the run ends as it would have\n");
        return;
    }
    if (gResetTerminal && ::write(STDOUT_FILENO, "\x1b[0m", 4) < 0) {
        // The terminal may be gone; the run ends all the same.
    }
    startOwnLine();
    say(gProgram);
    say(": stopped by ");
    say(signalName(sig));
    say("; ");
    say(gUnsaved);
    say("\n");
    if (gStopHook != nullptr) gStopHook(sig);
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
    say(": out of memory (heap overflow); ");
    say(gCommitted ? "the run's changes were saved before it stopped" : gUnsaved);
    say("\n");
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

const char* signalName(int sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

const char* programName() { return gProgram; }

void setProgramName(const char* program, const char* unsaved) {
    gProgram = program;
    gUnsaved = unsaved;
}

namespace {
bool gStandardOutputClosed = false;
}  // namespace

bool standardOutputWasClosed() { return gStandardOutputClosed; }

void ensureStandardStreams() {
    // As many descriptors as the system allows this process: a night needs
    // a few dozen at once, and a low soft limit is no reason to fail.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // One look at all three: poll marks a closed descriptor.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool looked = ::poll(standard, 3, 0) >= 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (looked ? (standard[fd].revents & POLLNVAL) == 0 : ::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) gStandardOutputClosed = true;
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

void setStopHook(StopHook hook) {
    const StopSignalsWait wait;
    gStopHook = hook;
}

void settleRun() {
    const StopSignalsWait wait;
    gSettled = 1;
}

int signalThatWaited() { return gWaited; }

StopSignalsWait::StopSignalsWait() {
    const sigset_t set = stopSignals();
    ::sigprocmask(SIG_BLOCK, &set, &before_);
}

StopSignalsWait::~StopSignalsWait() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

bool StopSignalsWait::stopWaits() const {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        if (::sigismember(&pending, s) == 1) return true;
    return false;
}

void CommitWindow::saved() {
    gCommitted = 1;
    gSettled = 1;
}

}  // namespace qiv
