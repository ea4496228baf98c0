// The full game the night benchmark runs on: its shape, and that the same
// options always give the same bytes.
#include <string>

#include <gtest/gtest.h>

#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "tools/sample_world.hpp"

namespace qiv::test {
namespace {

TEST(MaxedWorld, IsAFullGameAndTheSameEveryTime) {
    TempGameDir t;
    sample::writeMaxedWorld(t.dir());

    const std::vector<PlayerRecord> roster = t.roster();
    ASSERT_EQ(roster.size(), 150u);
    int npcs = 0, kings = 0, married = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const PlayerRecord& r = roster[i];
        // The roster index doubles as the mailbox number, so record i is checked against the
        // mailbox made from i.
        const std::string mailbox = mailboxName(static_cast<std::int32_t>(i));
        // Both NPC kinds need exactly 300 lines, other live players at least one; a deleted slot's
        // mailbox is left unchecked.
        if (isNpc(r) || isKingNpc(r)) {
            EXPECT_EQ(t.lines(mailbox).size(), 300u) << mailbox;
        } else if (!isDeletedSlot(r)) {
            EXPECT_FALSE(t.lines(mailbox).empty()) << mailbox;
        }
        npcs += isNpc(r);
        kings += isKingNpc(r);
        // Counts records, not couples: two players married to each other add 2.
        married += r.spouse() != kNobody;
    }
    EXPECT_EQ(npcs, 40);
    EXPECT_EQ(kings, 2);
    EXPECT_GT(married, 40);
    // 10u << 20 is 10,485,760 bytes, a lower bound only.
    EXPECT_GE(t.read(kNewsFile).size(), 10u << 20);
    EXPECT_EQ(t.lines("BAR.TXT").size(), 10'000u);
    EXPECT_EQ(t.lines("DARKBAR.TXT").size(), 10'000u);
    for (const char* file : {"LENEMY.DAT", "GOODSAY.DAT", "BADSAY.DAT", "NORMSAY.DAT", "TIME.DAT"})
        EXPECT_TRUE(t.exists(file)) << file;

    // Scaled down, and written twice: the same bytes.
    sample::MaxedOptions small;
    small.mailVolume = 0.5;
    small.newsBytes = 4096;
    small.barLines = 20;
    TempGameDir a, b;
    sample::writeMaxedWorld(a.dir(), small);
    sample::writeMaxedWorld(b.dir(), small);
    // Half the volume halves the 300 lines: 300 * 0.5 = 150.
    EXPECT_EQ(a.lines(mailboxName(2)).size(), 150u);
    EXPECT_EQ(a.lines("BAR.TXT").size(), 20u);
    // The news may overrun newsBytes a little: 4295 bytes still pass, 4296 fail.
    EXPECT_LT(a.read(kNewsFile).size(), 4096u + 200);
    const std::vector<std::string> names = listDirectory(a.dir());
    // The loop below reads only names found in a, so this comparison is what catches a file that b
    // alone has.
    EXPECT_EQ(names, listDirectory(b.dir()));
    for (const std::string& name : names) EXPECT_EQ(a.read(name), b.read(name)) << name;
}

}  // namespace
}  // namespace qiv::test
