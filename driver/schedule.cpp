// Census and behaviour schedule: the second half of the nightly run.
#include "behaviours/behaviours.hpp"
#include "driver/driver.hpp"
#include "roster/roster_maintenance.hpp"

namespace qiv {

namespace {

// Counts over the open roster, then closes it.
void countNpcs(RunState& s) {
    // Reads before testing for the end, so the roster must already be open at its first record.
    do {
        s.roster.readNext(s.actor);
        if (isNpc(s.actor)) ++s.npcCount;  // one byte, as the game counts
    } while (!s.roster.atEnd());
    s.roster.close();
}

}  // namespace

void takeCensus(RunState& s) {
    s.roster.open(s.dir);
    // countNpcs only adds, so without this reset a second census would pile on top of the first.
    s.npcCount = 0;
    countNpcs(s);
}

int runCensusAndSchedule(RunState& s) {
    Console& c = s.console;
    c.restartLine();
    c.line("Counting NPC's");
    s.npcCount = 0;
    s.roster.open(s.dir);
    c.line("Counting NPC's");
    countNpcs(s);

    // Finished ends the night here: the closing is printed, and neither the second census nor any
    // behaviour runs.
    if (maintainRoster(s) == MaintenanceOutcome::Finished) {
        printClosing(s);
        return 0;
    }

    c.line("Counting NPC's");
    takeCensus(s);

    c.clearScreen();
    c.setColour(10);
    c.line("NPC's Doing Random Actions... ");
    c.setColour(2);

    // Tests the count taken after maintenance; at zero the roster stays closed and no behaviour
    // runs.
    if (s.npcCount > 0) {
        const RunConfig& on = s.config;
        s.roster.open(s.dir);
        // Love letters and levelUp have no switch. The one open roster serves the whole list, and
        // nothing here rewinds it between calls.
        writeLoveLetters(s);
        if (on.horseEvent) horseEvent(s);
        if (on.divineVisitation) divineVisitation(s);
        if (on.flirting) flirting(s);
        if (on.innComments) innComments(s);
        if (on.challenges) challenges(s);
        if (on.dirtyTricks) dirtyTricks(s);
        if (on.magicTricks) magicTricks(s);
        if (on.thieving) thieving(s);
        if (on.bankRobbery) bankRobbery(s);
        if (on.innAttacks) innAttacks(s);
        if (on.forestEncounters) forestEncounters(s);
        if (on.taxes) taxes(s);
        levelUp(s);
        if (on.monsterReplacement) monsterReplacement(s);
        s.roster.close();
    }

    printClosing(s);
    return 0;
}

}  // namespace qiv
