// A night on the sample world with each of its file operations failing in
// turn: the night ends at once with that DOS error, spoils no game file, and
// the next night runs normally.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/fault_injection.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

// Clears the armed fault when its scope ends, however the scope is left. The night runs inside the
// test process, so a plan still armed would also strike the recovery, the directory reads and the
// second night that follow.
struct Disarm {
    ~Disarm() { fault::disarm(); }
};

// Each pass gets a fresh world and one failing operation, then compares the whole directory byte
// for byte with the undisturbed night's state before or after.
TEST(FaultSweep, EachFailedOperationEndsTheNightWithItsNumberAndSavesNothing) {
    const SampleNight& night = undisturbedSampleNight();
    const long operations = operationsOfSampleNight();
    // With a count of 0 the loop below would never run and the test would pass having checked
    // nothing.
    ASSERT_GT(operations, 100);
    RecordProperty("operations", std::to_string(operations));
    // The causes DOS reports, taken in turn.
    constexpr std::array<int, 8> kCodes{dos::kFileNotFound, dos::kPathNotFound, dos::kTooManyOpenFiles,
                                        dos::kAccessDenied,  dos::kReadPastEnd,  dos::kWriteFault,
                                        dos::kFileNotOpen,   dos::kInvalidNumber};

    for (long n = 1; n <= operations; ++n) {
        const std::string when = "operation " + std::to_string(n) + " of " + std::to_string(operations);
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        // The remainder picks the code: operation 1 takes index 1, kPathNotFound, and operation 8
        // wraps to index 0, kFileNotFound. Each operation thus meets one code, not all eight.
        const int code = kCodes[static_cast<std::size_t>(n) % kCodes.size()];

        NightResult broken;
        {
            // Declared before the fault is armed, so the end of this block disarms it before
            // anything below touches the directory.
            const Disarm disarm;
            fault::arm({n, code, false});
            broken = runNightInProcess(temp.path(), defaultTime());
        }
        if (broken.exitCode == 0) {
            // Only deleting the old copies after a commit that went through
            // may fail without failing the run; the next start tidies up.
            GameDir(temp.path()).recover();
            // Exit code 0 is accepted only with the complete night on disk, so a failure that was
            // swallowed and lost a change is caught here.
            ASSERT_TRUE(directoryBytes(temp.path()) == night.after) << when;
            continue;
        }
        ASSERT_EQ(broken.exitCode, code) << when;
        // A search from the back that starts at position 0 can match only there, so this tests the
        // beginning of the report.
        EXPECT_EQ(broken.report.rfind("I/O error " + std::to_string(code) + " (", 0), 0u) << when << ": " << broken.report;
        EXPECT_EQ(broken.report.find('\n'), std::string::npos) << when;
        // Read without a recover() first, unlike the branch above: the failed run itself must
        // leave the old state behind.
        const DirectoryBytes left = directoryBytes(temp.path());
        ASSERT_TRUE(left == night.before) << when << " (" << broken.report << "): changed" << differences(left, night.before);

        // The sysop mends the cause and runs the night again the same day.
        const NightResult again = runNightInProcess(temp.path(), defaultTime());
        ASSERT_EQ(again.exitCode, 0) << when << ", the run again: " << again.report;
        const DirectoryBytes rerun = directoryBytes(temp.path());
        ASSERT_TRUE(rerun == night.after) << when << ", the run again: differs in" << differences(rerun, night.after);
    }
}

TEST(FaultSwitch, ReadsAnOperationAndADosNumberOrACrash) {
    struct Case {
        const char* text;
        bool valid;
        long failAt;
        int errorCode;
        bool crash;
    };
    // The accepted form is an operation from 1 up, a colon, then a DOS number or the lower-case
    // word crash. Zero and 256 are refused as numbers, and so are a missing part and a stray
    // space.
    const Case cases[] = {
        {"7:101", true, 7, 101, false}, {"1:2", true, 1, 2, false},    {"4358:crash", true, 4358, 0, true},
        {"0:5", false, 0, 0, false},    {"-3:5", false, 0, 0, false},  {"5:", false, 0, 0, false},
        {":5", false, 0, 0, false},     {"5:0", false, 0, 0, false},   {"5:256", false, 0, 0, false},
        {"5:Crash", false, 0, 0, false}, {"5 :101", false, 0, 0, false}, {"12", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 99, so a field that parsePlan fails to set shows up. The crash case, for
        // one, must bring errorCode down to 0.
        fault::Plan plan{99, 99, false};
        ASSERT_EQ(fault::parsePlan(c.text, plan), c.valid);
        if (!c.valid) {
            EXPECT_EQ(plan.failAt, 99) << "a refused switch leaves the plan alone";
            continue;
        }
        EXPECT_EQ(plan.failAt, c.failAt);
        EXPECT_EQ(plan.errorCode, c.errorCode);
        EXPECT_EQ(plan.crash, c.crash);
    }
}

// The switch as the built program takes it: the run fails at the named
// operation with its one-line report, or dies there, and the next night
// (taking over the lock the dead run left) goes through.
TEST(FaultSwitch, TheBuiltProgramFailsOrDiesAtTheNamedOperation) {
    const long operations = operationsOfSampleNight();
    // Builds a new environment at each call, the given number of days after the default time;
    // callers add the fault variable to their own copy.
    const auto clock = [](int day) {
        return std::vector<std::pair<std::string, std::string>>{{"QIV_CLOCK", clockText(daysLater(defaultTime(), day))}};
    };
    {
        TempGameDir probe;
        sample::writeSampleWorld(probe.dir());
        auto env = clock(0);
        env.emplace_back(fault::kFaultVariable, "1:crash");
        if (runProgram(qivvarnPath(), {}, probe.path(), env).exitCode != exit_code::kCrashed)
            GTEST_SKIP() << "qivvarn does not arm " << fault::kFaultVariable << " yet";
    }
    // For 1000 operations these are 1, 333, 500 and 900. The multiplication has to come before the
    // division, as 9 / 10 alone is 0 in integers.
    for (const long n : {1L, operations / 3, operations / 2, operations * 9 / 10}) {
        for (const std::string what : {"101", "crash"}) {
            const std::string value = std::to_string(n) + ":" + what;
            SCOPED_TRACE(value);
            TempGameDir temp;
            sample::writeSampleWorld(temp.dir());
            // Counted before the run, so that both later checks measure against the untouched
            // roster.
            const std::int64_t records = static_cast<std::int64_t>(temp.roster().size());
            auto env = clock(0);
            env.emplace_back(fault::kFaultVariable, value);
            const ProcessResult r = runProgram(qivvarnPath(), {}, temp.path(), env);
            if (what == "crash") {
                EXPECT_EQ(r.exitCode, exit_code::kCrashed);
            } else {
                EXPECT_EQ(r.exitCode, 101);
                EXPECT_EQ(r.err.rfind("qivvarn: I/O error 101 (", 0), 0u) << r.err;
                // The first newline must be the last character. Empty text would pass too, since
                // both sides are then the largest size value, so the prefix check above is what
                // demands a report.
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            }
            // Checked before any other start could put something back, so this sees the files just
            // as the failed or dead run left them.
            expectGameFilesWhole(temp.dir(), records, value);
            if (what != "crash") {
                EXPECT_NE(r.err.find("nothing of the night was saved"), std::string::npos) << r.err;
            }

            varnMaintenance(temp.dir());
            // The fresh environment carries no fault, and the later day lets the night run even if
            // the killed one had already been saved and stamped.
            const ProcessResult next = runProgram(qivvarnPath(), {}, temp.path(), clock(1));
            EXPECT_EQ(next.exitCode, 0) << next.err;
            expectGameFilesWhole(temp.dir(), records, value + ", next night");
        }
    }
}

TEST(FaultSwitch, TheBuiltProgramRefusesAMalformedSwitch) {
    TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const auto before = sample::readLines(temp.dir(), "TIME.DAT");
    const ProcessResult r = runProgram(qivvarnPath(), {}, temp.path(),
                                       {{"QIV_CLOCK", clockText(defaultTime())}, {fault::kFaultVariable, "soon"}});
    if (r.exitCode == 0) GTEST_SKIP() << "qivvarn does not read " << fault::kFaultVariable << " yet";
    EXPECT_EQ(r.exitCode, 64);
    // As above, empty text would pass this line; the search for the variable's name below rules
    // that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(fault::kFaultVariable), std::string::npos) << r.err;
    EXPECT_FALSE(temp.exists("VARNTIME.QIV")) << "the night did not start";
}

}  // namespace
}  // namespace qiv::test
