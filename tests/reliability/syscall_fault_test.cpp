// The built program on the sample world with one system call failing under
// it (strace's fault injection), for a sample of the calls a night makes:
// the night ends with the DOS number of the error and one line, and leaves
// the directory exactly as it was; or, where the night may carry on without
// the call (the console, the lock file's process number, tidying up after
// the commit), it ends normally with the night saved. Either way the next
// night is an undisturbed one.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/dir_lock.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/reliability/limited_run.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

const char* const kStrace = "/usr/bin/strace";

// Empty when strace can trace a program here (a sandbox may forbid it).
std::string whyStraceCannotTrace() {
    TempGameDir probe;
    const LimitedResult r = runLimited({kStrace, "-f", "-o", "/dev/null", "/bin/true"}, probe.path(), {}, {});
    return r.exitCode == 0 ? "" : r.err.empty() ? "it failed" : r.err;
}

const std::vector<std::pair<std::string, std::string>>& nightEnvironment() {
    // LeakSanitizer's own tracing cannot run under strace.
    static const std::vector<std::pair<std::string, std::string>> env{
        {"QIV_CLOCK", clockText(defaultTime())}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    return env;
}

// The calls of one kind that a night makes once its game directory is open,
// as strace shows them with their descriptors' paths (-y), numbered as
// strace's `when=` counts them.
struct Call {
    int when;
    std::string line;
};
using CallsByName = std::map<std::string, std::vector<Call>>;

const char* const kSwept[] = {"newfstatat", "statx",    "openat",   "openat2", "read",          "pread64",
                              "pwrite64",   "write",    "renameat", "unlinkat", "syncfs",       "ftruncate",
                              "linkat"};

CallsByName callsOfANight(const std::string& traceFile, const std::string& gameDir) {
    CallsByName calls;
    std::map<std::string, int> counted;
    bool inNight = false;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        // "1234  pread64(5</tmp/x/TIME.DAT>, ..." under -f: the pid first.
        const std::size_t start = line.find_first_not_of("0123456789 ");
        if (start == std::string::npos) continue;
        const std::size_t paren = line.find('(', start);
        if (paren == std::string::npos) continue;
        const std::string name = line.substr(start, paren - start);
        if (std::find(std::begin(kSwept), std::end(kSwept), name) == std::end(kSwept)) continue;
        const int when = ++counted[name];
        // The night begins where the program opens the game directory.
        if (!inNight && name == "openat" && line.find("O_DIRECTORY") != std::string::npos) inNight = true;
        // Only the night's own calls: on the game directory and its files,
        // and the console; not those of the runtime (a sanitizer's pipes).
        const std::string call = line.substr(start);
        const bool own = call.find("<" + gameDir) != std::string::npos || call.rfind("write(1<", 0) == 0 ||
                         call.rfind("write(2<", 0) == 0 || call.rfind("io_uring_", 0) == 0 ||
                         call.rfind("pidfd_open(", 0) == 0 || call.rfind("clone(", 0) == 0;
        if (inNight && own) calls[name].push_back({when, call});
    }
    return calls;
}

// Calls the night may lose without failing: the console (standard output
// and error), the lock file's courtesy process number and its removal at
// the end (the next start takes a left lock file over), removing the old
// copies after a commit that went through, opening a file for writing too
// when it is read (refused, it is opened for reading only, and opened for
// writing again if the night writes it), and the deletions after the commit
// point (the next start deletes QIVVARN.DON and the scratch files left).
bool tolerated(const Call& call, int err) {
    const std::string& l = call.line;
    if (l.rfind("openat2(", 0) == 0 && l.find("O_RDWR") != std::string::npos && (err == EACCES || err == EROFS))
        return true;
    if (l.rfind("write(1<", 0) == 0 || l.rfind("write(2<", 0) == 0) return true;
    if (l.find(kLockFile) != std::string::npos &&
        (l.rfind("write(", 0) == 0 || l.rfind("ftruncate(", 0) == 0 || l.rfind("unlinkat(", 0) == 0))
        return true;
    // Tidying up after the commit point: the old copies and the journal
    // that is done.
    if (l.rfind("unlinkat(", 0) == 0 && l.find("\"QIVVARN.OLD.") != std::string::npos) return true;
    if (l.rfind("unlinkat(", 0) == 0 && l.find("QIVVARN.DON\"") != std::string::npos) return true;
    return false;
}

// The DOS numbers the table gives the error on this call.
std::set<int> expectedNumbers(const std::string& syscall, int err) {
    if (err != EIO) return {dosErrorFromErrno(err, false)};
    if (syscall == "read" || syscall == "pread64") return {dos::kReadFault};
    if (syscall == "pwrite64" || syscall == "write" || syscall == "syncfs" || syscall == "ftruncate")
        return {dos::kWriteDeviceFault};
    return {dos::kReadFault, dos::kWriteDeviceFault};  // an open or a look-up, reading or writing
}

const char* errnoName(int err) {
    switch (err) {
    case EIO: return "EIO";
    case EACCES: return "EACCES";
    case ENOSPC: return "ENOSPC";
    case EROFS: return "EROFS";
    }
    return "?";
}

using WorldMaker = void (*)(GameDir&);

// Fails `perKind` calls of each kind that a night on the world makes, spread
// over the night from the first to the last.
void sweepCalls(WorldMaker makeWorld, const SampleNight& night, std::size_t perKind) {
    {
        TempGameDir probe;
        const LimitedResult r = runLimited({kStrace, "-f", "-o", "/dev/null", "/bin/true"}, probe.path(), {}, {});
        if (r.exitCode != 0)
            GTEST_SKIP() << "strace cannot trace here (missing, or ptrace not permitted): " << r.err;
    }

    // One undisturbed night under strace, to learn which calls it makes.
    CallsByName calls;
    std::string gameDir;  // where the traced night ran
    {
        TempGameDir temp, traces;
        makeWorld(temp.dir());
        const std::string trace = traces.path() + "/night.trace";
        const LimitedResult r =
            runLimited({kStrace, "-f", "-y", "-o", trace, "-e", "trace=all", qivvarnPath()}, temp.path(),
                       nightEnvironment(), {});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        gameDir = temp.path();
        calls = callsOfANight(trace, gameDir);
        ASSERT_TRUE(calls.contains("pread64") && calls.contains("pwrite64") && calls.contains("syncfs"))
            << "no night seen in the trace";
    }

    // Eight calls of each kind, spread over the night from the first to the
    // last, failing with each error in turn.
    const int kErrors[] = {EIO, EACCES, ENOSPC, EROFS};
    int runs = 0;
    for (const auto& [syscall, seen] : calls) {
        for (std::size_t k = 0; k < perKind; ++k) {
            if (k > 0 && (seen.size() - 1) * k / (perKind - 1) == (seen.size() - 1) * (k - 1) / (perKind - 1))
                continue;  // fewer calls of the kind than samples
            const Call& call = seen[(seen.size() - 1) * k / (perKind - 1)];
            const int err = kErrors[(k + syscall.size()) % 4];
            const std::string when = std::string(errnoName(err)) + " on call " + std::to_string(call.when) + ": " +
                                     call.line.substr(0, 160);
            SCOPED_TRACE(when);
            ++runs;
            SweepDir temp;
            makeWorld(temp.dir());
            const std::string inject =
                "inject=" + syscall + ":error=" + errnoName(err) + ":when=" + std::to_string(call.when);
            const LimitedResult r = runLimited({kStrace, "-f", "-o", "/dev/null", "-e", inject, qivvarnPath()},
                                               temp.path(), nightEnvironment(), {.guardSeconds = 20});
            ASSERT_FALSE(r.timedOut());
            if (r.exitCode == 0) {
                EXPECT_TRUE(tolerated(call, err)) << "the night ignored the failed call";
                GameDir(temp.path()).recover();
                DirectoryBytes left = directoryBytes(temp.path());
                left.erase(kLockFile);  // the next start takes it over
                EXPECT_TRUE(left == night.after) << "differs in" << differences(left, night.after);
                continue;
            }
            EXPECT_TRUE(expectedNumbers(syscall, err).contains(r.exitCode)) << "exit " << r.exitCode << ": " << r.err;
            EXPECT_EQ(r.err.rfind("qivvarn: I/O error " + std::to_string(r.exitCode) + " (", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            const DirectoryBytes left = directoryBytes(temp.path());
            EXPECT_TRUE(left == night.before) << r.err << ": changed" << differences(left, night.before);

            const LimitedResult again = runLimited({qivvarnPath()}, temp.path(), nightEnvironment(), {});
            ASSERT_EQ(again.exitCode, 0) << "the run again: " << again.err;
            const DirectoryBytes rerun = directoryBytes(temp.path());
            EXPECT_TRUE(rerun == night.after) << "the run again differs in" << differences(rerun, night.after);
        }
    }
    std::string kinds;
    for (const auto& [syscall, seen] : calls) kinds += " " + syscall;
    ::testing::Test::RecordProperty("runs", std::to_string(runs));
    ::testing::Test::RecordProperty("calls", kinds);
}

void writeSample(GameDir& dir) { sample::writeSampleWorld(dir); }
void writeMaxed(GameDir& dir) { sample::writeMaxedWorld(dir); }

TEST(SystemCallFaults, EachFailedCallEndsTheNightWithItsNumberOrIsOneTheNightMayLose) {
    sweepCalls(writeSample, undisturbedSampleNight(), 8);
}

// The same on the full game, sampled more thinly: its mailboxes, its 10 MB
// news and its long bar files go through the same calls.
TEST(SystemCallFaults, OnTheMaxedWorldTooASampleOfFailedCalls) {
    static const SampleNight night = [] {
        SweepDir temp;
        sample::writeMaxedWorld(temp.dir());
        SampleNight n;
        n.before = directoryBytes(temp.path());
        EXPECT_EQ(runNightInProcess(temp.path(), defaultTime()).exitCode, 0);
        n.after = directoryBytes(temp.path());
        return n;
    }();
    sweepCalls(writeMaxed, night, 2);
}

// Errors on the open of a file the night only reads, and links to nothing:
// the code is the one the guide's table gives, whatever mode the open asked
// for, and nothing is saved.
TEST(SystemCallFaults, AFailedOpenEndsTheNightWithTheNumberTheGuideGives) {
    if (const std::string why = whyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    const SampleNight& night = undisturbedSampleNight();
    struct Case {
        const char* what;
        const char* file;
        const char* inject;  // strace's, on the opens of `file` alone; "" for none
        int code;
        bool danglingLink = false;
    };
    const Case cases[] = {
        {"EIO on every open", "TIME.DAT", "openat2:error=EIO", dos::kReadFault},
        {"EIO on the first open only (for writing too)", "TIME.DAT", "openat2:error=EIO:when=1", dos::kReadFault},
        {"EACCES on every open", "TIME.DAT", "openat2:error=EACCES", dos::kAccessDenied},
        {"EIO on the roster, read first and written later", "PLAYER.DAT", "openat2:error=EIO", dos::kReadFault},
        {"EMFILE", "TIME.DAT", "openat2:error=EMFILE", dos::kTooManyOpenFiles},
        {"ENOTDIR", "TIME.DAT", "openat2:error=ENOTDIR", dos::kPathNotFound},
        {"a link to nothing", "LENEMY.DAT", "", dos::kAccessDenied, true},
        {"missing", "LENEMY.DAT", "", dos::kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        DirectoryBytes expected = night.before;
        std::vector<std::string> argv{qivvarnPath()};
        if (*c.inject != '\0') {
            argv = {kStrace, "-f", "-o", "/dev/null", "-P", c.file, "-e",
                    std::string("inject=") + c.inject, qivvarnPath()};
        } else {
            temp.dir().remove(c.file);
            expected.erase(c.file);
            if (c.danglingLink) {
                ASSERT_EQ(::symlink("NOWHERE.DAT", (temp.path() + "/" + c.file).c_str()), 0);
            }
        }
        const LimitedResult r = runLimited(argv, temp.path(), nightEnvironment(), {.guardSeconds = 20});
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_NE(r.err.find("qivvarn: I/O error " + std::to_string(c.code) + " ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("open ") + c.file), std::string::npos) << r.err;
        if (c.danglingLink) ::unlink((temp.path() + "/" + c.file).c_str());
        const DirectoryBytes left = directoryBytes(temp.path());
        EXPECT_TRUE(left == expected) << "changed" << differences(left, expected);
    }
}

// The lock file that cannot be removed at the end is reported in one line;
// the night was saved and ends with 0.
TEST(SystemCallFaults, ALockFileThatCannotBeRemovedIsReported) {
    if (const std::string why = whyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    SweepDir temp;
    sample::writeSampleWorld(temp.dir());
    const LimitedResult r = runLimited(
        {kStrace, "-f", "-o", "/dev/null", "-P", kLockFile, "-e", "inject=unlinkat:error=EACCES", qivvarnPath()},
        temp.path(), nightEnvironment(), {.guardSeconds = 20});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("qivvarn: ") + kLockFile +
                         " could not be removed (Permission denied); the next run takes it over\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(GameDir(temp.path()).exists(kLockFile));
}

// A stop signal at a sample of the night's calls, with a night log: each
// run writes exactly one line, true to the directory. Stopped before the
// commit, the run ends with 128 + the signal and nothing saved; a signal
// that comes during the commit waits for it, and the run ends as the night
// does, with 0 and the night saved. No lock file stays behind.
TEST(SystemCallFaults, AStopSignalAnywhereLeavesOneLogLineTrueToTheDirectory) {
    if (const std::string why = whyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    const SampleNight& night = undisturbedSampleNight();
    CallsByName calls;
    TempGameDir logs;
    {
        TempGameDir temp;
        sample::writeSampleWorld(temp.dir());
        const std::string trace = logs.path() + "/night.trace";
        const LimitedResult r = runLimited({kStrace, "-f", "-y", "-o", trace, "-e", "trace=all", qivvarnPath(),
                                            "--log", logs.path() + "/probe.log"},
                                           temp.path(), nightEnvironment(), {});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        calls = callsOfANight(trace, temp.path());
    }
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    const char* const kNames[] = {"SIGTERM", "SIGINT", "SIGHUP"};
    constexpr std::size_t kPerKind = 8;
    int stopped = 0, saved = 0;
    for (const auto& [syscall, seen] : calls) {
        for (std::size_t k = 0; k < std::min(kPerKind, seen.size()); ++k) {
            const Call& call = seen[(seen.size() - 1) * k / (kPerKind - 1)];
            const std::size_t s = (k + syscall.size()) % 3;
            SCOPED_TRACE(std::string(kNames[s]) + " at " + call.line.substr(0, 160));
            SweepDir temp;
            sample::writeSampleWorld(temp.dir());
            const std::string log = logs.path() + "/nights.log";
            ::unlink(log.c_str());
            const std::string inject =
                "inject=" + syscall + ":signal=" + kNames[s] + ":when=" + std::to_string(call.when);
            const LimitedResult r =
                runLimited({kStrace, "-f", "-o", "/dev/null", "-e", inject, qivvarnPath(), "--log", log}, temp.path(),
                           nightEnvironment(), {.guardSeconds = 20});
            ASSERT_FALSE(r.timedOut());
            const std::string text = readWholeFile(GameDir(logs.path()), "nights.log");
            ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            EXPECT_FALSE(GameDir(temp.path()).exists(kLockFile));
            const DirectoryBytes left = directoryBytes(temp.path());
            if (r.exitCode == 128 + kSignals[s]) {
                ++stopped;
                EXPECT_NE(text.find(std::string("exit=") + std::to_string(r.exitCode) + " outcome=\"stopped: " +
                                    kNames[s] + "; nothing was saved\""),
                          std::string::npos)
                    << text;
                EXPECT_TRUE(left == night.before) << "changed" << differences(left, night.before);
            } else {
                ASSERT_EQ(r.exitCode, 0) << r.err;
                ++saved;
                EXPECT_NE(text.find(" exit=0 outcome=\"done"), std::string::npos) << text;
                EXPECT_TRUE(left == night.after) << "differs in" << differences(left, night.after);
            }
        }
    }
    EXPECT_GT(stopped, 0);
    EXPECT_GT(saved, 0);
    ::testing::Test::RecordProperty("stopped", std::to_string(stopped));
    ::testing::Test::RecordProperty("saved", std::to_string(saved));
}

// A stop signal while a dry run writes its copy of the game: the run ends
// with 128 + the signal, the game as it was, and the copy gone with the
// directory the dry run made, so that the retry finds it as it was.
TEST(SystemCallFaults, AStopSignalDuringADryRunsCopyLeavesNoCopy) {
    if (const std::string why = whyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    TempGameDir temp, outside;
    sample::writeSampleWorld(temp.dir());
    const DirectoryBytes before = directoryBytes(temp.path());
    const std::string into = outside.path() + "/after";
    for (const int when : {1, 12, 30}) {
        SCOPED_TRACE("SIGTERM at write " + std::to_string(when));
        const std::string inject = "inject=pwrite64:signal=SIGTERM:when=" + std::to_string(when);
        const LimitedResult r = runLimited({kStrace, "-f", "-o", "/dev/null", "-e", inject, qivvarnPath(), "--dry-run", "--into", into},
                                           temp.path(), nightEnvironment(), {.guardSeconds = 20});
        ASSERT_FALSE(r.timedOut());
        EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
        EXPECT_EQ(pathKind(into), PathKind::Missing);
        EXPECT_TRUE(directoryBytes(temp.path()) == before);
    }
}

// A stop signal while the site is published waits until its pages are in
// place or gone: no temporary copy of a page stays in the web directory.
TEST(SystemCallFaults, AStopSignalWhilePublishingLeavesNoTemporaryPage) {
    if (const std::string why = whyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    TempGameDir temp, outside;
    sample::writeSampleWorld(temp.dir());
    const std::string web = outside.path() + "/web";
    for (const int when : {1, 10, 30}) {
        SCOPED_TRACE("SIGTERM at write " + std::to_string(when));
        const std::string inject = "inject=write:signal=SIGTERM:when=" + std::to_string(when);
        const LimitedResult r = runLimited({kStrace, "-f", "-o", "/dev/null", "-e", inject, std::string(QIV_QIVVIEW_PATH), "--into", web},
                                           temp.path(), nightEnvironment(), {.guardSeconds = 20});
        ASSERT_FALSE(r.timedOut());
        EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
        std::vector<std::string> left;
        for (const std::string& dir : {web, web + "/news", web + "/players", web + "/.qivview"})
            if (pathKind(dir) == PathKind::Directory)
                for (const std::string& name : listDirectory(GameDir(dir)))
                    if (name.starts_with(".") && name.size() > 7 && name[name.size() - 7] == '.') left.push_back(dir + "/" + name);
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

}  // namespace
}  // namespace qiv::test
