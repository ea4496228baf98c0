// A night on the sample world killed outright at each of its file operations
// in turn, those of its commit included, as a kill -9 would end it: once the
// next start has put back what the dead run left, the directory is
// either as it was before the night or as an undisturbed night leaves it, and
// the next run the same day leaves it as an undisturbed night does. A dry
// run over what the dead run left sees the game as that start leaves it.
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/fault_injection.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

constexpr int kCrashExit = exit_code::kCrashed;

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

TEST(CrashSweep, ANightKilledAnywhereIsEitherWhollyThereOrNotAtAll) {
    const SampleNight& night = undisturbedSampleNight();
    const long operations = operationsOfSampleNight();
    ASSERT_GT(operations, 100);
    RecordProperty("operations", std::to_string(operations));

    long before = 0, after = 0;
    for (long n = 1; n <= operations; n += kSweepStride) {
        const std::string when = "killed at operation " + std::to_string(n) + " of " + std::to_string(operations);
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        ASSERT_EQ(nightKilledAt(temp.path(), n), kCrashExit) << when;

        SweepDir seen;
        {
            GameDir dir(temp.path(), GameDir::Writes::Staged);
            dir.viewPendingCommit();
            ASSERT_TRUE(writeGameInto(dir, dir.plan(), seen.path())) << when;
        }
        {
            GameDir dir(temp.path());
            dir.recover();
        }
        const DirectoryBytes recovered = directoryBytes(temp.path());
        EXPECT_TRUE(directoryBytes(seen.path()) == recovered)
            << when << ": the dry run saw" << differences(directoryBytes(seen.path()), recovered);
        if (recovered == night.before) ++before;
        else if (recovered == night.after) ++after;
        else FAIL() << when << ": neither before nor after the night; differs from after in" << differences(recovered, night.after);

        // A night saved already is refused by its day stamp and changes nothing.
        const NightResult again = runNightInProcess(temp.path(), defaultTime());
        ASSERT_TRUE(again.report.empty()) << when << ": " << again.report;
        const DirectoryBytes rerun = directoryBytes(temp.path());
        ASSERT_TRUE(rerun == night.after) << when << ", the run again: differs in" << differences(rerun, night.after);
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0) << "the kills after the commit point found the night saved";
}

// A program run between the kill and the next night: what it changes is
// its own, and it destroys nothing the dead run left to put back.
struct Between {
    const char* what;
    std::string program;
    std::vector<std::string> args;
};

std::string qivviewPath() {
    const std::string q = qivvarnPath();
    return q.substr(0, q.rfind('/') + 1) + "qivview";
}

ProcessResult runBetween(const Between& b, const std::string& path) {
    const ProcessResult r = runProgram(b.program, b.args, path, {{"QIV_CLOCK", clockText(defaultTime())}});
    EXPECT_EQ(r.exitCode, 0) << b.what << ": " << r.err;
    return r;
}

TEST(CrashSweep, QivcolConfigSetAndQivviewAfterAKillLeaveTheNextNightAsAnUndisturbedOne) {
    const Between programs[] = {
        {"qivvarn --config set", qivvarnPath(), {"--config", "set", "taxes=on"}},
        {"qivcol", qivcolPath(), {}},
        {"qivview", qivviewPath(), {"roster"}},
        {"qivvarn --config", qivvarnPath(), {"--config"}},
    };
    // Undisturbed: the program, then the night; or the night, then the
    // program (a kill after the commit point).
    std::vector<DirectoryBytes> programFirst, nightFirst;
    for (const Between& b : programs) {
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        runBetween(b, temp.path());
        EXPECT_EQ(runNightInProcess(temp.path(), defaultTime()).exitCode, 0);
        programFirst.push_back(directoryBytes(temp.path()));
        SweepDir other;
        sample::writeSampleWorld(other.dir());
        EXPECT_EQ(runNightInProcess(other.path(), defaultTime()).exitCode, 0);
        runBetween(b, other.path());
        nightFirst.push_back(directoryBytes(other.path()));
    }
    const long operations = operationsOfSampleNight();
    for (long n = 1; n <= operations; n += kSweepStride * 3) {
        const std::size_t k = static_cast<std::size_t>(n / 3) % std::size(programs);
        const std::string when = std::string(programs[k].what) + " after a kill at operation " + std::to_string(n);
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        ASSERT_EQ(nightKilledAt(temp.path(), n), kCrashExit) << when;
        const bool pending = GameDir(temp.path()).exists(kJournalFile);
        const ProcessResult between = runBetween(programs[k], temp.path());
        if (programs[k].args == std::vector<std::string>{"--config"}) {
            EXPECT_EQ(between.out.find("note: an interrupted run left a commit pending") != std::string::npos, pending)
                << when << ": " << between.out;
        }
        const NightResult next = runNightInProcess(temp.path(), defaultTime());
        ASSERT_TRUE(next.report.empty()) << when << ": " << next.report;
        const DirectoryBytes left = directoryBytes(temp.path());
        EXPECT_TRUE(left == programFirst[k] || left == nightFirst[k])
            << when << ": differs from an undisturbed night in" << differences(left, programFirst[k]);
    }
}

}  // namespace
}  // namespace qiv::test
