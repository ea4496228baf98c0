// Flirting: an NPC sends a romantic message to a player of the other sex:
// an invitation to bed or to dinner, a plea for a kiss, a compliment or a
// marriage proposal. The message ends with the romance code that names the
// NPC, so the player can answer it; a proposal is also told in the news.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

enum MessageKind { kBed = 1, kDinner, kKiss, kFlirt, kProposal };

// One line of the kind's pool.
const std::string& pickUpLine(RunState& s, int kind) {
    const Texts& t = s.texts;
    const Pool* pools[] = {&t.pickUpBed, &t.pickUpDinner, &t.pickUpKiss, &t.pickUpFlirt, &t.pickUpProposal};
    return drawEntry(s.rng, *pools[kind - 1], "flirting: pick-up line");
}

// The quoted line of the message: "`0  "<line>"`0".
void writePickUpLine(RunState& s, TextWriter& mail, int kind) {
    mail.writeLine("`0  \"`2" + pickUpLine(s, kind) + "`0\"");
}

bool canPropose(const PlayerRecord& actor) { return actor.charm() >= 100 && actor.spouse() == kNobody; }

}  // namespace

void flirting(RunState& s) {
    runAttempts(s, [&] {
        pickActor(s);
        pickTarget(s);
        if (s.target.sex() == s.actor.sex()) return;
        if (isNpc(s.target)) return;
        if (isDeletedSlot(s.target)) return;
        if (isKingNpc(s.target)) return;
        // A married NPC flirts only with its spouse.
        if (s.actor.spouse() != kNobody && !isSpouseOf(s)) return;

        const std::string name = s.actor.name();
        const std::string index = std::to_string(s.actorIndex);
        const Pronouns p = pronounsOf(s.actor);
        // The only announce line of the deeds without a closing "!".
        announce(s, name + " Flirting With " + s.target.name());

        TextWriter mail = openMailbox(s, s.targetIndex);
        mail.writeLine("`%");
        mail.writeLine("  `2Romantic Message From `0" + name + "`2!");
        mail.writeLine(kMailSeparator);

        const int m = s.rng.random(5, "flirting: message") + 1;
        switch (m) {
        case kBed:
            mail.writeLine("  `2" + name + " wants you to come for a night of");
            mail.writeLine(std::string("  `2funfilled passion, in ") + p.possessive + " room at the Inn.");
            mail.writeLine("  `2");
            writePickUpLine(s, mail, kBed);
            mail.writeLine("`I" + index);
            break;
        case kDinner:
            mail.writeLine("  `2" + name + " wants to treat you to dinner!");
            mail.writeLine("  `2");
            writePickUpLine(s, mail, kDinner);
            mail.writeLine("`U" + index);
            break;
        case kKiss:
            mail.writeLine("  `2" + name + " wants you to kiss " + p.object + "!");
            mail.writeLine("  `2");
            writePickUpLine(s, mail, kKiss);
            mail.writeLine("`Y" + index);
            break;
        case kFlirt:
            mail.writeLine("  `2" + name + " is flirting with you!");
            mail.writeLine("  `2");
            writePickUpLine(s, mail, kFlirt);
            mail.writeLine("`T" + index);
            break;
        default:
            if (canPropose(s.actor)) {
                mail.writeLine("  `2" + name + " has publicly declared " + p.possessive + " love for");
                mail.writeLine(std::string("  `2you.  ") + p.subject + " is asking for your hand in marriage.");
                mail.writeLine("  `%");
                writePickUpLine(s, mail, kProposal);
                mail.writeLine("`P" + index);
                mail.writeLine();
                // No "`." line before the separator in this entry.
                const char* closing = s.rng.random(2, "flirting: proposal news") + 1 == 1
                                          ? " `2is sick - lovesick, that is."
                                          : " `2has been smitten - with love.";
                appendNews(s, {"`0  " + name + closing, kNewsSeparator});
            } else {
                mail.writeLine(std::string("`2  Hmm.. No message. How absent minded of ") + p.object + ".");
                mail.writeLine();
            }
            break;
        }
        mail.close();

        // The mark follows the charm alone: a married NPC with charm 100 or
        // more that drew the proposal gets 5 although it sent nothing.
        if (m != kProposal)
            s.actor.setFlirtMark(kYes);
        else
            s.actor.setFlirtMark(s.actor.charm() >= 100 ? kYes : kNo);
        writeBack(s, s.actor, s.actorIndex);
    });
}

}  // namespace qiv
