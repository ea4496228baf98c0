// Magic dirty tricks: an NPC tries to put a curse on a human player. Three
// times in ten the spell works and one of three curses strikes: Death kills
// the victim, Ugliness takes charm, Weakness takes hit points, strength and
// defence. Otherwise the victim escapes, and the NPC is nowhere to be found or
// is caught and killed.
#include <array>
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

constexpr int kSuccessAtMost = 30;

enum Curse { kDeath = 1, kUgliness = 2, kWeakness = 3 };
constexpr std::array<const char*, 3> curseNames = {"Death", "Ugliness", "Weakness"};

void strikeDead(RunState& s, TextWriter& mail) {
    mail.writeLine("  `2You feel your limbs weakening- you are dying!");
    mail.writeLine("  `2As you drop to the ground, you swear to avenge your death!");
    mail.writeLine("  `2You writhe in agony for ages until finally.. `4Darkness`2..");
    mail.writeLine("  `2");
    recordVictim(s, s.spellVictims, s.target.name());
    ++s.counted.deaths;
    // The victim only leaves the inn: it stays alive for VARN.
    s.target.setInnFlag(kNo);
    writeBack(s, s.target, s.targetIndex);
    const std::int32_t gain = s.rng.random(s.target.experience() / 10, "magic tricks: gain") + 1;
    s.actor.setPlayerKills(s.actor.playerKills() + 1);
    s.actor.setExperience(add32(s.actor.experience(), gain));
    writeBack(s, s.actor, s.actorIndex);
}

// Charm never drops below 1.
void strikeUgly(RunState& s, TextWriter& mail) {
    const std::int16_t charm = s.target.charm();
    if (charm <= 1) {
        mail.writeLine("  `2You are already ugly enough for the spell to have no effect!");
        mail.writeLine("  `2You thank the gods! ..But you plan to get revenge regardless..");
        mail.writeLine("  `2");
        return;
    }
    mail.writeLine("  `2You stagger to a mirror- you see the change in your looks!");
    mail.writeLine("  `2As you scream in horror, you swear to get revenge!");
    mail.writeLine("  `2");
    const std::int32_t loss = charm > 10 ? s.rng.random(10, "magic tricks: charm loss") + 1
                                         : s.rng.random(charm - 1, "magic tricks: charm loss") + 1;
    mail.writeLine("  `2You lose `0" + std::to_string(loss) + "`2 charm!!!");
    s.target.setCharm(charm - loss);
    writeBack(s, s.target, s.targetIndex);
}

// Each loss is drawn only when the field is above its floor, and applied only
// when it leaves the field at or above that floor (20 maximum hit points,
// 5 strength, 0 defence).
void strikeWeak(RunState& s, TextWriter& mail, const std::string& caster) {
    PlayerRecord& t = s.target;
    const std::int16_t defenceBefore = t.defence();
    if (t.maxHitPoints() <= 20 && t.strength() <= 5 && t.defence() <= 0) return;

    mail.writeLine("  `2You feel weak... very weak... you can barely stand!");
    mail.writeLine("  `2As you struggle with this loss of power, you curse " + caster);
    mail.writeLine("  `2and swear to have your revenge!");
    mail.writeLine("  `2");

    std::string losses;
    if (t.maxHitPoints() > 20) {
        const std::int32_t loss = s.rng.random(10, "magic tricks: hit point loss") + 1;
        if (t.maxHitPoints() - loss >= 20) {
            t.setMaxHitPoints(t.maxHitPoints() - loss);
            t.setHitPoints(t.maxHitPoints());
            losses += std::to_string(loss) + "`2 Hitpoints";
        }
    }
    if (t.strength() > 5) {
        const std::int32_t loss = s.rng.random(10, "magic tricks: strength loss") + 1;
        if (t.strength() - loss >= 5) {
            t.setStrength(t.strength() - loss);
            // The joint after hit points looks ahead to a defence item by the
            // defence the victim had, whether or not a defence loss follows.
            if (!losses.empty()) losses += defenceBefore > 0 ? ", `0" : ", and `0";
            losses += std::to_string(loss) + "`2 Strength";
        }
    }
    if (t.defence() > 0) {
        const std::int32_t loss = s.rng.random(10, "magic tricks: defence loss") + 1;
        if (t.defence() - loss >= 0) {
            t.setDefence(t.defence() - loss);
            if (!losses.empty()) losses += ", and `0";
            losses += std::to_string(loss) + "`2 Defence";
        }
    }

    if (losses.empty()) {
        mail.writeLine("  `2The spell has no effect on you! You must already be too weak!");
        mail.writeLine("  `2Nonetheless, you swear to slay " + caster + " for this..");
        mail.writeLine("  `2");
        return;
    }
    mail.writeLine("  `2You lose `0" + losses + "!!");
    mail.writeLine(" `2");
    writeBack(s, t, s.targetIndex);
}

}  // namespace

void magicTricks(RunState& s) {
    emptyVictims(s.spellVictims);
    runAttempts(s, [&] {
        pickActor(s);
        pickTarget(s);
        if (s.target.deadFlag() != 0) return;
        if (killedThisRun(s.target.name(), {&s.spellVictims, &s.trickVictims})) return;
        if (isNpc(s.target)) return;
        if (isDeletedSlot(s.target)) return;
        if (isKingNpc(s.target)) return;
        if (isSpouseOf(s)) return;
        // The roll stands between the conditions.
        if (rollPercent(s, "magic tricks: roll") < 50) return;
        if (s.actor.deadFlag() != 0) return;

        const std::string caster = s.actor.name();
        const std::string victim = s.target.name();
        const Pronouns p = pronounsOf(s.actor);
        announce(s, caster + " Performing Magic Dirty Trick On " + victim + "!");

        TextWriter mail = openMailbox(s, s.targetIndex);
        // The curse is drawn whether or not the spell works.
        const int roll = rollPercent(s, "magic tricks: outcome");
        const int curse = s.rng.random(3, "magic tricks: curse") + 1;
        const std::string curseName = curseNames[static_cast<std::size_t>(curse - 1)];
        mail.writeLine();
        mail.writeLine("  `0" + caster + "`2 Tried A Dirty Trick On You!");
        mail.writeLine(kMailSeparator);

        const bool works = roll <= kSuccessAtMost;
        if (works) {
            if (s.target.innFlag() == kYes)
                mail.writeLine("  `0" + caster + "`2 appeared before you in the Inn!");
            else
                mail.writeLine("  `0" + caster + "`2 appeared before you!");
            mail.writeLine(std::string("  `2") + p.subject + " cast a spell on you!");
            mail.writeLine(std::string("  `2") + p.subject + " giggles: `0\"`2I sure hope you like that `5" + curseName +
                           "`2 spell!`0\"");
            mail.writeLine(std::string("  `2") + p.subject + " vanishes- and you feel the spell taking hold!");
            mail.writeLine("  `2");
            if (curse == kDeath)
                strikeDead(s, mail);
            else if (curse == kUgliness)
                strikeUgly(s, mail);
            else
                strikeWeak(s, mail, caster);
        } else {
            if (s.target.innFlag() == kYes) {
                mail.writeLine(std::string("  `2") + p.subject +
                               " appeared in your room at the inn and tried to cast a spell on you!");
                mail.writeLine("  `2You thought quick and saved yourself by diving out the window!");
            } else {
                mail.writeLine(std::string("  `2") + p.subject + " appeared before you and tried to cast a spell on you!");
                mail.writeLine("  `2You thought quick and ran fast, saving yourself!");
            }
            mail.writeLine("  `2");
            mail.write("  `2");

            const std::int16_t attacker = attackerRoll(s, "magic tricks: attacker");
            const std::int16_t defender = defenderRoll(s, "magic tricks: defender");

            // A tie or a high defender roll lets the caster get away.
            if (defender >= attacker) {
                mail.writeLine(std::string(p.subject) + " was nowhere to be found when you went looking for " +
                               p.object + " later!");
                mail.writeLine("  `2Revenge yourself!");
            } else {
                catchAndSlayActor(s, mail, " later in vengeance for this attempt!", "magic tricks: gain");
            }
        }
        mail.writeLine("  `2");
        mail.writeLine(kBreakLine);
        mail.writeLine();
        mail.close();

        // A spell that worked is news even when its curse had no effect.
        if (works) {
            appendNews(s, {"`0  " + caster + "`2 cast a `4" + curseName + "`2 spell on `5" + victim + "`2!!", "`.",
                           kNewsSeparator});
        } else {
            const std::string outcome =
                s.actor.deadFlag() == kYes
                    ? "`0  " + caster + "`2 was slain in revenge!"
                    : "`0  " + caster + "`2 was nowhere to be found when `5" + victim + "`2 went looking for revenge later...";
            appendNews(s, {"`0  " + caster + "`2 tried to cast a spell on `5" + victim + "`2!!",
                           "`5  " + victim + "`2 reacted quick and the spell failed!", outcome, "`.", kNewsSeparator});
        }
    });
}

}  // namespace qiv
