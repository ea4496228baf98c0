// Roster maintenance after the first census: the rebuild of PLAYER.DAT
// through PLAYER.TMP, the deletion of every NPC with "/" and "*", and the
// top-up of the population to 25 NPCs.
//
// Records never move: a deleted NPC stays in its slot as a free slot, so
// every index, mailbox number and spouse or lover link keeps its meaning.
#include "core/text_formats.hpp"
#include "roster/roster_maintenance.hpp"

namespace qiv {

namespace {

constexpr const char* kRebuildFile = "PLAYER.TMP";
constexpr int kWantedNpcs = 25;

// The NPC in the actor buffer, record n, becomes a free slot in PLAYER.TMP;
// all its other bytes stay. Its mailbox goes with it, under either name.
void deleteNpc(RunState& s, RecordFile& rebuilt, std::int32_t n) {
    s.console.line("Deleted " + s.actor.name());
    s.actor.setName("X");
    s.actor.setRealName("X");
    rebuilt.write(s.actor.bytes());

    // Only the first name found is erased: with both files present,
    // MAILX<n>.DAT stays.
    std::string mailbox = mailboxName(n);
    if (!s.dir.exists(mailbox)) mailbox = "MAILX" + std::to_string(n) + ".DAT";
    --s.npcCount;  // one byte, as the census counts
    ++s.counted.npcsDeleted;
    if (s.dir.exists(mailbox)) s.dir.remove(mailbox);
}

// Copies the roster record by record into PLAYER.TMP, deleting NPCs when
// asked, and puts the copy in place of PLAYER.DAT. The old roster is never
// erased first: PLAYER.TMP is written whole and flushed to disk, then one
// rename replaces PLAYER.DAT, so the name always holds a whole roster.
void rebuildRoster(RunState& s, bool deleteNpcs) {
    RecordFile rebuilt(s.dir, kRebuildFile, PlayerRecord::kSize, RecordFile::Mode::Create);
    Console& c = s.console;
    c.setColour(10);
    c.line("Rebuilding PLAYER.DAT");
    c.setColour(2);

    std::int32_t n = 0;
    do {
        s.roster.readNext(s.actor);
        if (deleteNpcs && isNpc(s.actor)) deleteNpc(s, rebuilt, n);
        else rebuilt.write(s.actor.bytes());
        ++n;
    } while (!s.roster.atEnd());

    s.roster.close();
    rebuilt.close();
    s.dir.rename(kRebuildFile, kRosterFile);
}

}  // namespace

MaintenanceOutcome maintainRoster(RunState& s) {
    const bool deleting = s.mode == RunMode::DeleteAll || s.mode == RunMode::RebuildAndCreate;
    Console& c = s.console;

    s.roster.open(s.dir);
    const std::int32_t records = s.roster.recordCount();
    const bool rebuild =
        (s.mode != RunMode::Cleanup || s.npcCount < kWantedNpcs) && (records < kRosterLimit || deleting);
    if (!rebuild) {
        // A roster beyond 150 records is left alone without a word.
        if (records == kRosterLimit) {
            c.line("Max Of 150 Players Reached. Not Creating Any More NPC's.");
            c.line("Run QIVVARN / Or QIVVARN * To Delete NPC's If Necessary.");
        }
        s.roster.close();
        return MaintenanceOutcome::Continue;
    }

    rebuildRoster(s, deleting);
    if (s.mode == RunMode::DeleteAll) return MaintenanceOutcome::Finished;

    s.roster.open(s.dir);
    c.setColour(10);
    c.clearScreen();
    c.line("Creating NPC's!");
    c.setColour(2);
    // Creation leaves npcCount as it is, so both tests agree: the news is
    // written even when the 150-player limit let no NPC in.
    if (s.npcCount < kWantedNpcs) createNpcs(s, kWantedNpcs - s.npcCount);
    if (s.npcCount < kWantedNpcs) writeNewcomerNews(s);
    s.roster.close();

    return s.mode == RunMode::RebuildAndCreate ? MaintenanceOutcome::Finished : MaintenanceOutcome::Continue;
}

}  // namespace qiv
