// A night on the sample world with something hostile in place of one of the
// files it reads or writes: a link to a file outside the game directory, a
// link to nothing, a FIFO, a socket, a directory. No file outside the game
// is touched, no run hangs, every run ends with its number and releases the
// lock, and a refused night leaves the directory exactly as it was.
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/formats/exit_codes.hpp"
#include "platform/store/dir_lock.hpp"
#include "tests/reliability/limited_run.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

enum class Hostile { OutsideLink, DanglingLink, Fifo, Socket, Directory };

const char* kindName(Hostile h) {
    switch (h) {
    case Hostile::OutsideLink: return "a link to an outside file";
    case Hostile::DanglingLink: return "a link to nothing";
    case Hostile::Fifo: return "a FIFO";
    case Hostile::Socket: return "a socket";
    case Hostile::Directory: return "a directory";
    }
    return "?";
}

// What stands under a name, as far as a run could change it: a regular
// file's bytes, a link's target, the kind of anything else, and the names
// in a directory.
std::string describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "absent";
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return "link to " + target;
    }
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISDIR(st.st_mode)) {
        std::string names = "directory:";
        for (const std::string& n : listDirectory(GameDir(path))) names += " " + n;
        return names;
    }
    return "file " + readWholeFile(GameDir(path.substr(0, path.rfind('/'))), path.substr(path.rfind('/') + 1));
}

using Entries = std::map<std::string, std::string>;
Entries entriesOf(const std::string& dir) {
    Entries out;
    for (const std::string& name : listDirectory(GameDir(dir))) out[name] = describe(dir + "/" + name);
    return out;
}

// The outside file with its modification time, to the nanosecond.
std::string stamped(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "absent";
    return describe(path) + " @" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

void makeHostile(Hostile kind, const std::string& at, const std::string& outsideFile, const std::string& nowhere) {
    switch (kind) {
    case Hostile::OutsideLink: ASSERT_EQ(::symlink(outsideFile.c_str(), at.c_str()), 0); break;
    case Hostile::DanglingLink: ASSERT_EQ(::symlink(nowhere.c_str(), at.c_str()), 0); break;
    case Hostile::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
    case Hostile::Directory: ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); break;
    case Hostile::Socket: {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(at.size(), sizeof addr.sun_path);
        at.copy(addr.sun_path, at.size());
        ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(s);
        break;
    }
    }
}

TEST(HostileDirectory, NothingOutsideIsTouchedNoRunHangsAndARefusedNightSavesNothing) {
    struct Target {
        const char* name;
        int exitCode;  // what the night ends with; 0: it never opens the name
        bool withoutTimeDat = false;
    };
    // Every file the night reads or writes on the sample world, and the
    // names it only creates (a player's new mailbox, the news, the backups).
    const Target targets[] = {
        {"MAIL5.DAT", dos::kAccessDenied},    {"LOGNOW.TXT", dos::kAccessDenied},
        {"PLAYER.QIV", dos::kAccessDenied},   {"PLAYER.TMP", dos::kAccessDenied},
        {"BAR.TMP", dos::kAccessDenied},      {"LENEMY.QIV", dos::kAccessDenied},
        {"LENEMY.POS", dos::kAccessDenied},   {"VARNTIME.QIV", dos::kAccessDenied},
        {"PLAYER.DAT", dos::kAccessDenied},   {"QIVVARN.CFG", dos::kAccessDenied},
        {"TIME.DAT", dos::kAccessDenied},     {"GOODSAY.DAT", dos::kAccessDenied},
        {"LENEMY.DAT", dos::kAccessDenied},   {"MAIL22.DAT", dos::kAccessDenied},  // an NPC's mailbox
        {"QIVVARN.LCK", dos::kAccessDenied},  {"QIVTEXTS.JSON", exit_code::kTextsRefused},
        // The calendar's day stamp is consulted only without VARN's TIME.DAT.
        {"QIVTIME.DAT", exit_code::kDone},    {"QIVTIME.DAT", dos::kAccessDenied, true},
    };
    const Hostile kinds[] = {Hostile::OutsideLink, Hostile::DanglingLink, Hostile::Fifo, Hostile::Socket,
                             Hostile::Directory};
    const std::vector<std::pair<std::string, std::string>> env{{"QIV_CLOCK", clockText(defaultTime())}};

    for (const Target& target : targets) {
        for (const Hostile kind : kinds) {
            const std::string what = std::string(target.name) + " is " + kindName(kind) +
                                     (target.withoutTimeDat ? ", no TIME.DAT" : "");
            SCOPED_TRACE(what);
            TempGameDir game;
            sample::writeSampleWorld(game.dir());
            if (target.withoutTimeDat) game.dir().remove("TIME.DAT");
            TempGameDir outside;
            // The outside file holds what the game file would, so that only
            // the refusal of the link can keep the night off it.
            const std::string outsideFile = outside.path() + "/" + target.name;
            if (game.exists(target.name)) sample::writeBytes(outside.dir(), target.name, game.read(target.name));
            else sample::writeBytes(outside.dir(), target.name, "1207\r\n");
            const std::string gamePath = game.path() + "/" + target.name;
            ::unlink(gamePath.c_str());
            makeHostile(kind, gamePath, outsideFile, outside.path() + "/NOWHERE");
            const std::string outsideBefore = stamped(outsideFile);
            const Entries outsideEntries = entriesOf(outside.path());
            const Entries before = entriesOf(game.path());

            const LimitedResult r = runLimited({qivvarnPath()}, game.path(), env, {.guardSeconds = 10});
            ASSERT_FALSE(r.timedOut()) << "the run hangs";
            EXPECT_LT(r.seconds, 1.5) << "the run waits";
            EXPECT_EQ(stamped(outsideFile), outsideBefore) << "the outside file changed";
            EXPECT_EQ(entriesOf(outside.path()), outsideEntries) << "a file was made outside";
            const Entries after = entriesOf(game.path());
            if (target.name != std::string(kLockFile)) {
                EXPECT_FALSE(after.contains(kLockFile)) << "the lock is left";
            }
            ASSERT_EQ(r.exitCode, target.exitCode) << r.err;
            if (r.exitCode == 0) {
                EXPECT_EQ(after.at(target.name), before.at(target.name));
                continue;
            }
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_NE(r.err.find(std::string("I/O error 5 (access denied") + (kind == Hostile::OutsideLink ||
                                                                             kind == Hostile::DanglingLink
                                                                         ? ": a symbolic link, not followed)"
                                                                         : "")),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(target.name), std::string::npos) << r.err;
            EXPECT_EQ(after, before) << r.err;
        }
    }
}

// The run's scratch files have names of its own (QIVVARN.NEW.k for a new
// content, QIVVARN.OLD.k for an old copy): a sysop's file under any other
// name, however like a scratch file's, is left alone by every night, and
// one under such a name with no journal that needs it is litter of an
// interrupted run that the next start deletes.
TEST(HostileDirectory, OnlyTheRunsOwnScratchNamesAreTakenForLitter) {
    struct Case {
        const char* name;
        bool litter;
    };
    const Case cases[] = {
        {"DARKBAR.TXT.QIVNEW", false}, {"MAIL21.DAT.QIVOLD", false}, {"QIVVARN.NEW", false},
        {"QIVVARN.OLD.x", false},      {"QIVVARN.NEW.1.BAK", false}, {"QIVVARN.NEW.0", true},
        {"QIVVARN.OLD.12", true},
    };
    const SampleNight& night = undisturbedSampleNight();
    const std::vector<std::pair<std::string, std::string>> env{{"QIV_CLOCK", clockText(defaultTime())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempGameDir game;
        sample::writeSampleWorld(game.dir());
        sample::writeBytes(game.dir(), c.name, "the sysop's own\r\n");
        const LimitedResult r = runLimited({qivvarnPath()}, game.path(), env, {.guardSeconds = 10});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        DirectoryBytes left = directoryBytes(game.path());
        if (!c.litter) {
            EXPECT_EQ(left.at(c.name), "the sysop's own\r\n");
            left.erase(c.name);
        }
        EXPECT_TRUE(left == night.after) << differences(left, night.after);
    }
}

}  // namespace
}  // namespace qiv::test
