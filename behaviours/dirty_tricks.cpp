// Dirty tricks: an NPC tries to assassinate a sleeping player. Three times
// in ten it succeeds and gains experience and a kill; otherwise the victim
// wakes, and the NPC escapes or is caught and killed.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

constexpr int kSuccessAtMost = 30;

// The assassin's reward, drawn afresh each time it is given.
void rewardAssassin(RunState& s) {
    // The bound is a tenth of the victim's experience: 1000 gives a gain of 1 to 100. The victim's
    // own experience is only read.
    const std::int32_t gain = s.rng.random(s.target.experience() / 10, "dirty tricks: gain") + 1;
    s.actor.setExperience(add32(s.actor.experience(), gain));
    s.actor.setPlayerKills(s.actor.playerKills() + 1);
}

}  // namespace

void dirtyTricks(RunState& s) {
    // Emptied once, before the attempts, so that the list holds across them and a victim recorded
    // in one attempt is passed over in the later ones.
    emptyVictims(s.trickVictims);
    runAttempts(s, [&] {
        pickActor(s);
        pickTarget(s);
        // A return leaves this attempt only. The percent roll is drawn after the tests on both
        // parties, so an unfit pair uses no roll.
        if (s.target.deadFlag() != 0) return;
        if (killedThisRun(s.target.name(), {&s.trickVictims})) return;
        if (isNpc(s.target)) return;
        if (isDeletedSlot(s.target)) return;
        if (isKingNpc(s.target)) return;
        if (s.actor.deadFlag() != 0) return;
        if (isSpouseOf(s)) return;
        // Rolls of 50 to 100 go on, 51 chances in 100.
        if (rollPercent(s, "dirty tricks: roll") < 50) return;

        const std::string assassin = s.actor.name();
        const std::string victim = s.target.name();
        const Pronouns p = pronounsOf(s.actor);
        announce(s, assassin + " Performing Dirty Trick On " + victim + "!");

        // From here the attempt ends in one letter and one news entry, since no return follows.
        TextWriter mail = openMailbox(s, s.targetIndex);
        const int roll = rollPercent(s, "dirty tricks: outcome");
        mail.writeLine();
        mail.writeLine("  `0" + assassin + "`2 Tried A Dirty Trick On You!");
        mail.writeLine(kMailSeparator);

        // Kept for the news below, so that letter and news agree on the outcome. A roll of 30
        // succeeds, 31 fails.
        const bool success = roll <= kSuccessAtMost;
        if (success) {
            recordVictim(s, s.trickVictims, victim);
            ++s.counted.deaths;
            if (s.target.innFlag() == kYes) {
                mail.writeLine("  `0" + assassin + "`2 sneaked into your room at the inn and ");
                mail.writeLine("  `2assassinated you!");
                s.target.setInnFlag(kNo);
                writeBack(s, s.target, s.targetIndex);
                // A victim at the inn is worth a second reward, below.
                rewardAssassin(s);
                writeBack(s, s.actor, s.actorIndex);
            } else {
                mail.writeLine("  `2You were assassinated by `0" + assassin + "`2 while sleeping!");
            }
            mail.writeLine("  `2");
            mail.writeLine("  `2Seek vengeance for this vicious deed!");
            // Given wherever the victim slept, so with 1000 experience a victim at the inn yields
            // 2 to 200 and two kills, one elsewhere 1 to 100 and one kill.
            rewardAssassin(s);
            writeBack(s, s.actor, s.actorIndex);
        } else {
            if (s.target.innFlag() == kYes) {
                mail.writeLine(std::string("  `2") + p.subject +
                               " sneaked into your room at the inn and tried to assassinate you!");
                mail.writeLine("  `2You awoke in time to save yourself!");
            } else {
                mail.writeLine(std::string("  `2") + p.subject +
                               " tried to assassinate you while you were asleep, but you awoke ");
                mail.writeLine("  `2in time!");
            }
            mail.writeLine("  `2");
            // No line end: the escape sentence or the first line of catchAndSlayActor goes on
            // behind this colour code.
            mail.write("  `2");

            // With 25 against 25 the assassin escapes; an attacker's 26 against 25 means capture.
            const std::int16_t attacker = attackerRoll(s, "dirty tricks: attacker");
            const std::int16_t defender = defenderRoll(s, "dirty tricks: defender");

            // A tie or a high defender roll lets the assassin get away: the
            // reverse of the fight in the inn.
            if (defender >= attacker) {
                mail.writeLine(std::string(p.subject) + " escaped before you could catch " + p.object +
                               "! Revenge yourself!");
            } else {
                // Marks the assassin dead and stores both records; the news below reads that flag.
                catchAndSlayActor(s, mail, " in vengeance for this attempt!", "dirty tricks: gain");
            }
        }
        mail.writeLine("  `2");
        mail.writeLine(kBreakLine);
        mail.close();

        if (success) {
            appendNews(s, {"`0  " + assassin + "`2 despicably assassinated `5" + victim + "`2!!", "`.", kNewsSeparator});
        } else {
            // The assassin was alive when the attempt began, so a set flag here can only come from
            // catchAndSlayActor.
            const std::string outcome = s.actor.deadFlag() == kYes ? " was slain in the attempt!"
                                                                   : " failed, but escaped punishment!";
            appendNews(s, {"`0  " + assassin + "`2 tried to assassinate `5" + victim + "`2!!",
                           "`2  " + std::string(p.subject) + outcome, "`.", kNewsSeparator});
        }
    });
}

}  // namespace qiv
