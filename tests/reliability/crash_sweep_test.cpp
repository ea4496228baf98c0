// A night on the sample world killed outright at each of its file operations
// in turn, as a kill -9 would end it: whatever the moment, the
// game files are whole, no scratch file is the only copy of one, no forest
// monster is lost, and the next night runs normally.
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_injection.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

constexpr int kCrashExit = 137;

// The night in a child process, armed to die at operation `n`.
int nightKilledAt(const std::string& path, long n) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        fault::arm({n, 0, true});
        const NightResult r = runNightInProcess(path, defaultTime());
        ::_exit(r.exitCode);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Forking a sanitized test process costs a great deal, so the sanitizer build
// kills the night at every fifth operation only; the ordinary build, which
// CI runs too, kills it at every one.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSweepStride = 5;
#else
constexpr long kSweepStride = 1;
#endif

TEST(CrashSweep, ANightKilledAtAnyOperationLeavesEveryGameFileWholeAndTheNextNightRuns) {
    const long operations = operationsOfSampleNight();
    ASSERT_GT(operations, 100);
    RecordProperty("operations", std::to_string(operations));

    for (long n = 1; n <= operations; n += kSweepStride) {
        const std::string when = "killed at operation " + std::to_string(n) + " of " + std::to_string(operations);
        SweepDir temp;
        GameDir& dir = temp.dir();
        sample::writeSampleWorld(dir);
        const std::int64_t records = static_cast<std::int64_t>(sample::readRoster(temp.dir()).size());
        const std::vector<MonsterRecord> monsters = monstersIn(dir, kMonsterFile);

        ASSERT_EQ(nightKilledAt(temp.path(), n), kCrashExit) << when;
        expectGameFilesWhole(dir, records, when);
        expectNoMonsterLost(dir, monsters, when);

        varnMaintenance(dir);
        const NightResult next = runNightInProcess(temp.path(), daysLater(defaultTime(), 1));
        ASSERT_EQ(next.exitCode, 0) << when << ", next night: " << next.report;
        expectGameFilesWhole(dir, records, when + ", next night");
        expectNoMonsterLost(dir, monsters, when + ", next night");
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace qiv::test
