// The switches of QIVVARN.CFG: reading them from bytes, and the reference's
// table, which must list exactly the program's switches.
#include <gtest/gtest.h>

#include "core/tables/switches.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// Positions count from 1, hence the - 1. The array needs a byte for each row of kSwitches, so a
// new switch needs a new byte here.
TEST(Switches, ABytePerSwitchZeroOffAnythingElseOnAndMissingOnesOn) {
    const std::uint8_t bytes[14] = {0, 1, 2, 255, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0};
    const RunConfig c = RunConfig::fromBytes(bytes);
    for (const SwitchRow& row : kSwitches) {
        const std::uint8_t b = bytes[row.position - 1];
        EXPECT_EQ(c.*row.member, b != 0) << row.key;
    }
    // Only the first byte is passed, and its 0 turns taxes off.
    const RunConfig shortOne = RunConfig::fromBytes(std::span(bytes, 1));
    EXPECT_FALSE(shortOne.taxes);
    EXPECT_TRUE(shortOne.useHostDayCounter) << "a switch past the bytes stays on";
}

TEST(Switches, KeysArePositionsInFileOrderAndUnique) {
    for (std::size_t i = 0; i < kSwitches.size(); ++i) {
        EXPECT_EQ(kSwitches[i].position, static_cast<int>(i) + 1);
        // Looking a key up must lead back to its own row; if two rows shared a key, one of them
        // would get the other's member.
        EXPECT_EQ(findSwitch(kSwitches[i].key)->member, kSwitches[i].member);
    }
    EXPECT_FALSE(findSwitch("dirty_tricks").has_value());
}

// Number, key and description must match the table's row character for character, so a reworded
// description has to change in both places. The reference is read from the source tree when the
// test runs.
TEST(Switches, TheReferenceListsEverySwitchAsTheProgramKnowsIt) {
    const std::string readme = readWholeFile(GameDir(std::string(QIV_SOURCE_DIR) + "/doc"), "reference.md");
    for (const SwitchRow& row : kSwitches) {
        const std::string line = "| " + std::to_string(row.position) + " | `" + std::string(row.key) + "` | " +
                                 std::string(row.description) + " |\n";
        EXPECT_NE(readme.find(line), std::string::npos) << "doc/reference.md lacks: " << line;
    }
    // A row numbered one past the table's last would be a switch that exists only in the
    // reference.
    const std::string next = "| " + std::to_string(kSwitches.size() + 1) + " | `";
    EXPECT_EQ(readme.find(next), std::string::npos) << "doc/reference.md lists a switch the program does not know";
}

}  // namespace
}  // namespace qiv
