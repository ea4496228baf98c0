// The game directory's lock, as both programs meet it: a run started while
// another holds the lock stops at once with exit code 75 and one line on
// standard error, having touched nothing; a lock file left by a crashed run
// holds nobody back.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/formats/exit_codes.hpp"
#include "platform/store/dir_lock.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

std::map<std::string, std::string> filesOf(GameDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(dir)) files[name] = readWholeFile(dir, name);
    return files;
}

const std::vector<std::pair<std::string, std::string>> kClock{{"QIV_CLOCK", clockText(defaultTime())}};

struct Program {
    std::string path;
    std::string workDone;  // what its console shows when it has done its work
};

std::vector<Program> programs() {
    std::vector<Program> all{{qivvarnPath(), "Done!"}};
    if (!qivcolPath().empty()) all.push_back({qivcolPath(), " -> "});  // a name coloured
    return all;
}

TEST(DirectoryLock, ARunStartedWhileTheLockIsHeldEndsWith75AndTouchesNothing) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.path);
        TempGameDir temp;
        sample::writeSampleWorld(temp.dir());
        GameDir holderDir(temp.path());
        const std::optional<DirectoryLock> held = DirectoryLock::acquire(holderDir);
        ASSERT_TRUE(held.has_value());
        const auto before = filesOf(temp.dir());

        const ProcessResult r = runProgram(program.path, {}, temp.path(), kClock);
        EXPECT_EQ(r.exitCode, exit_code::kLocked);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(kLockFile), std::string::npos) << r.err;
        EXPECT_EQ(filesOf(temp.dir()), before);
    }
}

TEST(DirectoryLock, ALockFileLeftByACrashedRunIsTakenOver) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.path);
        TempGameDir temp;
        sample::writeSampleWorld(temp.dir());
        sample::writeBytes(temp.dir(), kLockFile, "4242\n");  // nobody holds it any more

        const ProcessResult r = runProgram(program.path, {}, temp.path(), kClock);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(program.workDone), std::string::npos) << "the run did its work";
        EXPECT_FALSE(temp.exists(kLockFile)) << "the lock goes with the run that held it";
    }
}

}  // namespace
}  // namespace qiv::test
