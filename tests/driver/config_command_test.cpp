// qivvarn --config and --config set on the files sysops have: what the
// command says about each, that set keeps every byte it is not told to
// change, and that a night reads the switches exactly as --config shows them.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/roster.hpp"
#include "core/tables/switches.hpp"
#include "driver/driver.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::Harness;
using test::ProcessResult;

ProcessResult qivvarn(Harness& h, std::vector<std::string> args) {
    return test::runProgram(test::qivvarnPath(), args, h.temp.path());
}

// The switch lines of --config: key -> "on", "off" or "missing".
std::map<std::string, std::string> shownSwitches(const std::string& out) {
    // A line counts only if it starts with a number followed by a known key, and that number is
    // the position of the key in the switch table. Headings and repair advice drop out, and so
    // does a switch printed under a wrong number, which callers then notice as a missing key.
    std::map<std::string, std::string> shown;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int position = 0;
        std::string key, state;
        if (words >> position >> key >> state && findSwitch(key) && findSwitch(key)->position == position)
            shown[key] = state;
    }
    return shown;
}

// What a night reads, switch by switch; nullopt when it cannot read the file.
std::optional<RunConfig> nightReads(Harness& h, int& failure) {
    // The night's own loader runs in this process on the harness state, so the test sees the
    // parsed switches directly. The I/O error code goes out through failure, which stays untouched
    // when the read succeeds.
    try {
        loadRunConfig(h.state);
        return h.state.config;
    } catch (const IoError& e) {
        failure = e.code();
        return std::nullopt;
    }
}

void expectNightReadsWhatIsShown(Harness& h, const std::map<std::string, std::string>& shown) {
    int failure = 0;
    const std::optional<RunConfig> read = nightReads(h, failure);
    ASSERT_TRUE(read.has_value()) << "the night fails with " << failure;
    // shownSwitches admits known keys only, so equal sizes mean that every switch was shown and
    // the at() calls below cannot throw. A switch shown as missing would match neither on nor off.
    ASSERT_EQ(shown.size(), kSwitches.size());
    for (const SwitchRow& row : kSwitches)
        EXPECT_EQ(shown.at(std::string(row.key)), (*read).*row.member ? "on" : "off") << row.key;
}

// One kind of QIVVARN.CFG and what is expected of it; nightReadsIt chooses between comparing the
// switches and checking the read error.
struct FileCase {
    const char* what;
    std::optional<std::string> bytes;  // nullopt: no QIVVARN.CFG
    std::vector<std::string> said;     // parts of what --config says first
    bool nightReadsIt;
};

// The length is given because the bytes include NULs; without it the string would end after five.
// The values 2 and 255 are neither 0 nor 1, so a set that rewrote untouched switches as plain 0 or
// 1 would be caught.
const std::string k14 = std::string("\1\1\1\1\1\0\1\2\1\1\377\1\1\0", 14);

TEST(ConfigCommand, SetRoundTripsOnEveryKindOfFile) {
    // In the text files the character 0 is byte 48, not a zero byte, so a night takes it as on.
    // The repair line turns the digits into assignments: zeros at indexes 0 and 9 become taxes=off
    // and bank-robbery=off.
    const FileCase cases[] = {
        {"missing", std::nullopt, {"QIVVARN.CFG is not there: every switch is on."}, true},
        {"3 bytes", std::string("\0\1\1", 3),
         {"QIVVARN.CFG: 3 bytes, shorter than 14: a night stops reading it with I/O error 100.",
          "Repair: qivvarn --config set "},
         false},
        {"14 bytes", k14, {"QIVVARN.CFG: 14 bytes, one per switch."}, true},
        {"20 bytes", k14 + "extra!", {"QIVVARN.CFG: 20 bytes; the night reads the first 14, --config set keeps the other 6."}, true},
        {"text digits", std::string("01111111101111\n"),
         {"text digits \"01111111101111\"", "a night reads every switch as on",
          "Repair: qivvarn --config set taxes=off bank-robbery=off\n"},
         true},
        {"3 text digits", std::string("011"),
         {"3 bytes, shorter than 14: a night stops reading it with I/O error 100.",
          "It holds the text digits \"011\", not bytes.\n", "Repair: qivvarn --config set taxes=off   ("},
         false},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // An empty roster is enough: set only wants PLAYER.DAT to be there, as the refusal test
        // below shows.
        sample::writeBytes(h.temp.dir(), kRosterFile, "");
        if (c.bytes) sample::writeBytes(h.temp.dir(), kConfigFile, *c.bytes);

        const ProcessResult shown = qivvarn(h, {"--config"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        for (const std::string& part : c.said) EXPECT_NE(shown.out.find(part), std::string::npos) << shown.out;
        if (c.nightReadsIt) {
            expectNightReadsWhatIsShown(h, shownSwitches(shown.out));
        } else {
            // A file shorter than 14 bytes must stop the night with the same read error that
            // --config announced, and a switch beyond its three bytes is listed as missing.
            int failure = 0;
            EXPECT_FALSE(nightReads(h, failure).has_value());
            EXPECT_EQ(failure, dos::kReadPastEnd);
            EXPECT_EQ(shownSwitches(shown.out).at("flirting"), "missing");
        }

        // Two switches go off, one spelled off and the other 0, and one goes on, so both
        // directions and both spellings of off are written.
        const ProcessResult set = qivvarn(h, {"--config", "set", "dirty-tricks=off", "bank-robbery=0", "taxes=on"});
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.err, "");
        const std::string after = h.temp.read(kConfigFile);
        const std::string before = c.bytes.value_or("");
        // A short or missing file grows to 14 bytes and a longer one keeps its length: 0 and 3
        // become 14, 15 stays 15, 20 stays 20.
        ASSERT_EQ(after.size(), std::max<std::size_t>(before.size(), 14));
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(i);
            // Index 6 is dirty-tricks, 9 is bank-robbery and 0 is taxes. They are tested before
            // the old size because set writes them even where the file had no such byte. For the
            // 3-byte file, 1 and 2 are kept and the rest of 3 to 13 become 1.
            if (i == 6 || i == 9) EXPECT_EQ(after[i], '\0');
            else if (i == 0) EXPECT_EQ(after[i], '\1');
            else if (i < before.size()) EXPECT_EQ(after[i], before[i]) << "kept";
            else EXPECT_EQ(after[i], '\1') << "a missing switch becomes on";
        }
        // A finished set must leave none of these three files behind in the game directory.
        EXPECT_FALSE(h.temp.exists("QIVVARN.CFG.QIVNEW"));
        EXPECT_FALSE(h.temp.exists("QIVVARN.JNL"));
        EXPECT_FALSE(h.temp.exists("QIVVARN.LCK"));

        // set prints the result, and --config shows the same afterwards.
        const ProcessResult again = qivvarn(h, {"--config"});
        EXPECT_EQ(again.out, set.out);
        const std::map<std::string, std::string> now = shownSwitches(again.out);
        EXPECT_EQ(now.at("dirty-tricks"), "off");
        EXPECT_EQ(now.at("bank-robbery"), "off");
        EXPECT_EQ(now.at("taxes"), "on");
        // Even the text digit files need no more advice: the switches just set are now real 0 and
        // 1 bytes among the digits.
        EXPECT_EQ(again.out.find("Repair"), std::string::npos) << again.out;
        expectNightReadsWhatIsShown(h, now);
    }
}

// A slip in a switch is a usage error; switches set where there is no
// roster would be read by no night: both change nothing.
TEST(ConfigCommand, SetRefusesUnknownKeysAndValuesAndOutsideTheGameAndLeavesTheFile) {
    // The first four are slips in the argument, exit code 64: an unknown key, an unknown value, no
    // equals sign, no key. The last is well formed but run without a roster, exit code 1.
    const struct {
        const char* assignment;
        bool roster;
        int exitCode;
        const char* said;
    } cases[] = {
        {"dirty-trick=off", true, 64, "qivvarn: --config set: "},
        {"thieving=no", true, 64, "qivvarn: --config set: "},
        {"thieving", true, 64, "qivvarn: --config set: "},
        {"=on", true, 64, "qivvarn: --config set: "},
        {"thieving=off", false, 1, "qivvarn: --config set: PLAYER.DAT not found: run it from the VARN directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        Harness h;
        if (c.roster) sample::writeBytes(h.temp.dir(), kRosterFile, "");
        sample::writeBytes(h.temp.dir(), kConfigFile, k14);
        // The listing is taken before the run, so any file the refused command created or removed
        // shows up in the comparison below.
        const std::vector<std::string> files = listDirectory(h.temp.dir());
        // A valid taxes=off comes before the bad argument. Were assignments written one by one,
        // byte 0 would already have changed from 1 to 0, so an untouched file shows that all of
        // them are checked before any is written.
        const ProcessResult r = qivvarn(h, {"--config", "set", "taxes=off", c.assignment});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.said)) << r.err;
        EXPECT_EQ(h.temp.read(kConfigFile), k14);
        EXPECT_EQ(listDirectory(h.temp.dir()), files);
    }
}

// A night with switches set by name runs exactly the deeds left on: the
// whole night's console with --config set equals the one with the bytes
// written by hand.
TEST(ConfigCommand, ANightWithSwitchesSetByNameIsTheNightWithThoseBytes) {
    test::TempGameDir byName, byHand;
    sample::writeSampleWorld(byName.dir());
    sample::writeSampleWorld(byHand.dir());
    ASSERT_EQ(test::runProgram(test::qivvarnPath(), {"--config", "set", "dirty-tricks=off", "magic-tricks=off"},
                               byName.path())
                  .exitCode,
              0);
    // Indexes 6 and 7 are dirty-tricks and magic-tricks; every other switch is on.
    sample::writeBytes(byHand.dir(), kConfigFile, std::string("\1\1\1\1\1\1\0\0\1\1\1\1\1\1", 14));
    // Both nights run at the same fixed time, so the clock cannot make their consoles differ.
    const std::vector<std::pair<std::string, std::string>> clock{{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};
    const ProcessResult a = test::runProgram(test::qivvarnPath(), {}, byName.path(), clock);
    const ProcessResult b = test::runProgram(test::qivvarnPath(), {}, byHand.path(), clock);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(a.out, b.out);
    // The word straight after Performing keeps the three deeds apart: this text is no part of the
    // magic or thieving lines. The thieving line must be present, which shows that the night did
    // get to such deeds and the two absences mean something.
    EXPECT_EQ(a.out.find(" Performing Dirty Trick On "), std::string::npos);
    EXPECT_EQ(a.out.find(" Performing Magic Dirty Trick On "), std::string::npos);
    EXPECT_NE(a.out.find(" Performing Thieving Dirty Trick On "), std::string::npos) << "thieving stays on";
}

}  // namespace
}  // namespace qiv
