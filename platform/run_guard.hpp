// What a run of a program that changes the game needs from the process
// around it: standard streams that cannot turn out to be game files, a
// console that never stops a run, and stop signals that end the run with
// nothing saved, except while the commit runs, which they wait for.
#pragma once

namespace qiv {

// Opens /dev/null on any of standard input, output and error that is
// closed, so that no game file is ever opened under their numbers.
void ensureStandardStreams();

// From here on: SIGPIPE and SIGXFSZ are ignored (the write that meets them
// fails instead, and a console write that fails ends console output only);
// SIGINT, SIGTERM and SIGHUP end the run at once with exit 128 + the signal's
// number and one line on standard error, releasing the lock file of the
// directory behind `dirFd` (-1: none yet), and ending a terminal's colour
// when `resetTerminal`.
// Running out of memory where the program cannot catch it (the standard
// library ends the process) is reported in one line as well, from the start
// of the process on, releasing the lock file, and ends with exit_code::kOutOfMemory
// instead of a core dump.
void installStopSignals(const char* program, bool resetTerminal);
void guardLockFile(int dirFd);

// While one lives, the stop signals wait: the commit is never cut short.
class CommitWindow {
public:
    CommitWindow();
    ~CommitWindow();
    // The commit went through: a signal that waited says so.
    void saved();
    CommitWindow(const CommitWindow&) = delete;
    CommitWindow& operator=(const CommitWindow&) = delete;
};

}  // namespace qiv
