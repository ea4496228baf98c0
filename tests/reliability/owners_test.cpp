// A night run as root in a game directory that belongs to the BBS user:
// every file keeps its owner, group and mode, the files it creates belong
// to the directory's owner, and the next night, run as that user, is an
// undisturbed one.
#include <grp.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/store/commit.hpp"
#include "platform/store/dir_lock.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

constexpr uid_t kBbsUser = 1234;
constexpr gid_t kBbsGroup = 1235;

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owner&) const = default;
};

std::map<std::string, Owner> ownersOf(const std::string& path) {
    std::map<std::string, Owner> out;
    for (const auto& [name, bytes] : directoryBytes(path)) {
        struct stat st {};
        EXPECT_EQ(::stat((path + "/" + name).c_str(), &st), 0);
        out[name] = {st.st_uid, st.st_gid, st.st_mode & 07777};
    }
    return out;
}

// A sample game in `d` that is the BBS user's: the directory 0770, its
// files 0660, or every other one 0640 when `mixed`.
void bbsUsersSampleGame(SweepDir& d, bool mixed = false) {
    sample::writeSampleWorld(d.dir());
    ASSERT_EQ(::chmod(d.path().c_str(), 0770), 0);
    ASSERT_EQ(::chown(d.path().c_str(), kBbsUser, kBbsGroup), 0);
    int k = 0;
    for (const auto& [name, bytes] : directoryBytes(d.path())) {
        const std::string file = d.path() + "/" + name;
        ASSERT_EQ(::chown(file.c_str(), kBbsUser, kBbsGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), mixed && (++k % 2) == 0 ? 0640 : 0660), 0);
    }
}

// VARN's day moves on, and the second night runs, as the BBS user.
void secondNightAsTheBbsUser(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kBbsGroup) != 0 || ::setuid(kBbsUser) != 0) ::_exit(99);
        sample::writeText(GameDir(path), "TIME.DAT", {"1208", "0"});
        const NightResult r = runNightInProcess(path, daysLater(defaultTime(), 1));
        ::_exit(r.report.empty() ? r.exitCode : 98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Owners, ARootNightKeepsTheBbsUsersFilesAndTheirModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    SweepDir reference, game;
    for (SweepDir* d : {&reference, &game}) ASSERT_NO_FATAL_FAILURE(bbsUsersSampleGame(*d, true));
    const std::map<std::string, Owner> before = ownersOf(game.path());
    ASSERT_EQ(runNightInProcess(game.path(), defaultTime()).exitCode, 0);
    for (const auto& [name, owner] : ownersOf(game.path())) {
        SCOPED_TRACE(name);
        if (const auto was = before.find(name); was != before.end()) {
            EXPECT_TRUE(owner == was->second) << "owner " << owner.uid << ":" << owner.gid << " mode " << std::oct << owner.mode;
        } else {
            EXPECT_EQ(owner.uid, kBbsUser);
            EXPECT_EQ(owner.gid, kBbsGroup);
        }
    }
    secondNightAsTheBbsUser(game.path());

    // The same two nights, both as root, leave the same game.
    ASSERT_EQ(runNightInProcess(reference.path(), defaultTime()).exitCode, 0);
    sample::writeText(reference.dir(), "TIME.DAT", {"1208", "0"});
    ASSERT_EQ(runNightInProcess(reference.path(), daysLater(defaultTime(), 1)).exitCode, 0);
    const DirectoryBytes left = directoryBytes(game.path()), undisturbed = directoryBytes(reference.path());
    EXPECT_TRUE(left == undisturbed) << "differs in" << differences(left, undisturbed);
}

// The sysop who is not the BBS user but shares its group (umask 002): a
// file written anew keeps the game's group and mode, a new file gets the
// game's group, and the BBS user's next night finds every file its own to
// write.
TEST(Owners, ANightOfAMemberOfTheGamesGroupKeepsTheGroupAndTheModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    constexpr uid_t kSysop = 1236;
    constexpr gid_t kSysopGroup = 1237;
    SweepDir game;
    ASSERT_NO_FATAL_FAILURE(bbsUsersSampleGame(game));
    const std::map<std::string, Owner> before = ownersOf(game.path());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::umask(002);
        if (::setgroups(1, &kBbsGroup) != 0 || ::setgid(kSysopGroup) != 0 || ::setuid(kSysop) != 0) ::_exit(99);
        const NightResult r = runNightInProcess(game.path(), defaultTime());
        // What a file written anew through a scratch file is made as.
        GameDir dir(game.path());
        const std::unique_ptr<CommitDisk> disk = posixDisk(dir.fd(), game.path(), false);
        disk->close(disk->create("QIVVARN.NEW.0", "BAR.TXT"), "QIVVARN.NEW.0");
        ::_exit(r.report.empty() ? r.exitCode : 98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::map<std::string, Owner> after = ownersOf(game.path());
    EXPECT_TRUE(after.at("QIVVARN.NEW.0") == (Owner{kSysop, kBbsGroup, 0660}));
    after.erase("QIVVARN.NEW.0");
    ::unlink((game.path() + "/QIVVARN.NEW.0").c_str());
    for (const auto& [name, owner] : after) {
        SCOPED_TRACE(name);
        EXPECT_EQ(owner.gid, kBbsGroup);
        if (const auto was = before.find(name); was != before.end()) { EXPECT_EQ(owner.mode, was->second.mode) << std::oct << owner.mode; }
    }
    secondNightAsTheBbsUser(game.path());
}

// A member of the game's group whose umask takes the group's write bit is
// told that VARN will not write the files the run creates.
TEST(Owners, AGroupMemberIsToldOfAUmaskThatShutsTheGameOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    for (const char* mask : {"022", "002"}) {
        SCOPED_TRACE(std::string("umask ") + mask);
        SweepDir game;
        ASSERT_NO_FATAL_FAILURE(bbsUsersSampleGame(game));
        const std::string run = std::string("umask ") + mask +
                                "; exec setpriv --reuid 1236 --regid 1237 --groups 1235 " + qivvarnPath();
        const ProcessResult r = runProgram("/bin/sh", {"-c", run}, game.path(), {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("you own neither this directory nor PLAYER.DAT"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("set umask 002 first") != std::string::npos, mask[1] == '2') << r.err;
    }
}

// The night log a root run starts in the BBS user's logs folder is the BBS
// user's, who adds to it on the nights after.
TEST(Owners, ANightLogARootRunStartsBelongsToTheFoldersOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    SweepDir game, logs;
    sample::writeSampleWorld(game.dir());
    ASSERT_EQ(::chown(logs.path().c_str(), kBbsUser, kBbsGroup), 0);
    const std::string log = logs.path() + "/nights.log";
    const ProcessResult r = runProgram(qivvarnPath(), {"--log", log}, game.path(), {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kBbsUser);
    EXPECT_EQ(st.st_gid, kBbsGroup);
}

// A run killed as root (or as another member of the group) leaves its lock
// file, which the BBS user may not write: the BBS user's next run takes it
// over all the same, and removes it when done.
TEST(Owners, TheBbsUserTakesOverALockFileAnotherUsersKilledRunLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    SweepDir game;
    ASSERT_EQ(::chown(game.path().c_str(), kBbsUser, kBbsGroup), 0);
    sample::writeBytes(game.dir(), kLockFile, "4242\n");
    const std::string lock = game.path() + "/" + kLockFile;
    ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kBbsGroup) != 0 || ::setuid(kBbsUser) != 0) ::_exit(99);
        try {
            GameDir dir(game.path());
            const bool taken = DirectoryLock::acquire(dir).has_value();
            ::_exit(taken ? 0 : 97);
        } catch (const IoError& e) {
            ::_exit(e.code());
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(game.dir().exists(kLockFile));
}

}  // namespace
}  // namespace qiv::test
