/*
 * Checks the tax collector's round: who is visited, how much is taken and what letter each visited
 * player receives. Those with money pay a tenth of it, those without lose an item, and those with
 * neither are only declared executed. The tests write a roster, run taxes through collect and then
 * compare mailboxes, news, console and whole player records. The seed matters only where the
 * collector tosses a coin between weapon and armour.
 */
#include <gtest/gtest.h>

#include <limits>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

// This must stay above kVisit, which copies it: objects at this level are built in the order they
// are written.
const std::string kRule = std::string(kMailSeparator);

const std::vector<std::string> kVisit = {"", "  `0Taxes!`2", kRule, "  `2The `0Tax Collector`2 came by today.", "  `2"};
const std::vector<std::string> kExempt = {"  `2Dead or severely angry people are exempt from taxes, however, and",
                                          "  `2considering your state at the time he visits, you avoid paying!"};

// Puts the lines that depend on the outcome between the heading and the closing line that every
// letter shares.
std::vector<std::string> visit(const std::vector<std::string>& middle) {
    std::vector<std::string> lines = kVisit;
    lines.insert(lines.end(), middle.begin(), middle.end());
    lines.push_back("  `2");
    return lines;
}

PlayerRecord payer(const char* name, std::int32_t gold, std::int32_t bank) {
    PlayerRecord r = sample::makePlayer(name, "A. Citizen", false, 3);
    r.setGold(gold);
    r.setBank(bank);
    return r;
}

void collect(test::Harness& h, std::uint32_t seed = 1) {
    h.openRoster();
    // The count stays 1 whatever the roster holds. Payers in record 0 are still taxed, and a
    // roster with two NPCs has both passed over.
    h.state.npcCount = 1;
    h.state.rng.setSeed(seed);
    taxes(h.state);
    // The round must leave the roster at its first record, so this is checked before closing.
    EXPECT_EQ(h.state.roster.position(), 0);
    h.state.roster.close();
}

// Gold on hand pays first and the bank covers the rest. With 30 and 10000 the tax is 1003: the 30
// goes, and the bank gives 973 and keeps 9027. Debts count too: -100 and 1000 make 900, the tax is
// 90, and the bank pays 190 to bring gold up to 0. A total of 4 would round to no tax, so all of
// it is taken.
TEST(Taxes, EveryPlayerPaysATenthOfAllMoneyRoundedHalfUp) {
    struct Case {
        std::int32_t gold, bank;
        std::string payLine;
        std::int32_t goldAfter, bankAfter;
    };
    // The largest total ends in 7, so its tenth is rounded up to 214748365. Adding 5 before
    // dividing would overflow 32 bits.
    const std::int32_t top = std::numeric_limits<std::int32_t>::max();
    const std::vector<Case> cases = {
        {15, 0, "  `2You pay `02`2 gold in tax!", 13, 0},
        {3, 1, "  `2You pay `04`2 gold in tax (your last cent!)", 0, 0},
        {30, 10000, "  `2You pay `01003`2 gold in tax!", 0, 9027},
        {-100, 1000, "  `2You pay `090`2 gold in tax!", 0, 810},
        // Money beyond 32 bits counts as two thousand million.
        {2000000000, 2000000000, "  `2You pay `0200000000`2 gold in tax!", 1800000000, 2000000000},
        // The rounding cannot overflow at the very top.
        {top, 0, "  `2You pay `0214748365`2 gold in tax!", top - 214748365, 0},
    };
    std::vector<PlayerRecord> roster;
    for (const Case& c : cases) roster.push_back(payer("Payer", c.gold, c.bank));
    test::Harness h;
    sample::writeRoster(h.temp.dir(), roster);
    const std::uint32_t seed = 99;
    collect(h, seed);

    const auto after = h.temp.roster();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.temp.lines(mailboxName(static_cast<std::int32_t>(i))),
                  visit({"  `2You were able to meet his demands.. although grudgingly..", cases[i].payLine}));
        // Starting from the record as written and changing only the two money fields makes the
        // comparison catch a change to anything else.
        PlayerRecord expected = roster[i];
        expected.setGold(cases[i].goldAfter);
        expected.setBank(cases[i].bankAfter);
        EXPECT_EQ(after[i], expected);
    }
    EXPECT_EQ(h.consoleLines(), std::vector<std::string>(cases.size(), "Payer Being Taxed!"));
    EXPECT_EQ(h.state.rng.seed(), seed);  // nobody paid in kind: no draw
}

TEST(Taxes, TheDeadAndTheSlainAreExemptAndNpcsAndFreeSlotsAreNotVisited) {
    PlayerRecord dead = payer("Old Tam", 500, 500);
    dead.setDeadFlag(kYes);
    const std::vector<PlayerRecord> roster = {sample::makePlayer("Crumpet", "NPC", false, 6),
                                              sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                              sample::makeFreeSlot("X"),
                                              dead,
                                              payer("Grimble", 500, 500),
                                              payer("Selune", 500, 500),
                                              payer("Pip", 500, 500)};
    test::Harness h;
    // The names sit at different places in three separate lists, so the exemption cannot depend on
    // the first entry or on one list alone.
    h.state.slainVictims[9] = "Grimble";
    h.state.spellVictims[0] = "Selune";
    h.state.trickVictims[4] = "Pip";
    sample::writeRoster(h.temp.dir(), roster);
    collect(h);

    EXPECT_EQ(h.consoleLines(), (std::vector<std::string>{"Old Tam Being Taxed!", "Grimble Being Taxed!",
                                                          "Selune Being Taxed!", "Pip Being Taxed!"}));
    for (int i = 3; i <= 6; ++i) EXPECT_EQ(h.temp.lines(mailboxName(i)), visit(kExempt)) << i;
    for (int i = 0; i <= 2; ++i) EXPECT_FALSE(h.temp.exists(mailboxName(i))) << i;
    EXPECT_EQ(h.temp.roster(), roster);
    EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
}

// The coin decides only when both items are there, as the two 15/15 cases show; with a single item
// either toss leads to it. The refund is set as the new gold and not added: weapon 3 leaves 1500,
// not 1493.
TEST(Taxes, WithoutMoneyTheOnlyItemIsTakenWhateverTheCoinAndTheRefundReplacesTheGold) {
    struct Case {
        std::int16_t weapon, armour;
        int coin;  // Random(2) + 1; 1 asks for the weapon
        bool weaponTaken, armourTaken;
        std::int32_t gold;
        std::int16_t strengthLost, defenceLost;
    };
    const std::vector<Case> cases = {
        {3, 0, 1, true, false, 1500, 20, 0},
        {3, 0, 2, true, false, 1500, 20, 0},
        {0, 4, 1, false, true, 5000, 0, 15},
        {0, 4, 2, false, true, 5000, 0, 15},
        {15, 15, 1, true, false, 200000000, 1800, 0},
        {15, 15, 2, false, true, 200000000, 0, 1000},
        {16, 0, 2, true, false, -7, 0, 0},  // beyond the table: no refund, no power, yet taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << "/" << c.armour << " coin " << c.coin);
        // Gold of -7 and a bank of 7 add up to nothing, so the player counts as having no money
        // although the bank is not empty.
        PlayerRecord r = payer("Pip", -7, 7);
        r.setWeaponNumber(c.weapon);
        r.setWeaponName("Old Blade");
        r.setArmourNumber(c.armour);
        r.setArmourName("Old Coat");
        test::Harness h;
        sample::writeRoster(h.temp.dir(), {r});
        // The toss is the first draw of the round, so the seed needs to fix nothing else.
        collect(h, test::seedWhere([&](Rng& g) { return g.random(2) + 1 == c.coin; }));

        const std::string item = c.weaponTaken ? "Old Blade" : "Old Coat";
        EXPECT_EQ(h.temp.lines("MAIL0.DAT"),
                  visit({"  `2You didn't have enough gold to meet his demands!",
                         "  `2He took your " + item + " and refunded only half its value -",
                         "  `2taking the rest as taxes! You curse the tax man for his greed!"}));
        PlayerRecord expected = r;
        expected.setGold(c.gold);  // the bank keeps its 7
        expected.setStrength(r.strength() - c.strengthLost);
        expected.setDefence(r.defence() - c.defenceLost);
        if (c.weaponTaken) {
            // Losing an item resets its number to 0 and also its name, so the two fields stay in
            // step.
            expected.setWeaponNumber(0);
            expected.setWeaponName("Bare Hands");
        }
        if (c.armourTaken) {
            expected.setArmourNumber(0);
            expected.setArmourName("Clothes");
        }
        EXPECT_EQ(h.temp.roster()[0], expected);
    }
}

// The execution exists only in the letter and the news. The record, dead flag included, must come
// back exactly as it was.
TEST(Taxes, APlayerWithNothingIsDeclaredExecutedButNotChanged) {
    PlayerRecord r = payer("Ysolde", 0, 0);
    r.setWeaponNumber(0);
    r.setArmourNumber(0);
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {r});
    collect(h, 5);

    EXPECT_EQ(h.temp.lines("MAIL0.DAT"),
              visit({"  `2You didn't have enough gold to meet his demands!",
                     "  `2You are summarily executed for not having the cash or the payment in kind",
                     "  `2to pay your taxes like a dutiful citizen!"}));
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"),
              (std::vector<std::string>{"`0  Ysolde`2 was executed for not paying taxes!", "`.",
                                        std::string(kNewsSeparator)}));
    EXPECT_EQ(h.temp.roster()[0], r);
    Rng oneToss;
    oneToss.setSeed(5);
    oneToss.random(2);
    EXPECT_EQ(h.state.rng.seed(), oneToss.seed());  // the coin is tossed all the same
}

}  // namespace
}  // namespace qiv
