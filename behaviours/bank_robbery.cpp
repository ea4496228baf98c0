// Bank robbery: once a night an NPC may try to rob the town's bank. A robbery
// that works names nobody, and every human player learns by mail what it cost
// them; one that fails names the robber, who is put to death.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

constexpr int kSuccessAtMost = 30;

// Takes the player's share of the loss from the bank balance and tells the
// player about it. The stolen gold goes nowhere: the robber keeps none of it.
void notifyDepositor(RunState& s, std::int32_t index) {
    TextWriter mail = openMailbox(s, index);
    mail.writeLine();
    mail.writeLine("  `0The Bank`2 Was `5ROBBED`2!");
    mail.writeLine(kMailSeparator);
    mail.writeLine("  `2The Bank was robbed today by thieving scum!");
    mail.writeLine("  `2");
    if (s.target.bank() > 0) {
        const std::int32_t loss = s.rng.random(s.target.bank() / 10, "bank robbery: loss") + 1;
        mail.writeLine("  `2You lost `0" + std::to_string(loss) + "`2 of your hard-earned gold!!!");
        mail.writeLine("  `2You curse the thieving bastards who are responsible!");
        s.target.setBank(s.target.bank() - loss);
        writeBack(s, s.target, index);
    } else {
        mail.writeLine("  `2You thank the gods you had no gold deposited!");
        mail.writeLine("  `2But you feel sorry for those who did..");
    }
    mail.writeLine("  `2");
    mail.writeLine(kBreakLine);
    mail.writeLine();
    mail.close();
}

}  // namespace

void bankRobbery(RunState& s) {
    pickActor(s);
    if (rollPercent(s, "bank robbery: roll") < 50 || s.actor.deadFlag() != 0) return;
    const std::string robber = s.actor.name();
    announce(s, robber + " Attempting To Rob Bank!");

    if (rollPercent(s, "bank robbery: outcome") <= kSuccessAtMost) {
        announce(s, "[Successful: Please Wait - Notifying All Players!]");
        appendNews(s, {"  `0The Bank`2 was robbed today! No-one knows who did it!", "  `2Another sad sign of the times.",
                       kNewsSeparator});
        // Human players only, the dead among them; NPCs, the King NPC and
        // free slots lose nothing.
        const std::int32_t records = s.roster.recordCount();
        for (std::int32_t index = 0; index < records; ++index) {
            s.roster.readAt(index, s.target);
            if (isNpc(s.target) || isKingNpc(s.target) || isDeletedSlot(s.target)) continue;
            notifyDepositor(s, index);
        }
    } else {
        appendNews(s, {"  `5" + robber + "`2 tried to rob `0The Bank`2!!",
                       "  `2" + std::string(pronounsOf(s.actor).subject) +
                           " was caught, and sentenced to death! Justice is served!",
                       kNewsSeparator});
        s.actor.setDeadFlag(kYes);
        ++s.counted.deaths;
        s.actor.setInnFlag(kNo);
        writeBack(s, s.actor, s.actorIndex);
    }
}

}  // namespace qiv
