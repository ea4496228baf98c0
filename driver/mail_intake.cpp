// Mail intake: once a night every NPC and King NPC reads its mailbox. Counted
// codes change its record, letters from real players get a quoted reply, and
// romantic gestures are answered (romance.cpp). The mailbox is deleted
// afterwards, so every piece of NPC mail is handled exactly once.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "driver/driver.hpp"

namespace qiv {

namespace {

bool contains(std::string_view line, std::string_view code) { return line.find(code) != std::string_view::npos; }

// The lowest experience the mail codes ever leave.
constexpr std::int32_t kExperienceFloor = 2;

// The plain lines of the letter being read, the quote buffer MAIL<n>.XXX
// next to the mailbox. The buffer is either open for adding lines or closed;
// a closed buffer keeps its lines until the next plain line starts a new
// letter. The lines are held in memory while the mailbox is served, and the
// file is written only if the run stops before the mailbox is done, so that
// the night leaves MAIL<n>.XXX exactly as a buffer kept on disk would.
class QuoteBuffer {
public:
    QuoteBuffer(GameDir& dir, std::int32_t npcIndex)
        : dir_(dir), name_("MAIL" + std::to_string(npcIndex) + ".XXX") {
        // A leftover of an interrupted night is thrown away first.
        if (dir_.exists(name_)) dir_.remove(name_);
    }
    QuoteBuffer(const QuoteBuffer&) = delete;
    QuoteBuffer& operator=(const QuoteBuffer&) = delete;

    ~QuoteBuffer() {
        if (finished_) return;
        try {
            TextWriter file(dir_, name_, TextWriter::Mode::Create);
            for (std::size_t k = 0; k < ends_.size(); ++k) file.writeLine(line(k));
            file.close();
        } catch (...) {
            // The run is already stopping with an error of its own.
        }
    }

    void add(std::string_view line) {
        if (!open_) startEmpty();
        text_.append(line);
        ends_.push_back(text_.size());
    }

    // After a separator or a code line: the buffer is left empty and open.
    void closeAndEmpty() { startEmpty(); }

    // After a "`-" line: the letter is complete and stays for the reply.
    void closeKeepingLines() { open_ = false; }

    // Writes the kept letter as a quote: each line with its first colour
    // code removed and "`0>" in front; lines already quoted from an earlier
    // letter and blank lines are left out. The buffer is then empty and open.
    void writeQuote(TextWriter& reply) {
        closeKeepingLines();
        // (An empty buffer reads back as one empty line, which is blank.)
        for (std::size_t k = 0; k < ends_.size(); ++k) {
            const std::string_view q = line(k);
            if (contains(q, "`0>")) continue;
            // The line without its first code, the backtick and the character
            // after it; what is left holds no "`0>" either, as no backtick
            // stands before the code.
            std::string_view before = q, after;
            if (const std::size_t tick = q.find('`'); tick != std::string_view::npos) {
                before = q.substr(0, tick);
                after = q.substr(std::min(q.size(), tick + 2));
            }
            if (hasNonBlank(before) || hasNonBlank(after)) reply.writeLine({"`0>", before, after});
        }
        startEmpty();
    }

    // The mailbox is done: the buffer goes with it.
    void finish() { finished_ = true; }

private:
    void startEmpty() {
        // The room of earlier letters stays for the next.
        text_.clear();
        ends_.clear();
        open_ = true;
    }
    std::string_view line(std::size_t k) const {
        const std::size_t from = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(text_).substr(from, ends_[k] - from);
    }

    GameDir& dir_;
    std::string name_;
    // The letter's lines one after another, and where each of them ends.
    std::string text_;
    std::vector<std::size_t> ends_;
    bool open_ = true;
    bool finished_ = false;
};

// "`-": the letter above came from player i, who gets a quoted reply when a
// real person owns the slot.
void replyToSender(RunState& s, std::string_view line, std::int32_t n, QuoteBuffer& quote) {
    std::string_view rest = line.substr(2);
    // The sender index is written with three digits; its leading zeros go
    // (at most two), so "007" is 7 and "000" is 0. A lone "0" is left empty
    // and names nobody, as in the game.
    if (rest.size() >= 2 && rest[0] == '0' && rest[1] == '0') rest.remove_prefix(2);
    else if (!rest.empty() && rest[0] == '0') rest.remove_prefix(1);
    std::int16_t sender = 0;
    if (!parseMailArgument(rest, sender)) return;
    const std::int32_t i = sender;
    if (i < 0 || i >= s.roster.recordCount()) return;

    readTarget(s, i, n);
    if (isNpc(s.target) || isKingNpc(s.target) || isDeletedSlot(s.target)) return;

    TextWriter& reply = s.appending.mailbox(i);
    ++s.counted.repliesWritten;
    writeMailHeader(reply, s.actor.nameView());
    quote.writeQuote(reply);
    reply.writeLine({"`%  ", i == s.actor.spouse() ? lovePhrase(s) : coldPhrase(s)});
    reply.writeLine("`%");
    reply.writeLine(senderLineText(n));
    reply.flush();
}

// The NPC's record while its mail codes change it (s.actor): it goes back
// into the roster once, when the mailbox is done, or as the run stops before
// that, so that the night leaves PLAYER.DAT as writing it after each code
// would. Until then whatever reads the NPC's record takes s.actor
// (readTarget).
class CountedRecord {
public:
    CountedRecord(RunState& s, std::int32_t npcIndex) : s_(s), index_(npcIndex) {}
    CountedRecord(const CountedRecord&) = delete;
    CountedRecord& operator=(const CountedRecord&) = delete;

    ~CountedRecord() {
        try {
            writeBack();
        } catch (...) {
            // The run is already stopping with an error of its own.
        }
    }

    void changed() { changed_ = true; }
    void writeBack() {
        if (!changed_) return;
        changed_ = false;
        s_.roster.writeBack(s_.actor, index_);
    }

private:
    RunState& s_;
    std::int32_t index_;
    bool changed_ = false;
};

// Applies the first counted code of the line to the NPC's record; "`-"
// answers the letter instead.
void applyCountedCode(RunState& s, std::string_view line, const CodesInLine& codes, std::int32_t n,
                      QuoteBuffer& quote, CountedRecord& record) {
    const std::string_view code = codes.firstCounted();
    if (code.empty()) return;

    PlayerRecord& npc = s.actor;
    const char which = code[1];
    if (which == '-') {
        replyToSender(s, line, n, quote);
        return;
    }
    if (which == '{' || which == '}' || which == 'K') {
        // Codes without an argument count whatever else the line holds.
        if (which == '{') npc.setLaidCount(npc.laidCount() + 1);
        if (which == '}') npc.setCharm(npc.charm() + 1);
        if (which == 'K') npc.setHostWord210(npc.hostWord210() + 1);
        record.changed();
        return;
    }

    // The argument is whatever follows the first two characters of the line,
    // wherever the code stood: "Hello `G100" gives nothing.
    std::int16_t a = 0;
    if (!parseMailArgument(line.substr(2), a)) return;
    switch (which) {
    case 'b': npc.setBank(add32(npc.bank(), a)); break;
    case 'G': npc.setGold(add32(npc.gold(), a)); break;
    case '$':
        // A marriage only to a record of the roster (or to nobody): a spouse
        // outside it would stop every later night at the love letters.
        if (a < kNobody || a >= s.roster.recordCount()) return;
        npc.setLover(a);
        npc.setSpouse(a);
        break;
    case '+': npc.setCharm(a); break;
    case 'M': npc.setStrength(npc.strength() + a); break;
    case 'D': npc.setDefence(npc.defence() + a); break;
    case ',': npc.setHostWord105(npc.hostWord105() + a); break;
    case ':': npc.setHostWord107(npc.hostWord107() + a); break;
    case ';': npc.setMaxHitPoints(npc.maxHitPoints() + a); break;
    case 'E': {
        const std::int32_t e = add32(npc.experience(), a);
        npc.setExperience(e >= kExperienceFloor ? e : kExperienceFloor);
        break;
    }
    case 'V': {
        const std::int32_t e = sub32(npc.experience(), a);
        npc.setExperience(e >= kExperienceFloor ? e : kExperienceFloor);
        break;
    }
    default: return;
    }
    record.changed();
}

void serveMailbox(RunState& s, std::int32_t n) {
    const std::string mailbox = mailboxName(n);
    // The reader takes the whole mailbox in at open, so it needs no shared
    // text buffer; mail appended to it while it is served (the answer to a
    // gesture naming the NPC itself) is not read and goes with the mailbox.
    TextReader mail(s.dir, mailbox);
    QuoteBuffer quote(s.dir, n);
    const Console::Translated processing = Console::translate({s.actor.nameView(), " Processing Mail..."});
    CountedRecord record(s, n);

    do {  // an empty mailbox still yields one (empty) line
        // Classified and answered where it stands in the mailbox's bytes.
        const std::string_view line = mail.nextLine();
        const CodesInLine codes(line);
        const MailLineKind kind = classifyMailLine(line, codes);
        if (kind == MailLineKind::Plain) {
            quote.add(line);
            continue;
        }
        if (kind == MailLineKind::Separator || !codes.has("`-")) quote.closeAndEmpty();
        else quote.closeKeepingLines();
        if (kind != MailLineKind::Command) continue;

        s.console.restartLine();
        s.console.line(processing);
        s.console.progress("[Please Wait.. Checking NPC's]");
        const int roll = s.rng.random(100, "mail roll") + 1;

        applyCountedCode(s, line, codes, n, quote, record);
        answerRomance(s, line, codes, roll, n);
    } while (!mail.atEnd());

    record.writeBack();
    mail.close();
    s.dir.remove(mailbox);
    ++s.counted.mailboxesServed;
    quote.finish();
}

}  // namespace

void readTarget(RunState& s, std::int32_t index, std::int32_t npcIndex) {
    if (index == npcIndex) s.target = s.actor;
    else s.roster.readAt(index, s.target);
    s.roster.seek(npcIndex + 1);
}

void serveNpcMail(RunState& s) {
    PlayerRoster& roster = s.roster;
    do {  // reads before it tests: an empty roster fails on the first read
        roster.readNext(s.actor);
        const std::int32_t n = roster.position() - 1;
        s.actorIndex = n;
        if ((isNpc(s.actor) || isKingNpc(s.actor)) && s.dir.exists(mailboxName(n))) serveMailbox(s, n);
    } while (!roster.atEnd());
    roster.close();
}

}  // namespace qiv
