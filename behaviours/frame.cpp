/*
 * Gives the behaviours their common steps: drawing an actor and a target from the roster, rolling
 * chances, opening letters and news, and settling an attack. The two picks load s.actor and
 * s.target with their indices, and the attack helpers work on those, so both picks must come
 * first. Changes to either record stay in memory until writeBack stores them under the index.
 */
#include "behaviours/frame.hpp"

#include "core/banner.hpp"

namespace qiv {

void pickActor(RunState& s) {
    const int k = s.rng.random(s.npcCount, "pick actor") + 1;
    // Counted from the first record by kind alone: only the k-th is read.
    std::int32_t n = -1;
    // With k = 2 and NPCs at records 0, 4 and 7 it stops at 4. The scan has no end test, so
    // npcCount must not exceed the NPCs in the roster.
    for (int count = 0; count != k;)
        if (isNpc(s.roster.realNameAt(++n))) ++count;
    s.roster.readAt(n, s.actor);
    s.actorIndex = n;
}

// Any record can come up, the actor's own, a free slot or a dead player among them, so callers
// filter.
void pickTarget(RunState& s) {
    const std::int32_t r = s.rng.random(s.roster.recordCount(), "pick target");
    s.roster.readAt(r, s.target);
    s.targetIndex = r;
}

bool killedThisRun(std::string_view name, std::initializer_list<const VictimList*> lists) {
    for (std::size_t slot = 0; slot < 10; ++slot)
        for (const VictimList* list : lists)
            if ((*list)[slot] == name) return true;
    return false;
}

// 1 to 100, so "<= 30" is 30 chances in 100 and ">= 50" is 51.
int rollPercent(RunState& s, std::string_view label) { return s.rng.random(100, label) + 1; }

void announce(RunState& s, std::string_view line) { s.console.line(line); }

// The letter is counted on opening, so a caller opens the mailbox once for each letter.
TextWriter openMailbox(RunState& s, std::int32_t index) {
    ++s.counted.lettersWritten;
    return openForAppend(s.dir, mailboxName(index));
}

void writeBack(RunState& s, const PlayerRecord& record, std::int32_t index) { s.roster.writeBack(record, index); }

TextWriter openNews(RunState& s) {
    ++s.counted.newsEntries;
    TextWriter news = openForAppend(s.dir, kNewsFile);
    useSharedTextBuffer(news);
    return news;
}

void appendNews(RunState& s, std::initializer_list<std::string_view> lines) {
    ++s.counted.newsEntries;
    appendNewsEntry(s.dir, lines);
}

std::string pickSayLine(RunState& s, const char* file, std::string_view fallback) {
    if (!s.dir.exists(file)) return std::string(fallback);
    TextReader say(s.dir, file);
    say.skipLine();
    const std::int32_t count = say.readNumber();
    say.skipLine();
    // A count of 0 gives k = 1; more lines than the file holds read empty.
    const std::int32_t k = s.rng.random(count, "say line") + 1;
    std::string_view kept;
    for (std::int32_t i = 0; i < k; ++i) kept = say.nextLine();
    std::string line(kept);
    say.close();
    return line;
}

// A backquote with N ends the line, with E or G it puts in a name; other codes pass through
// unchanged. The last piece gets no line end, which is left to the caller.
void writeSayLine(TextWriter& news, std::string_view line, std::string_view npcName, std::string_view otherName) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '`' && i + 1 < line.size()) {
            const char c = line[i + 1];
            if (c == 'N' || c == 'n') {
                news.writeLine(out);
                out.clear();
                ++i;
                continue;
            }
            if (c == 'E' || c == 'e') {
                out += "`5";
                out += otherName;
                out += "`2";
                ++i;
                continue;
            }
            if (c == 'G' || c == 'g') {
                out += "`0";
                out += npcName;
                out += "`2";
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    news.write(out);
}

namespace {

std::int16_t roll16(RunState& s, std::int32_t bound, std::string_view label) {
    return wrap16(s.rng.random(bound, label) + 1);
}

}  // namespace

std::int16_t attackerRoll(RunState& s, std::string_view label) {
    // Two statements fix the order of the draws, which C++ would leave open inside one sum.
    // Defence 20 and strength 30 give 2 to 50.
    const std::int16_t fromDefence = roll16(s, s.target.defence(), label);
    const std::int16_t fromStrength = roll16(s, s.actor.strength(), label);
    return wrap16(fromDefence + fromStrength);
}

std::int16_t defenderRoll(RunState& s, std::string_view label) {
    return roll16(s, wrap16(s.target.defence() + s.target.strength()), label);
}

std::int32_t slayActor(RunState& s, std::string_view label) {
    const std::int32_t gain = s.rng.random(s.actor.experience() / 10, label) + 1;
    s.actor.setDeadFlag(kYes);
    ++s.counted.deaths;
    s.actor.setInnFlag(kNo);
    // At least 2 is left, so the gain returned can be more than the actor loses. The 64-bit
    // difference cannot overflow.
    const std::int64_t left = std::int64_t{s.actor.experience()} - gain;
    s.actor.setExperience(left >= 2 ? static_cast<std::int32_t>(left) : 2);
    writeBack(s, s.actor, s.actorIndex);
    s.target.setPlayerKills(s.target.playerKills() + 1);
    writeBack(s, s.target, s.targetIndex);
    return gain;
}

void catchAndSlayActor(RunState& s, TextWriter& mail, std::string_view how, std::string_view label) {
    mail.writeLine(std::string("You managed to capture and kill ") + pronounsOf(s.actor).object + std::string(how));
    mail.writeLine("  `2");
    // Called between the lines because the gain is known only afterwards; slayActor does not add
    // it to the target's experience.
    const std::int32_t gain = slayActor(s, label);
    mail.writeLine("  `2You gain `%" + std::to_string(gain) + "`2 experience!");
    mail.writeLine("`E" + std::to_string(gain));
}

// Any sex but kFemale gets the male forms.
Pronouns pronounsOf(const PlayerRecord& r) {
    if (r.sex() == kFemale) return {"She", "her", "her"};
    return {"He", "his", "him"};
}

}  // namespace qiv
