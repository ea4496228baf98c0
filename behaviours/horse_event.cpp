// The horse event of the night ("Mega Event!" in its mail): players who do
// not sleep at the inn may meet a stray horse that becomes their companion,
// fairies that leave a gem, a horse that wets its owner's ear, fairies that
// steal gold and gems, or fairies that steal the horse. One mail and one
// record change each; no NPC takes part and no news is written.
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"

namespace qiv {

namespace {

enum HorseEventKind { kHorseCompanion, kFairyGift, kHorseAccident, kFairyTheft, kHorseTheft };

// d = 1..100 in five rows of twenty.
HorseEventKind eventOf(int d) { return static_cast<HorseEventKind>((d - 1) / 20); }

bool eventCanHappen(HorseEventKind e, const PlayerRecord& t) {
    switch (e) {
    case kHorseCompanion: return t.hasHorse() == 0;
    case kFairyGift: return true;
    case kHorseAccident: return t.hasHorse() == 1;
    case kFairyTheft: return t.gems() > 0 || t.gold() > 0;
    case kHorseTheft: return t.hasHorse() == 1;
    }
    return false;
}

const char* consoleText(HorseEventKind e) {
    switch (e) {
    case kHorseCompanion: return " Making Friends With A Horse!";
    case kFairyGift: return " Being Visited By Fairies!";
    case kHorseAccident: return " Being Piddled On By Horse!";
    case kFairyTheft: return " Getting Robbed By Fairies!";
    case kHorseTheft: return " Having Horse Stolen By Fairies!";
    }
    return "";
}

// An empty line, "``", an empty line.
void writeBreak(TextWriter& mail) {
    mail.writeLine();
    mail.writeLine(kBreakLine);
    mail.writeLine();
}

void writeFairyOpening(TextWriter& mail) {
    mail.writeLine("  `2You awake during the night to giggling around you. Fairies!");
    mail.writeLine("  `2As you try to catch a glimpse of the tiny figures, a voice murmurs");
    mail.writeLine("  `2\"`0Go to sleep human.`2\"");
    mail.writeLine("  `2The power in the voice is such that you instantly fall back to sleep...");
    writeBreak(mail);
    mail.writeLine("  `2You awake much later to find they are gone.");
}

void writeEventMail(TextWriter& mail, HorseEventKind e, const PlayerRecord& t) {
    mail.writeLine(kBreakLine);
    mail.writeLine();
    mail.writeLine("`c");
    mail.writeLine("  `0Mega Event!`2");
    mail.writeLine(kMailSeparator);
    switch (e) {
    case kHorseCompanion:
        mail.writeLine("  `2You awake from a deep sleep at feeling someone touching your neck.");
        mail.writeLine("  `2Fearing assassination, you sit bolt upright, your " + t.weaponName());
        mail.writeLine("  `2at the ready. You blearily make out who it is...");
        writeBreak(mail);
        mail.writeLine("  `)IT'S A HORSE!");
        mail.writeLine();
        mail.writeLine("  `2And a very fine horse too! Its placid eyes look without fear at you.");
        mail.writeLine("  `2You reach out your hand and it nuzzles against it.");
        mail.writeLine("  `2You idly wonder if it's tame.");
        writeBreak(mail);
        mail.writeLine("  `2You climb onto its back. It remains calm and placid. You've found");
        mail.writeLine("  `2yourself a companion!");
        mail.writeLine();
        mail.writeLine("  `%CHARM GOES UP BY `01`%!");
        break;
    case kFairyGift:
        writeFairyOpening(mail);
        mail.writeLine("  `2Perhaps they were merely a dream? But no - next to you lies a `%Gem`2!");
        mail.writeLine("  `2You pocket it, wondering why the fairies gave it to you...");
        mail.writeLine("  `2You drift back off to sleep..");
        break;
    case kHorseAccident:
        mail.writeLine("  `2You awaken during the night to find that your \"Friend\", the `0Horse`2,");
        mail.writeLine("  `2was unable to control itself.");
        writeBreak(mail);
        mail.writeLine("  `2Your ear is extremely wet thanks to the poor bladder control of your");
        mail.writeLine("  `2horse. You also smell quite strongly.");
        mail.writeLine();
        mail.writeLine("  `%CHARM GOES `)DOWN`% BY `01`%!");
        break;
    case kFairyTheft: {
        writeFairyOpening(mail);
        mail.writeLine("  `2Perhaps they were merely a dream?");
        writeBreak(mail);
        mail.writeLine("  `2Suddenly you realise you are missing something!");
        mail.writeLine();
        std::string stolen = "  `0The thieving fairies have stolen ";
        if (t.gold() > 0 && t.gems() > 0)
            stolen += "all your gold on hand and all your gems!";
        else if (t.gold() > 0)
            stolen += "all your gold on hand!";
        else
            stolen += "all your gems!";
        mail.writeLine(stolen);
        mail.writeLine("  `2You curse the thieving creatures!");
        break;
    }
    case kHorseTheft:
        writeFairyOpening(mail);
        mail.writeLine("  `2Perhaps they were merely a dream?");
        writeBreak(mail);
        mail.writeLine("  `2Suddenly you realise your `0Horse`2 is missing!");
        mail.writeLine();
        mail.writeLine("  `2The thieving fairies have stolen it!");
        mail.writeLine("  `2You curse the thieving creatures for their greed!");
        break;
    }
    writeBreak(mail);
}

void applyEvent(HorseEventKind e, PlayerRecord& t) {
    switch (e) {
    case kHorseCompanion:
        t.setCharm(t.charm() + 1);
        t.setHasHorse(1);
        break;
    case kFairyGift: t.setGems(t.gems() + 1); break;
    case kHorseAccident:
        if (t.charm() > 0) t.setCharm(t.charm() - 1);
        break;
    case kFairyTheft:
        if (t.gold() > 0) t.setGold(0);
        if (t.gems() > 0) t.setGems(0);
        break;
    case kHorseTheft: t.setHasHorse(0); break;
    }
}

}  // namespace

void horseEvent(RunState& s) {
    runAttempts(s, [&] {
        pickTarget(s);
        // A plain draw 0..99, not a percentage roll: 25 draws of 100 go on.
        if (s.rng.random(100, "horse event: chance") < 75) return;
        // Only NPCs are spared: a King NPC, a deleted slot or a dead player
        // can be chosen, and its mailbox receives the mail.
        if (isNpc(s.target)) return;
        const HorseEventKind e = eventOf(s.rng.random(100, "horse event: event") + 1);
        if (s.target.innFlag() != 0) return;
        if (!eventCanHappen(e, s.target)) return;

        announce(s, s.target.name() + consoleText(e));
        TextWriter mail = openMailbox(s, s.targetIndex);
        writeEventMail(mail, e, s.target);
        mail.close();
        applyEvent(e, s.target);
        writeBack(s, s.target, s.targetIndex);
    });
    s.roster.seek(0);
}

}  // namespace qiv
