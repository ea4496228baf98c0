// qivcol as a sysop runs it, failed or killed at each of its file operations
// in turn, those of its commit included: a failure saves nothing, and a kill
// leaves the roster, once the next start has looked at it, either as it was
// or wholly recoloured. A dry run touches nothing.
#include <string>

#include <gtest/gtest.h>

#include "platform/os/fault_injection.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

const std::pair<std::string, std::string> kClock{"QIV_CLOCK", "2026-12-22 03:15:42.17"};

DirectoryBytes withoutLock(DirectoryBytes files) {
    files.erase("QIVVARN.LCK");  // a killed run's lock file, taken over by the next
    return files;
}

TEST(QivcolAtomic, AFailureSavesNothingAndAKillLeavesTheRosterBeforeOrAfter) {
    TempGameDir reference;
    sample::writeSampleWorld(reference.dir());
    const DirectoryBytes before = directoryBytes(reference.path());
    ASSERT_EQ(runProgram(qivcolPath(), {"*"}, reference.path(), {kClock}).exitCode, 0);
    const DirectoryBytes after = directoryBytes(reference.path());
    ASSERT_NE(before, after);

    long n = 1;
    for (;; ++n) {
        const std::string when = "operation " + std::to_string(n);
        TempGameDir failed;
        sample::writeSampleWorld(failed.dir());
        const ProcessResult f = runProgram(qivcolPath(), {"*"}, failed.path(),
                                           {kClock, {fault::kFaultVariable, std::to_string(n) + ":101"}});
        if (f.exitCode == 0) break;  // past the last operation
        ASSERT_EQ(f.exitCode, 101) << when << ": " << f.err;
        EXPECT_NE(f.err.find("nothing was saved"), std::string::npos) << when << ": " << f.err;
        ASSERT_TRUE(directoryBytes(failed.path()) == before) << when;

        TempGameDir killed;
        sample::writeSampleWorld(killed.dir());
        const ProcessResult k = runProgram(qivcolPath(), {"*"}, killed.path(),
                                           {kClock, {fault::kFaultVariable, std::to_string(n) + ":crash"}});
        ASSERT_EQ(k.exitCode, exit_code::kCrashed) << when;
        GameDir(killed.path()).recover();
        const DirectoryBytes left = withoutLock(directoryBytes(killed.path()));
        ASSERT_TRUE(left == before || left == after) << when << ": differs from after in" << differences(left, after);
    }
    EXPECT_GT(n, 10) << "qivcol made its file operations";

    TempGameDir dry;
    sample::writeSampleWorld(dry.dir());
    const ProcessResult d = runProgram(qivcolPath(), {"--dry-run", "*"}, dry.path(), {kClock});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_NE(d.out.find(" PLAYER.DAT, "), std::string::npos) << d.out;
    EXPECT_TRUE(directoryBytes(dry.path()) == before);
}

}  // namespace
}  // namespace qiv::test
