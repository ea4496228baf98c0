// The built qivvarn as a sysop runs it: a console that goes away does not
// stop the night, and a dry run touches nothing and shows the night it
// would have made.
#include <filesystem>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/formats/exit_codes.hpp"
#include "platform/store/dir_lock.hpp"
#include "tests/reliability/limited_run.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

const std::pair<std::string, std::string> kClock{"QIV_CLOCK", "2026-12-22 03:15:42.17"};

// The game directory after one night of `command` (a shell line in which
// $Q is qivvarn), and the exit code qivvarn gave.
struct ShellNight {
    DirectoryBytes after;
    int qivvarnExit = -1;
};
ShellNight nightThrough(const std::string& command) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    const std::string rc = makeTempDirectory("qivrc-");
    const ProcessResult r = runProgram("/bin/sh", {"-c", "{ \"$Q\"; echo $? > \"$RC/rc\"; } " + command}, t.path(),
                                       {kClock, {"Q", qivvarnPath()}, {"RC", rc}});
    EXPECT_EQ(r.err, "") << command;
    ShellNight n;
    n.after = directoryBytes(t.path());
    GameDir rcDir(rc);
    if (rcDir.exists("rc")) n.qivvarnExit = std::stoi(readWholeFile(rcDir, "rc"));
    removeTree(rc);
    return n;
}

TEST(AtomicNight, AConsoleThatGoesAwayDoesNotStopTheNight) {
    const ShellNight intoFile = nightThrough("> /dev/null");
    ASSERT_EQ(intoFile.qivvarnExit, 0);
    for (const std::string command : {"| head -1", ">&-", "> /dev/full"}) {
        SCOPED_TRACE(command);
        const ShellNight n = nightThrough(command);
        EXPECT_EQ(n.qivvarnExit, 0);
        EXPECT_TRUE(n.after == intoFile.after) << "differs in" << differences(n.after, intoFile.after);
    }
}

struct FileLook {
    std::string bytes;
    ino_t inode;
    std::int64_t size, modified;
    bool operator==(const FileLook&) const = default;
};
std::map<std::string, FileLook> look(const std::string& path) {
    std::map<std::string, FileLook> out;
    GameDir dir(path);
    for (const std::string& name : listDirectory(dir)) {
        struct stat st {};
        ::stat((path + "/" + name).c_str(), &st);
        if (S_ISDIR(st.st_mode)) continue;  // a sysop's own directory in the game
        out[name] = {readWholeFile(dir, name), st.st_ino, st.st_size,
                     st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    }
    return out;
}

TEST(AtomicNight, ADryRunTouchesNothingAndWritesTheNightItWouldMakeIntoADirectory) {
    TempGameDir undisturbed;
    sample::writeSampleWorld(undisturbed.dir());
    const ProcessResult normal = runProgram(qivvarnPath(), {}, undisturbed.path(), {kClock});
    ASSERT_EQ(normal.exitCode, 0) << normal.err;

    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    const auto before = look(t.path());
    const std::string into = makeTempDirectory("qivinto-") + "/night";
    const ProcessResult dry = runProgram(qivvarnPath(), {"--dry-run", "--into", into}, t.path(), {kClock});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_TRUE(look(t.path()) == before) << "a dry run changed the game directory";
    // The same night, console and all, then what it would have saved.
    EXPECT_EQ(dry.out.rfind(normal.out, 0), 0u) << dry.out;
    EXPECT_NE(dry.out.find("Dry run: nothing was saved."), std::string::npos);
    EXPECT_NE(dry.out.find(" PLAYER.DAT, "), std::string::npos) << dry.out;
    const DirectoryBytes wouldBe = directoryBytes(into), was = directoryBytes(undisturbed.path());
    EXPECT_TRUE(wouldBe == was) << "differs in" << differences(wouldBe, was);

    // --into must name an empty or new directory: anything else is refused
    // with 64 before the night, not after it.
    ASSERT_EQ(::symlink((into + "-nowhere").c_str(), (into + "-link").c_str()), 0);  // a link to nothing
    ASSERT_EQ(::symlink((into + "-loop").c_str(), (into + "-loop").c_str()), 0);     // a link to itself
    for (const std::string& refused : {into, into + "/PLAYER.DAT", into + "/PLAYER.DAT/", into + "-gone/copy",
                                       into + "-link", into + "-link/", into + "-loop"}) {
        SCOPED_TRACE(refused);
        const ProcessResult r = runProgram(qivvarnPath(), {"--dry-run", "--into", refused}, t.path(), {kClock});
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("the directory must be empty, or new in a directory that is there"), std::string::npos)
            << r.err;
    }
    ::unlink((into + "-link").c_str());
    ::unlink((into + "-loop").c_str());
    removeTree(into.substr(0, into.rfind('/')));
}

// --into at or under the game directory, by any path, is refused with 64
// before the night: nothing is made there. A copy cut short by a full disk
// (a file size limit here) leaves no partial copy, and the retry goes
// through. A dry run makes no lock file: it locks the directory as a
// reader, so a run that changes the game waits for it (75).
TEST(AtomicNight, ADryRunWritesItsCopyOnlyOutsideTheGameAndWhole) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    ASSERT_EQ(::mkdir((t.path() + "/OLD").c_str(), 0755), 0);
    const std::string outside = makeTempDirectory("qivinto-");
    ASSERT_EQ(::symlink((t.path() + "/OLD").c_str(), (outside + "/into-game").c_str()), 0);
    const auto before = look(t.path());
    const std::string name = t.path().substr(t.path().rfind('/') + 1);
    for (const std::string& into : {std::string("sub"), std::string("."), std::string("./OLD/.."), std::string("OLD"),
                                   std::string("OLD/new"), std::string("./sub/.."), "new/../../" + name + "/x",
                                   t.path() + "/new", "../" + name + "/sub",
                                   outside + "/into-game", outside + "/into-game/new"}) {
        SCOPED_TRACE(into);
        const ProcessResult r = runProgram(qivvarnPath(), {"--dry-run", "--into", into}, t.path(), {kClock});
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find("lies in the game directory"), std::string::npos) << r.err;
        EXPECT_TRUE(look(t.path()) == before);
        EXPECT_FALSE(GameDir(t.path() + "/OLD").exists("new"));
    }

    const std::string into = outside + "/night";
    const LimitedResult full = runLimited({qivvarnPath(), "--dry-run", "--into", into}, t.path(), {kClock},
                                          {.fileSize = 4096});
    EXPECT_EQ(full.exitCode, dos::kWriteFault) << full.err;
    EXPECT_NE(::access(into.c_str(), F_OK), 0) << "a partial copy was left";
    const ProcessResult retry = runProgram(qivvarnPath(), {"--dry-run", "--into", into}, t.path(), {kClock});
    EXPECT_EQ(retry.exitCode, 0) << retry.err;
    EXPECT_TRUE(look(t.path()) == before);

    GameDir reader(t.path());
    const std::optional<DirectoryLock> shared = DirectoryLock::acquire(reader, DirectoryLock::Use::Read);
    ASSERT_TRUE(shared.has_value());
    EXPECT_FALSE(GameDir(t.path()).exists(kLockFile)) << "a reader makes no lock file";
    EXPECT_EQ(runProgram(qivvarnPath(), {"--dry-run"}, t.path(), {kClock}).exitCode, 0) << "readers share the game";
    EXPECT_EQ(runProgram(qivvarnPath(), {}, t.path(), {kClock}).exitCode, exit_code::kLocked);
    EXPECT_TRUE(look(t.path()) == before);
    removeTree(outside);
}

// On a game mounted read-only (a bind mount in a namespace of its own, where
// the kernel allows one), the night is refused with 5 before it changes
// anything, and the dry run, a reader, shows the night all the same.
TEST(AtomicNight, OnAReadOnlyMountTheNightIsRefusedAndTheDryRunRuns) {
    if (runProgram("/usr/bin/unshare", {"-rm", "true"}, "/").exitCode != 0)
        GTEST_SKIP() << "no mount namespace for this user";
    TempGameDir undisturbed;
    sample::writeSampleWorld(undisturbed.dir());
    ASSERT_EQ(runProgram(qivvarnPath(), {}, undisturbed.path(), {kClock}).exitCode, 0);

    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    const auto before = look(t.path());
    const std::string outside = makeTempDirectory("qivinto-");
    const auto readOnly = [&](const std::vector<std::string>& args) {
        std::vector<std::string> line{
            "-rm", "/bin/sh", "-c",
            "mount --bind \"$G\" \"$G\" && mount -o remount,bind,ro \"$G\" && cd \"$G\" && exec \"$Q\" \"$@\"", "sh"};
        line.insert(line.end(), args.begin(), args.end());
        return runProgram("/usr/bin/unshare", line, "/", {kClock, {"G", t.path()}, {"Q", qivvarnPath()}});
    };
    const ProcessResult night = readOnly({});
    EXPECT_EQ(night.exitCode, dos::kAccessDenied) << night.err;
    EXPECT_NE(night.err.find("Read-only file system"), std::string::npos) << night.err;
    const ProcessResult dry = readOnly({"--dry-run", "--into", outside + "/night"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    const DirectoryBytes wouldBe = directoryBytes(outside + "/night"), was = directoryBytes(undisturbed.path());
    EXPECT_TRUE(wouldBe == was) << "differs in" << differences(wouldBe, was);
    EXPECT_TRUE(look(t.path()) == before);
    removeTree(outside);
}

// Whether any process holds a file of the directory `path` open.
bool anyProcessHolds(const std::string& path) {
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code none;
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", none)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), none).string();
            if (target.rfind(path + "/", 0) == 0) return true;
        }
    }
    return false;
}

// No process of the run outlives it: once it has exited, nothing holds a
// file of the game.
TEST(AtomicNight, OnceTheRunHasExitedNoProcessHoldsAGameFile) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    ASSERT_EQ(runProgram(qivvarnPath(), {}, t.path(), {kClock}).exitCode, 0);
    EXPECT_FALSE(anyProcessHolds(t.path()));
}

// Where openat2 is refused (a sandbox that forbids it, EPERM), the run opens
// its files with openat and O_NOFOLLOW, and the night is the same.
TEST(AtomicNight, AnOpenRefusedByASandboxIsMadeAnotherWayAndTheNightIsTheSame) {
    TempGameDir undisturbed;
    sample::writeSampleWorld(undisturbed.dir());
    ASSERT_EQ(runProgram(qivvarnPath(), {}, undisturbed.path(), {kClock}).exitCode, 0);
    const DirectoryBytes after = directoryBytes(undisturbed.path());

    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace to refuse an open";
    TempGameDir refused;
    sample::writeSampleWorld(refused.dir());
    const ProcessResult r = runProgram(
        "/usr/bin/strace", {"-f", "-o", "/dev/null", "-e", "inject=openat2:error=EPERM:when=2", qivvarnPath()},
        refused.path(), {kClock, {"ASAN_OPTIONS", "detect_leaks=0"}});  // LeakSanitizer cannot run under strace
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const DirectoryBytes left = directoryBytes(refused.path());
    EXPECT_TRUE(left == after) << "differs in" << differences(left, after);
}

}  // namespace
}  // namespace qiv::test
