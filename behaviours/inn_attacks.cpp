// Attacks in the inn: an NPC attacks a human player. Two rolls built from
// strength and defence decide the fight; the victim learns of it by mail,
// and a fight with a winner is told in the news with a remark of the town.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

constexpr std::string_view kSayFallback = "`G and `E will never be friends this way.";

}  // namespace

void innAttacks(RunState& s) {
    emptyVictims(s.slainVictims);
    runAttempts(s, [&] {
        pickActor(s);
        pickTarget(s);
        if (s.target.deadFlag() != 0) return;
        if (s.actor.deadFlag() == kYes) return;
        if (isNpc(s.target)) return;
        // The roll stands between the conditions.
        if (rollPercent(s, "inn attacks: roll") < 50) return;
        if (isDeletedSlot(s.target)) return;
        if (isSpouseOf(s)) return;
        if (isKingNpc(s.target)) return;
        if (killedThisRun(s.target.name(), {&s.slainVictims, &s.trickVictims, &s.spellVictims})) return;

        const std::string attacker = s.actor.name();
        const std::string victim = s.target.name();
        announce(s, attacker + " Attempting To Slay " + victim + "!");
        TextWriter mail = openMailbox(s, s.targetIndex);

        // Here the defender's roll comes first.
        const std::int16_t defence = defenderRoll(s, "inn attacks: defender");
        const std::int16_t attack = attackerRoll(s, "inn attacks: attacker");

        mail.writeLine();
        if (s.target.innFlag() == kYes) {
            mail.writeLine("  `%YOU HAVE BEEN ATTACKED IN YOUR ROOM!");
            mail.writeLine(kMailSeparator);
            mail.writeLine("  `0" + attacker + "`2 has broken into your room at the Inn!");
            mail.writeLine();
        }
        mail.writeLine("  `%YOU HAVE BEEN ATTACKED!");
        mail.writeLine(kMailSeparator);

        if (defence < attack) {
            recordVictim(s, s.slainVictims, victim);
            ++s.counted.deaths;
            mail.writeLine("  `0" + attacker + " `2has attacked you!");
            mail.writeLine("  `0" + attacker + " `2has killed you!");
            const std::int32_t gain = s.rng.random(s.target.experience() / 10, "inn attacks: gain") + 1;
            s.actor.setExperience(add32(s.actor.experience(), gain));
            s.actor.setPlayerKills(s.actor.playerKills() + 1);
            writeBack(s, s.actor, s.actorIndex);
            // The victim only leaves the inn: it stays alive for VARN.
            s.target.setInnFlag(kNo);
            writeBack(s, s.target, s.targetIndex);
        } else if (defence > attack) {
            mail.writeLine("  `0" + attacker + "`2 has attacked you!");
            mail.writeLine("`.  `2You have killed `0" + attacker + " `2in self defense!");
            // The amount told is a tenth of the attacker's experience; the
            // code carries the drawn gain.
            mail.writeLine("`.  `2You receive `%" + std::to_string(s.actor.experience() / 10) + "`2 experience!");
            mail.writeLine("`%`E" + std::to_string(slayActor(s, "inn attacks: gain")));
        } else {
            mail.writeLine("  `0" + attacker + "`2 has attacked you!");
            mail.writeLine("  `0" + attacker + "`2 has run away like a scared rat!");
        }
        mail.close();
        if (defence == attack) return;

        const bool attackerWon = defence < attack;
        // "defense" in the mail, "defence" in the news: both as the game has them.
        const std::string headline = attackerWon
                                         ? "`.  `0" + attacker + " `2has killed `5" + victim + "`2!"
                                         : "`.  `0" + victim + " `2has killed `5" + attacker + " `2in self defence!";
        TextWriter news = openNews(s);
        news.writeLine(headline);
        news.write("`2  ");
        const std::string remark = pickSayLine(s, attackerWon ? "GOODSAY.DAT" : "BADSAY.DAT", kSayFallback);
        // `G is always the NPC and `E the player, whoever won.
        writeSayLine(news, remark, attacker, victim);
        news.writeLine();
        news.writeLine(kNewsSeparator);
        news.close();
    });
}

}  // namespace qiv
