// The benchmark's floor makes exactly the changes of an undisturbed night:
// a game it has worked on is, byte for byte, the game the night left, and
// the undoable floor leaves nothing of its journal behind.
#include <gtest/gtest.h>

#include "tests/reliability/night_support.hpp"
#include "tools/night_floor.hpp"
#include "tools/sample_world.hpp"

namespace qiv::test {
namespace {

TEST(NightFloor, LeavesTheGameByteForByteAsTheNightDid) {
    sample::MaxedOptions small;
    small.mailCommands = 0.8;
    small.newsBytes = 64 * 1024;
    small.barLines = 200;
    const std::vector<std::function<void(GameDir&)>> worlds = {
        [](GameDir& dir) { sample::writeSampleWorld(dir); },
        [&](GameDir& dir) { sample::writeMaxedWorld(dir, small); },
    };
    for (std::size_t w = 0; w < worlds.size(); ++w) {
        for (const bool undoable : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + (undoable ? ", undoable" : ""));
            SweepDir night, floor;
            worlds[w](night.dir());
            worlds[w](floor.dir());
            const DirectoryBytes before = directoryBytes(floor.path());
            ASSERT_EQ(runNightInProcess(night.path(), defaultTime()).exitCode, 0);
            const DirectoryBytes after = directoryBytes(night.path());
            ASSERT_FALSE(after == before);
            EXPECT_GE(bench::runFloor(floor.path(), night.path(), undoable), 0);
            const DirectoryBytes floored = directoryBytes(floor.path());
            EXPECT_TRUE(floored == after) << differences(floored, after);
        }
    }
}

}  // namespace
}  // namespace qiv::test
