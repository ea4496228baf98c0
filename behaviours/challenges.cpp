// Challenges: an NPC sends a real player a short challenge as personal mail,
// with the reply code that lets the player answer the NPC. No fight takes
// place and no record changes.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

void challenges(RunState& s) {
    runAttempts(s, [&] {
        pickActor(s);
        pickTarget(s);
        // Neither party's deadFlag is looked at: the dead challenge and are
        // challenged alike.
        if (isNpc(s.target)) return;
        if (isKingNpc(s.target)) return;
        if (isDeletedSlot(s.target)) return;
        if (isSpouseOf(s)) return;
        if (rollPercent(s, "challenges: roll") > 50) return;

        const std::string actorName = s.actor.name();
        const std::string targetName = s.target.name();
        announce(s, actorName + " Challenging " + targetName + "!");

        TextWriter mail = openMailbox(s, s.targetIndex);
        writeMailHeader(mail, actorName);
        // Entry 99 greets the recipient by name; the others are fixed texts.
        mail.writeLine("`%  " + expandEntry(drawEntry(s.rng, s.texts.challengeLines, "challenges: line"), targetName));
        mail.writeLine("`%");
        mail.writeLine(senderLineText(s.actorIndex));
        mail.close();
    });
}

}  // namespace qiv
