// Romance replies: an NPC answers a proposal, an invitation to dinner or to
// bed, a kiss or a smile found in its mailbox. The answer goes into the
// sender's mailbox with the experience it earns or costs; a marriage or a
// night together changes the records, and three gestures make the news.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_formats.hpp"
#include "driver/driver.hpp"

namespace qiv {

namespace {

struct Gesture {
    std::string_view code;
    int levelFactor;  // experience per level of the sender
};
// In the order the intake looks for them: a line answers only the first.
constexpr std::array<Gesture, 5> kGestures{{
    {"`P", 100},  // proposal
    {"`I", 50},   // bed
    {"`U", 20},   // dinner
    {"`Y", 10},   // kiss
    {"`T", 5},    // smile
}};
// The same order as kRomanceCodes, by which the intake finds the first.
consteval bool inRomanceCodeOrder() {
    for (std::size_t k = 0; k < kGestures.size(); ++k)
        if (kGestures[k].code != kRomanceCodes[k]) return false;
    return kGestures.size() == kRomanceCodes.size();
}
static_assert(inRomanceCodeOrder(), "the gestures stand in the order of kRomanceCodes");

// VARN's own record of a special marriage, by the proposer's sex.
constexpr const char* kBrideFile = "MARBARD.DAT";
constexpr const char* kGroomFile = "MARRAGE.DAT";

// The record VARN's special marriage file names (kNobody without the file).
// Nothing writes the file while the run holds the lock: it is read at the
// first proposal that needs it and kept for the night.
std::int16_t specialMarriage(RunState& s, bool bride) {
    std::optional<std::int16_t>& kept = s.specialMarriages[bride ? 1 : 0];
    if (!kept) {
        const char* file = bride ? kBrideFile : kGroomFile;
        kept = kNobody;
        if (s.dir.exists(file)) {
            TextReader marriage(s.dir, file);
            kept = wrap16(marriage.readNumber());
            marriage.close();
        }
    }
    return *kept;
}

void appendNewsEntry(RunState& s, std::initializer_list<std::string_view> headline) {
    ++s.counted.newsEntries;
    TextWriter& news = s.appending.news();
    news.writeLine(headline);
    writeNewsSeparator(news);
    news.flush();
}

// The mail lines that tell the sender what the answer earned or cost.
void writeGain(TextWriter& mail, std::string_view f) {
    mail.writeLine({"`2  You receive `%", f, " `2experience points!"});
    mail.writeLine({"`E", f});
}
void writeLoss(TextWriter& mail, std::string_view f) {
    mail.writeLine({"`2  You `4LOSE `%", f, " `2experience points!"});
    mail.writeLine({"`V", f});
}

void answerProposal(RunState& s, TextWriter& mail, int roll, std::int32_t i, std::int32_t n, std::string_view f) {
    PlayerRecord& npc = s.actor;
    PlayerRecord& sender = s.target;

    // The special marriage file names one more record that counts as taken.
    const std::int16_t m = specialMarriage(s, sender.sex() == kFemale);
    const bool free = m != i && m != n;

    if (roll >= 50 && sender.spouse() == kNobody && npc.spouse() == kNobody && free) {
        mail.writeLine(" agrees to marry you!");
        mail.writeLine("`0");
        mail.writeLine("`0  The wedding is simple, but beautiful.   Your significant other");
        mail.writeLine("`0  stands eloquently beside you, as you exchange vows.");
        mail.writeLine("`0");
        mail.writeLine("`2  Knowing the elders don't take marriage lightly, you hope it");
        mail.writeLine("`2  will last...");
        mail.writeLine({"`$", Decimal(n)});
        mail.writeLine(kBreakLine);
        mail.flush();
        sender.setLover(n);
        sender.setSpouse(n);
        s.roster.writeBack(sender, i);
        npc.setLover(i);
        npc.setSpouse(i);
        s.roster.writeBack(npc, n);
        ++s.counted.marriages;
        s.roster.seek(n + 1);
        appendNewsEntry(s, {"`%**  `0", npc.nameView(), " `2said YES to `0", sender.nameView(), "`2's marriage proposal! `%**"});
    } else if (sender.spouse() != kNobody || (!free && m == i)) {
        mail.writeLine(" refuses to marry you!  You are already married!");
        mail.writeLine();
        mail.flush();
        appendNewsEntry(s, {"`%**  `0", npc.nameView(), " `2decides not to marry a married person. `%**"});
    } else if (npc.spouse() != kNobody || (!free && m == n)) {
        mail.writeLine(" is already married, and cannot say yes.");
        mail.writeLine();
        mail.flush();
        appendNewsEntry(s, {"`%**  `0", npc.nameView(), " `2had to decline `0", sender.nameView(), "`2's marriage proposal! `%**"});
    } else {
        mail.writeLine(" laughs in your face!");
        mail.writeLine("`4  YOU ARE `)ULTRA `4SNUBBED!");
        mail.writeLine("`0");
        writeLoss(mail, f);
        mail.writeLine(kBreakLine);
        mail.writeLine();
        mail.flush();
        appendNewsEntry(s, {"`%  ", sender.nameView(), " `2got `)TURNED DOWN `2by ", npc.nameView(), "`2!"});
    }
}

void answerBed(RunState& s, TextWriter& mail, bool willing, std::int32_t n, std::string_view f) {
    PlayerRecord& npc = s.actor;
    if (willing) {
        mail.writeLine(" agrees to sleep with you!");
        mail.writeLine("`0");
        mail.writeLine("`0  You both have a wonderfully sweaty time, and learn very little");
        mail.writeLine("`0  from each other.  (but you had fun!)");
        mail.writeLine("`0");
        writeGain(mail, f);
        mail.writeLine("`{");
        mail.writeLine(kBreakLine);
        if (s.rng.random(100, "bed gift") + 1 > 50) {
            // The whole bank is the bound, wrapped arithmetic and all: an
            // empty (or overdrawn) bank still gives 1 gold and goes below 0.
            const std::int32_t amount = s.rng.random(npc.bank(), "bed gift amount") + 1;
            npc.setBank(sub32(npc.bank(), amount));
            mail.writeLine("`%");
            mail.writeLine("  `%BANK NOTICE:");
            mail.writeLine(kMailSeparator);
            // "transfered" as the game spells it.
            const Decimal gold(amount);
            mail.writeLine({"  `0", npc.nameView(), " `2has transfered `%", gold, " `2gold"});
            mail.writeLine("  `2to your account.");
            mail.writeLine({"`b", gold});
            mail.writeLine("`%");
        }
        npc.setLaidCount(npc.laidCount() + 1);
        s.roster.writeBack(npc, n);
        mail.flush();
        appendNewsEntry(s, {"`%  ", npc.nameView(), " `2got laid by `0", s.target.nameView(), "`2!!"});
    } else {
        mail.writeLine(" laughs in your face!  You are snubbed the worst you");
        mail.writeLine("`0  have ever been snubbed before in your life.");
        mail.writeLine("`0");
        writeLoss(mail, f);
        mail.writeLine(kBreakLine);
        mail.flush();
        appendNewsEntry(s, {"`%  ", s.target.nameView(), " `2got seriously snubbed by `0", npc.nameView(), "`2!!"});
    }
}

void answerDinner(RunState& s, TextWriter& mail, bool willing, std::string_view f) {
    if (willing) {
        mail.writeLine(" agrees to go to dinner with you!");
        mail.writeLine("`0");
        mail.writeLine("`0  You both have a wonderful time, and learn a lot from each other.");
        mail.writeLine("`0");
        writeGain(mail, f);
    } else {
        mail.writeLine(" laughs in your face!  You are snubbed so bad.");
        mail.writeLine("`0");
        writeLoss(mail, f);
    }
    mail.writeLine(kBreakLine);
    mail.flush();
    appendNewsEntry(s, {"`%  ", s.actor.nameView(), willing ? " `2agrees to have dinner with `0" : " `2refuses to dine with `0",
                        s.target.nameView(), "`2!"});
}

// Kisses and smiles: an answer and its experience, no news.
void answerSmallGesture(TextWriter& mail, bool willing, std::string_view yes, std::string_view no, std::string_view f) {
    mail.writeLine(willing ? yes : no);
    mail.writeLine("`0");
    if (willing) writeGain(mail, f);
    else writeLoss(mail, f);
    mail.writeLine(kBreakLine);
    mail.flush();
}

}  // namespace

void answerRomance(RunState& s, std::string_view line, const CodesInLine& codes, int roll, std::int32_t npcIndex) {
    // Of the gestures the line holds anywhere, the first in kGestures is
    // answered.
    const std::size_t k = codes.firstGesture();
    if (k == std::string_view::npos) return;
    const Gesture* gesture = &kGestures[k];

    std::int16_t sender = 0;
    if (!parseMailArgument(line.substr(2), sender)) return;
    const std::int32_t i = sender;
    const std::int32_t n = npcIndex;
    if (i < 0 || i >= s.roster.recordCount()) return;
    readTarget(s, i, n);

    PlayerRecord& npc = s.actor;
    const char which = gesture->code[1];
    const Decimal f(wrap16(s.target.level() * gesture->levelFactor));

    // The answer goes to the sender whoever holds the slot.
    TextWriter& mail = s.appending.mailbox(i);
    ++s.counted.repliesWritten;
    if (which == 'P' || which == 'I') mail.writeLine("`%");
    mail.writeLine({"`%  ** Romantic Mail Return From ", npc.nameView(), " **"});
    mail.writeLine(kReplyRule);
    mail.write(npc.sex() == kFemale ? "`0  She" : "`0  He");

    // An unmarried NPC says yes on half the rolls; a married one only to
    // its own spouse or lover, and always to them.
    const bool willing = (roll >= 50 && npc.spouse() == kNobody) || npc.spouse() == i || npc.lover() == i;
    switch (which) {
    case 'P': answerProposal(s, mail, roll, i, n, f); break;
    case 'I': answerBed(s, mail, willing, n, f); break;
    case 'U': answerDinner(s, mail, willing, f); break;
    case 'Y': answerSmallGesture(mail, willing, " gives you a big wet kiss!", " ignores you!  You are snubbed really good!", f); break;
    case 'T': answerSmallGesture(mail, willing, " smiles back, encouragingly!", " ignores you!  You are snubbed good!", f); break;
    }
}

}  // namespace qiv
