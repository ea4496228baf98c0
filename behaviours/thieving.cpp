// Thieving dirty tricks: an NPC tries to steal all the gold another player
// carries. Three times in ten the gold changes hands and the victim finds the
// thief's insulting note; otherwise the victim wakes, and the thief escapes
// or is caught and killed.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

constexpr int kSuccessAtMost = 30;

}  // namespace

// The thief keeps no list of its own: its victims join those of the dirty
// trick, which emptied the list earlier in the run.
void thieving(RunState& s) {
    runAttempts(s, [&] {
        pickActor(s);
        pickTarget(s);
        if (s.target.deadFlag() != 0) return;
        if (killedThisRun(s.target.name(), {&s.spellVictims, &s.trickVictims})) return;
        // The thief spares itself by name alone, so another NPC, a free slot
        // or a record that merely shares the thief's name may be in reach.
        if (s.target.name() == s.actor.name()) return;
        if (isKingNpc(s.target)) return;
        if (isSpouseOf(s)) return;
        if (s.target.gold() <= 0) return;
        if (rollPercent(s, "thieving: roll") < 50) return;
        if (s.actor.deadFlag() != 0) return;

        const std::string thief = s.actor.name();
        const std::string victim = s.target.name();
        const Pronouns p = pronounsOf(s.actor);
        announce(s, thief + " Performing Thieving Dirty Trick On " + victim + "!");

        TextWriter mail = openMailbox(s, s.targetIndex);
        const int roll = rollPercent(s, "thieving: outcome");
        mail.writeLine();
        mail.writeLine("  `0" + thief + "`2 Tried A Dirty Trick On You!");
        mail.writeLine(kMailSeparator);

        const bool success = roll <= kSuccessAtMost;
        if (success) {
            recordVictim(s, s.trickVictims, victim);
            if (s.target.innFlag() == kYes) {
                mail.writeLine("  `0" + thief + "`2 sneaked into your room at the inn and ");
                mail.writeLine("  `2stole all your gold on hand!");
            } else {
                mail.writeLine("  `2You were robbed of your gold on hand by `0" + thief + "`2");
                mail.writeLine("  `2while sleeping!");
            }
            mail.writeLine("  `2");
            mail.writeLine("  `2You might not have noticed, had it not been for the insulting note");
            mail.writeLine("  `2that was left beside you, ridiculing your lack of attention, and");
            mail.writeLine("  `2signed by `0" + thief + "`2!");
            mail.writeLine("  `2");
            mail.writeLine("  `2Seek vengeance for this abominable act!");
            s.actor.setGold(add32(s.actor.gold(), s.target.gold()));
            writeBack(s, s.actor, s.actorIndex);
            // The victim stays where it slept, at the inn or not.
            s.target.setGold(0);
            writeBack(s, s.target, s.targetIndex);
        } else {
            if (s.target.innFlag() == kYes) {
                mail.writeLine(std::string("  `2") + p.subject + " sneaked into your room at the inn and tried to rob you!");
                mail.writeLine(std::string("  `2You awoke in time to stop ") + p.object + "!!!");
            } else {
                mail.writeLine(std::string("  `2") + p.subject + " tried to rob you while you were asleep, but you awoke ");
                mail.writeLine("  `2in time!");
            }
            mail.writeLine("  `2");
            mail.write("  `2");

            const std::int16_t attacker = attackerRoll(s, "thieving: attacker");
            const std::int16_t defender = defenderRoll(s, "thieving: defender");

            // A tie or a high defender roll lets the thief get away.
            if (defender >= attacker) {
                mail.writeLine(std::string(p.subject) + " escaped before you could catch " + p.object + "! Punish " +
                               p.object + "!!!");
            } else {
                catchAndSlayActor(s, mail, " as punishment for this petty thievery!!", "thieving: gain");
            }
        }
        mail.writeLine("  `2");
        mail.writeLine(kBreakLine);
        mail.writeLine();
        mail.close();

        if (success) {
            appendNews(s, {"`0  " + thief + "`2 robbed `5" + victim + "`2!!", "`.", kNewsSeparator});
        } else {
            const std::string outcome =
                s.actor.deadFlag() == kYes ? " was caught in the act and slain!" : " was caught, but escaped punishment!";
            appendNews(s, {"`0  " + thief + "`2 tried to steal from `5" + victim + "`2!!",
                           "`2  " + std::string(p.subject) + outcome, "`.", kNewsSeparator});
        }
    });
}

}  // namespace qiv
