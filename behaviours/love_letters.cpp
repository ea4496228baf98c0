// Love letters: every night each married NPC writes a few warm words to its
// spouse, NPC or real player, as a letter that can be answered. The phrase
// pools also give the mail intake its replies: love for a spouse, a rebuff
// for anybody else.
#include "behaviours/behaviours.hpp"
#include "core/banner.hpp"
#include "core/text_formats.hpp"

namespace qiv {

const std::string& lovePhrase(RunState& s) { return drawEntry(s.rng, s.texts.lovePhrases, "love phrase"); }

const std::string& coldPhrase(RunState& s) { return drawEntry(s.rng, s.texts.coldPhrases, "cold phrase"); }

void writeLoveLetters(RunState& s) {
    PlayerRoster& roster = s.roster;
    roster.seek(0);
    do {
        roster.readNext(s.actor);
        // A King NPC ("KINGNPC...") writes no letters.
        if (!isNpc(s.actor) || s.actor.spouse() == kNobody) continue;
        const std::int32_t after = roster.position();
        const std::int32_t n = after - 1;
        const std::int32_t spouse = s.actor.spouse();
        // A spouse index outside the roster fails this read and stops the run.
        roster.readAt(spouse, s.target);
        roster.seek(after);

        s.console.line(s.actor.name() + " Getting Lovey-Dovey With " + s.target.name() + "!");

        TextWriter mail = openForAppend(s.dir, mailboxName(spouse));
        ++s.counted.lettersWritten;
        useSharedTextBuffer(mail);
        writeMailHeader(mail, s.actor.nameView());
        mail.writeLine("`%  " + lovePhrase(s));
        mail.writeLine("`%");
        mail.writeLine(senderLineText(n));
        mail.close();
    } while (!roster.atEnd());
    roster.seek(0);
}

}  // namespace qiv
