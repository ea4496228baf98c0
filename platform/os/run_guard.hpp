// What a run of a program that changes the game needs from the process
// around it: standard streams that cannot turn out to be game files, a
// console that never stops a run, and stop signals that end the run with
// nothing saved, except while the commit runs, which they wait for, and
// after it, when the run ends as it would have.
#pragma once

#include <signal.h>

namespace qiv {

// The name the last words of the process begin with (out of memory, a
// stop signal), qivvarn until set, and what they say was kept of the run
// (nothing of the run was saved, until set).
void setProgramName(const char* program, const char* unsaved = "nothing of the run was saved");

// Opens /dev/null on any of standard input, output and error that is
// closed, so that no game file is ever opened under their numbers.
void ensureStandardStreams();
// Whether standard output was closed when ensureStandardStreams looked: what
// a program writes there as its work (an export) then reaches nobody.
bool standardOutputWasClosed();

// From here on: SIGPIPE and SIGXFSZ are ignored (the write that meets them
// fails instead, and a console write that fails ends console output only);
// SIGINT, SIGTERM and SIGHUP end the run at once with exit 128 + the signal's
// number and one line on standard error (on a line of its own after a
// progress text), calling the stop hook, releasing the lock file of the
// directory behind `dirFd` (-1: none), and ending a terminal's colour when
// `resetTerminal`. Once the run is settled (its changes saved, or its end
// decided) a stop signal is only noted: the run ends as it would have.
// Running out of memory where the program cannot catch it (the standard
// library ends the process) is reported in one line as well, from the start
// of the process on, releasing the lock file, and ends with exit_code::kOutOfMemory
// instead of a core dump.
void installStopSignals(const char* program, bool resetTerminal);
void guardLockFile(int dirFd);
// Called by a stop signal that ends the run, with the signal's number, just
// before the process ends: only async-signal-safe calls.
using StopHook = void (*)(int signal);
void setStopHook(StopHook hook);
// From now on stop signals are only noted.
void settleRun();
// The first stop signal noted once the run was settled; 0 when none came.
int signalThatWaited();
const char* signalName(int signal);
// The program's name, as it names itself on standard error.
const char* programName();

// While one lives, the stop signals wait (are held back until it ends).
class StopSignalsWait {
public:
    StopSignalsWait();
    // A stop signal came and waits for the end of this one.
    bool stopWaits() const;
    ~StopSignalsWait();
    StopSignalsWait(const StopSignalsWait&) = delete;
    StopSignalsWait& operator=(const StopSignalsWait&) = delete;

private:
    sigset_t before_;  // the signal mask it found
};

// While one lives, the stop signals wait: the commit is never cut short.
class CommitWindow {
public:
    // The commit went through: the run is settled, and a signal that waited
    // is only noted.
    void saved();

private:
    StopSignalsWait wait_;
};

}  // namespace qiv
