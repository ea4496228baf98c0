/*
 * Checks horseEvent(), which makes ten attempts a night to visit a random record with one of five
 * events, each changing the record, printing a console line and leaving mail. Most tests go
 * through eventNight(), which finds a seed where just the first attempt leads to the wanted event,
 * runs the night on a one-record roster and returns the record, mail and console. oneEventNight()
 * serves twice: as the condition for the seed and as the replay that shows how many draws were
 * used. The last test runs many seeds on a mixed roster to see who is visited at all.
 */
#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

// The value is also used as a number by oneEventNight(): an event covers its own value and the
// nineteen after it, so kAccident stands for 41 to 60 and kHorseTheft for 81 to 100.
enum Event { kCompanion = 1, kGift = 21, kAccident = 41, kTheft = 61, kHorseTheft = 81 };  // first d of each row

// A one-record roster, so every attempt targets record 0: the draws of a
// night whose first attempt goes on (draw 75..99) and draws d in the event's
// row of twenty, and whose nine other attempts end at the draw below 75.
bool oneEventNight(Rng& r, Event e) {
    // The choice among one record can only give 0, but it uses up a draw and has to be replayed.
    r.random(1);
    if (r.random(100) < 75) return false;
    // Drawn only by an attempt that goes on. The later attempts stop at the draw before it, so
    // each of them takes two draws and the first takes three.
    const int d = r.random(100) + 1;
    if (d < e || d >= e + 20) return false;
    for (int attempt = 2; attempt <= 10; ++attempt) {
        r.random(1);
        if (r.random(100) >= 75) return false;
    }
    return true;
}

// What a night leaves behind. An empty mail means that no mail file was written.
struct Night {
    PlayerRecord after;
    Lines mail, console;
};

// Runs one night in a fresh directory and also checks the draws and the roster position, so each
// case that uses it covers those as well.
Night eventNight(const PlayerRecord& player, Event e) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {player});
    h.openRoster();
    h.state.npcCount = 1;
    const std::uint32_t seed = test::seedWhere([e](Rng& r) { return oneEventNight(r, e); });
    h.state.rng.setSeed(seed);
    horseEvent(h.state);
    Rng expected;  // the event is drawn even when its conditions then fail
    // Starts again from the same seed and takes the 3 + 9 * 2 = 21 draws of the planned night.
    // Equal seeds at the end mean that horseEvent() took the same number, even where the event
    // came to nothing.
    expected.setSeed(seed);
    oneEventNight(expected, e);
    EXPECT_EQ(h.state.rng.seed(), expected.seed());
    EXPECT_EQ(h.state.roster.position(), 0);
    // Closed before the record is read back from disk on the next line.
    h.state.roster.close();
    return {h.temp.roster().at(0), h.temp.exists("MAIL0.DAT") ? h.temp.lines("MAIL0.DAT") : Lines{}, h.consoleLines()};
}

// The heading common to all five events. In the expected mail it is followed by the event's own
// text and then by kBreak, which also separates the pages within a text.
const Lines kOpening = {"``", "", "`c", "  `0Mega Event!`2",
                        "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2"};
const Lines kBreak = {"", "``", ""};
// The gift and both thefts begin with this same scene, so the player cannot tell from the start
// whether something was given or taken.
const Lines kFairies = {"  `2You awake during the night to giggling around you. Fairies!",
                        "  `2As you try to catch a glimpse of the tiny figures, a voice murmurs",
                        "  `2\"`0Go to sleep human.`2\"",
                        "  `2The power in the voice is such that you instantly fall back to sleep...",
                        "",
                        "``",
                        "",
                        "  `2You awake much later to find they are gone."};

// Puts the parts one after another in the order given and adds nothing between them; blank lines
// have to be in the parts.
Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A player outside the inn with the four values that the events test or change. The weapon has a
// name because the horse's arrival quotes it in the mail.
PlayerRecord player(int horse, int charm, int gold, int gems) {
    PlayerRecord p = sample::makePlayer("`4Grim`2", "Bob", false, 3);
    p.setWeaponName("Long Sword");
    p.setHasHorse(horse);
    p.setCharm(charm);
    p.setGold(gold);
    p.setGems(gems);
    return p;
}

TEST(HorseEvent, EachEventWritesItsMailAndChangesTheRecord) {
    struct Case {
        const char* what;
        Event event;
        PlayerRecord before, after;
        std::string console;
        Lines body;
    };
    // Before and after differ only in what the event touches: the companion brings a horse and one
    // charm, the gift one gem, the accident costs one charm, and the thefts take gold and gems or
    // the horse. At charm 0 the accident still happens but the value stays at 0. With gold at -20
    // the thieves take only the gems, and the debt remains.
    const std::vector<Case> cases = {
        {"horse companion", kCompanion, player(0, 30, 500, 3), player(1, 31, 500, 3),
         "`4Grim`2 Making Friends With A Horse!",
         join({{"  `2You awake from a deep sleep at feeling someone touching your neck.",
                "  `2Fearing assassination, you sit bolt upright, your Long Sword",
                "  `2at the ready. You blearily make out who it is..."},
               kBreak,
               {"  `)IT'S A HORSE!", "", "  `2And a very fine horse too! Its placid eyes look without fear at you.",
                "  `2You reach out your hand and it nuzzles against it.", "  `2You idly wonder if it's tame."},
               kBreak,
               {"  `2You climb onto its back. It remains calm and placid. You've found", "  `2yourself a companion!", "",
                "  `%CHARM GOES UP BY `01`%!"}})},
        {"fairy gift", kGift, player(1, 30, 0, 0), player(1, 30, 0, 1), "`4Grim`2 Being Visited By Fairies!",
         join({kFairies,
               {"  `2Perhaps they were merely a dream? But no - next to you lies a `%Gem`2!",
                "  `2You pocket it, wondering why the fairies gave it to you...", "  `2You drift back off to sleep.."}})},
        {"horse accident", kAccident, player(1, 30, 500, 3), player(1, 29, 500, 3), "`4Grim`2 Being Piddled On By Horse!",
         join({{"  `2You awaken during the night to find that your \"Friend\", the `0Horse`2,",
                "  `2was unable to control itself."},
               kBreak,
               {"  `2Your ear is extremely wet thanks to the poor bladder control of your",
                "  `2horse. You also smell quite strongly.", "", "  `%CHARM GOES `)DOWN`% BY `01`%!"}})},
        {"horse accident at charm 0", kAccident, player(1, 0, 500, 3), player(1, 0, 500, 3),
         "`4Grim`2 Being Piddled On By Horse!", {}},
        {"fairy theft of both", kTheft, player(0, 30, 500, 3), player(0, 30, 0, 0), "`4Grim`2 Getting Robbed By Fairies!",
         join({kFairies,
               {"  `2Perhaps they were merely a dream?"},
               kBreak,
               {"  `2Suddenly you realise you are missing something!", "",
                "  `0The thieving fairies have stolen all your gold on hand and all your gems!",
                "  `2You curse the thieving creatures!"}})},
        {"fairy theft of gold", kTheft, player(0, 30, 500, 0), player(0, 30, 0, 0), "`4Grim`2 Getting Robbed By Fairies!",
         {"  `0The thieving fairies have stolen all your gold on hand!"}},
        {"fairy theft of gems", kTheft, player(0, 30, -20, 3), player(0, 30, -20, 0), "`4Grim`2 Getting Robbed By Fairies!",
         {"  `0The thieving fairies have stolen all your gems!"}},
        {"horse theft", kHorseTheft, player(1, 30, 500, 3), player(0, 30, 500, 3),
         "`4Grim`2 Having Horse Stolen By Fairies!",
         join({kFairies,
               {"  `2Perhaps they were merely a dream?"},
               kBreak,
               {"  `2Suddenly you realise your `0Horse`2 is missing!", "", "  `2The thieving fairies have stolen it!",
                "  `2You curse the thieving creatures for their greed!"}})},
    };
    for (const Case& c : cases) {
        // Nine attempts of the night end early, so the single console line and the changed record
        // come from one event and not from several added together.
        const Night n = eventNight(c.before, c.event);
        EXPECT_EQ(n.console, Lines{c.console}) << c.what;
        EXPECT_EQ(n.after, c.after) << c.what;
        if (c.body.size() == 1) {  // only the line that differs from the full case
            // The stolen goods are named after the heading (5 lines), the fairies (8), the "merely
            // a dream" line (1), a break (3), the "missing something" line and a blank one (2).
            // That makes 19 lines before it, hence index 19; at() throws if the mail is shorter.
            EXPECT_EQ(n.mail.at(kOpening.size() + kFairies.size() + 6), c.body[0]) << c.what;
        } else if (!c.body.empty()) {
            // An accident at charm 0 has an empty body, so its mail is not compared; its console
            // line and record are.
            EXPECT_EQ(n.mail, join({kOpening, c.body, kBreak})) << c.what;
        }
    }
}

TEST(HorseEvent, NothingHappensWhenTheEventsConditionFails) {
    struct Case {
        const char* what;
        Event event;
        PlayerRecord before;
    };
    // No horse, but gold and gems: outside the inn this player could receive the companion or the
    // gift or be robbed, so the inn flag alone is what stops those events.
    PlayerRecord atInn = player(0, 30, 500, 3);
    atInn.setInnFlag(kYes);
    // The accident and the horse theft need a horse, so this player has one; again only the inn
    // stands in the way.
    PlayerRecord atInnWithHorse = player(1, 30, 500, 3);
    atInnWithHorse.setInnFlag(kYes);
    // Each of the other cases breaks a single condition of its event. In the last, gold of -5 and
    // gems of -1 count as nothing to steal, so debts are neither cleared nor reported.
    const std::vector<Case> cases = {
        {"companion at the inn", kCompanion, atInn},
        {"gift at the inn", kGift, atInn},
        {"theft at the inn", kTheft, atInn},
        {"accident at the inn", kAccident, atInnWithHorse},
        {"horse theft at the inn", kHorseTheft, atInnWithHorse},
        {"a second horse", kCompanion, player(1, 30, 500, 3)},
        {"accident without a horse", kAccident, player(0, 30, 500, 3)},
        {"horse theft without a horse", kHorseTheft, player(0, 30, 500, 3)},
        {"theft with nothing to steal", kTheft, player(0, 30, 0, 0)},
        {"theft with debts only", kTheft, player(0, 30, -5, -1)},
    };
    for (const Case& c : cases) {
        // The seed still leads to the event, and eventNight() checks that the draws were made, so
        // a quiet night here means that the condition failed and not that the event was never
        // drawn.
        const Night n = eventNight(c.before, c.event);
        EXPECT_TRUE(n.console.empty()) << c.what;
        EXPECT_TRUE(n.mail.empty()) << c.what;
        EXPECT_EQ(n.after, c.before) << c.what;
    }
}

// Only NPCs are spared the draw: King NPCs, deleted slots and the dead are
// visited like everyone else and get the mail.
TEST(HorseEvent, OnlyNpcsAreNeverChosen) {
    test::Harness h;
    std::vector<PlayerRecord> roster{sample::makePlayer("Sir Crumpet", "NPC", false, 5),
                                     sample::makePlayer("`%King", "KINGNPC", false, 12), sample::makeFreeSlot("x"),
                                     sample::makePlayer("Corpse", "Carl", false, 2)};
    // Dead, and yet expected to get mail below.
    roster[3].setDeadFlag(kYes);
    sample::writeRoster(h.temp.dir(), roster);
    h.openRoster();
    h.state.npcCount = 1;
    // The roster is written once and stays open, so the sixty nights follow one another on the
    // same records. That gives 600 attempts, enough for each record that can be visited to get
    // mail.
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        h.state.rng.setSeed(seed);
        horseEvent(h.state);
    }
    EXPECT_FALSE(h.temp.exists("MAIL0.DAT"));
    // A mailbox carries the index of its record: 1 is the King NPC, 2 the free slot, 3 the dead
    // player. MAIL0.DAT, checked above, would be Sir Crumpet's.
    for (const char* box : {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) EXPECT_TRUE(h.temp.exists(box)) << box;
    // These events are told to the player by mail only and leave nothing in the news.
    EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
}

}  // namespace
}  // namespace qiv
