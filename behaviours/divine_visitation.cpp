// Divine visitation: a god appears before a living real player and raises
// the player's fighting values, charm or class skill. The player is told by
// mail and the visit is announced in the news. No NPC takes part.
#include <array>
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

struct God {
    const char* name;
    const char* title;
};

// Numbered from 1 in the order of godTable, which is read at god - 1. A change of order in one
// must be made in the other, or a visit carries the wrong name.
enum GodNumber { kWarGod = 1, kLoveGoddess, kLoveGod, kSkillGod };

// Gods 1..4. The Goddess Of Love visits men only, the God Of Love women only.
constexpr std::array<God, 4> godTable{{
    {"Klaal", "God Of War"},
    {"Lisana", "Goddess Of Love"},
    {"Yandar", "God Of Love"},
    {"Dakron", "God Of Skills"},
}};

// One draw over three: war, the god of love of the other sex, skills.
int chooseGod(RunState& s) {
    // Draws 1 to 3. A man keeps 1 and 2, and his 3 becomes the god of skills; a woman's 2 becomes
    // 3 and her 3 becomes 4. The else matters: without it a woman's 2 would turn into 3 and then
    // at once into 4, and the God Of Love would never come.
    int v = s.rng.random(3, "divine visitation: god") + 1;
    if (v == kLoveGoddess && s.target.sex() == kFemale)
        v = kLoveGod;
    else if (v == kLoveGod)
        v = kSkillGod;
    return v;
}

// The texts end in a full stop and a space because speechOf puts the next sentence straight behind
// them.
std::string classText(std::uint8_t skillClass) {
    switch (skillClass) {
    case 1: return "Death Knight skills. ";
    case 2: return "Mystical skills. ";
    case 3: return "Thieving skills. ";
    default: return "";
    }
}

// Both gods of love share the last speech; the class is looked at for the god of skills alone.
std::string speechOf(int god, const PlayerRecord& target) {
    switch (god) {
    case kWarGod: return "You are a great warrior. You deserve rewarding.";
    case kSkillGod: return "You show proficiency in " + classText(target.skillClass()) + "I will train you further.";
    default: return "You interest me greatly. Come with me...";
    }
}

// Like the other two deeds, writes the middle of the open letter and changes s.target in memory;
// divineVisitation stores the record afterwards.
void warGodDeed(RunState& s, TextWriter& mail) {
    mail.writeLine("  `2He swings his sword mightly, and connects with your body!");
    mail.writeLine("  `2But you are unharmed! You begin to feel different.. ");
    mail.writeLine("  `2You suddenly realise that your raw skills have been improved!");
    mail.writeLine("  `2");
    // Three separate draws of 1 to 10, kept so that the letter names the same numbers that were
    // added.
    const int h = s.rng.random(10, "divine visitation: hitpoints") + 1;
    const int st = s.rng.random(10, "divine visitation: strength") + 1;
    const int d = s.rng.random(10, "divine visitation: defence") + 1;
    PlayerRecord& t = s.target;
    // Healed completely: the raised maximum is also the current value.
    t.setMaxHitPoints(t.maxHitPoints() + h);
    // Must follow the new maximum, which it reads back: with a maximum of 50, 12 left and a draw
    // of 7, both end at 57.
    t.setHitPoints(t.maxHitPoints());
    t.setStrength(t.strength() + st);
    t.setDefence(t.defence() + d);
    mail.writeLine("  `2You gain `0" + std::to_string(h) + "`2 Hitpoints, `0" + std::to_string(st) + "`2 Strength, and `0" +
                   std::to_string(d) + "`2 Defence!! `2");
}

// One text serves both gods of love; name, title and the pronoun in the letter follow the god's
// number.
void loveGodDeed(RunState& s, TextWriter& mail, int god) {
    const std::string g = godTable[god - 1].name;
    const std::string title = godTable[god - 1].title;
    mail.writeLine("  `2Dumbfounded, you take " + g + "'s hand...");
    mail.writeLine("  `2");
    mail.writeLine("  `2The world around you shimmers, and you find yourself in a world");
    mail.writeLine("  `2of wonders! " + g + ", being a " + title + ", has only one thing on ");
    mail.writeLine(std::string("  `2") + (god == kLoveGoddess ? "her" : "his") +
                   " mind... you find it impossible to refuse.... ");
    mail.writeLine("  `2");
    mail.writeLine(kBreakLine);
    mail.writeLine("  `2");
    mail.writeLine("  `2Sometime later, you find yourself back at the `0Town`2.");
    mail.writeLine("  `2Your encounter with " + g + " has left its mark on you...");
    mail.writeLine("  `2");
    const int k = s.rng.random(10, "divine visitation: charm") + 1;
    mail.writeLine("  `2You gain `0" + std::to_string(k) + "`2 charm!!!");
    s.target.setCharm(s.target.charm() + k);
}

// One skill point of the player's class, up to 40. The honour line of the
// Death Knight is indented and coloured, those of the other classes are not.
void skillGodDeed(RunState& s, TextWriter& mail) {
    mail.writeLine("  `2The entire town crowds out to watch you training with the God.");
    mail.writeLine("  `2Your training gives you a renewed confidence in your power.");
    mail.writeLine("  `2You thank `0" + std::string(godTable[kSkillGod - 1].name) + "`2 profusely for his favour!");
    mail.writeLine("  `2");
    // The line stays open so that train can finish it with either "1" or "NO".
    mail.write("  `2You gain `0");
    PlayerRecord& t = s.target;
    // Each class has its own setter, so it is passed in as a function. 39 points become 40; at 40
    // the record stays as it is. The uses are not touched, unlike in trainSkill.
    const auto train = [&](int points, auto setPoints, const char* gained, const char* honour) {
        if (points < 40) {
            setPoints(points + 1);
            mail.writeLine(gained);
        } else {
            mail.writeLine("NO`2 extra skill points- you are a master already.");
            mail.writeLine(honour);
        }
    };
    switch (t.skillClass()) {
    case 1:
        train(t.deathKnightPoints(), [&](int v) { t.setDeathKnightPoints(v); }, "1`2 extra Death Knight skill point!",
              "  `2But it was a true honour to train with a God!");
        break;
    case 2:
        train(t.mysticalPoints(), [&](int v) { t.setMysticalPoints(v); }, "1`2 extra Mystical skill point!",
              "But it was a true honour to train with a God!");
        break;
    case 3:
        train(t.thiefPoints(), [&](int v) { t.setThiefPoints(v); }, "1`2 extra Thieving skill point!",
              "But it was a true honour to train with a God!");
        break;
    default:
        // Nothing more: the closing empty line ends "You gain" as it stands.
        break;
    }
}

}  // namespace

// Keeps no list of visits, so a player drawn again in a later attempt can be visited again.
void divineVisitation(RunState& s) {
    runAttempts(s, [&] {
        pickTarget(s);
        if (s.target.deadFlag() != 0) return;
        if (isNpc(s.target)) return;
        if (isKingNpc(s.target)) return;
        if (isDeletedSlot(s.target)) return;
        // Drawn last, once the target is known to be fit; rolls of 1 to 50 bring the visit.
        if (rollPercent(s, "divine visitation: roll") > 50) return;

        const int god = chooseGod(s);
        const std::string g = godTable[god - 1].name;
        const std::string title = godTable[god - 1].title;
        const std::string name = s.target.name();
        // "Recieving" is the game's own spelling.
        announce(s, name + " Recieving Visit From " + g + ", " + title + "!");

        TextWriter mail = openMailbox(s, s.targetIndex);
        mail.writeLine();
        mail.writeLine(kBreakLine);
        mail.writeLine("`c");
        mail.writeLine("  `0Divine Visitation!`2");
        mail.writeLine(kMailSeparator);
        mail.writeLine("  `0" + g + "`2, " + title + " appeared before you in a blazing glory of light!");
        mail.writeLine("  `2As amazed onlookers watch, `0" + g + "`2 says to you: ");
        mail.writeLine("  `2");
        mail.writeLine("  `0\"`2" + speechOf(god, s.target) + "`0\"");
        mail.writeLine("  `2");

        if (god == kWarGod)
            warGodDeed(s, mail);
        else if (god == kSkillGod)
            skillGodDeed(s, mail);
        else
            loveGodDeed(s, mail, god);

        // The one place where the deed's change reaches the roster; without it the letter would
        // promise a gain the player does not have.
        writeBack(s, s.target, s.targetIndex);

        mail.writeLine();
        mail.writeLine(kBreakLine);
        mail.writeLine();
        mail.close();

        appendNews(s, {"`0  " + name + "`2 was visited by `5" + g + "`2, the " + title + "!!!", "`.", kNewsSeparator});
    });
}

}  // namespace qiv
