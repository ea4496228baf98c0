// Start-up of the nightly run: title, roster check, switches, the daily
// guard, the backup, the generator's seed, the stop press and the clean-up.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "behaviours/behaviours.hpp"
#include "platform/formats/exit_codes.hpp"
#include "core/roster.hpp"
#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "roster/roster_maintenance.hpp"

namespace qiv {

namespace {

constexpr const char* kHostDayFile = "TIME.DAT";
constexpr const char* kSeenDayFile = "VARNTIME.QIV";
constexpr const char* kDateFile = "QIVTIME.DAT";
constexpr const char* kBackupFile = "PLAYER.QIV";

// The number is cut to 16 bits, signed, so 40000 becomes -25536. Both day files are read through
// here, which keeps the two values comparable.
std::int16_t readFirstNumber16(GameDir& dir, const char* name) {
    TextReader f(dir, name);
    std::int32_t v = f.readNumber();
    f.close();
    return wrap16(v);
}

void writeDayCounter(GameDir& dir, std::int16_t value) {
    TextWriter f(dir, kSeenDayFile, TextWriter::Mode::Create);
    f.writeLine(std::to_string(value));
    f.close();
}

// Year, month and day as three 16-bit words, low byte first; this is the exact content of the date
// file.
struct DateStamp {
    std::uint8_t bytes[6];
};

DateStamp stampOf(const LocalDateTime& t) {
    DateStamp d {};
    const int words[3] = {t.year, t.month, t.day};
    for (int i = 0; i < 3; ++i) {
        // For 22 December 2026 the year 0x07EA gives EA 07, the month 0C 00 and the day 16 00.
        d.bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        d.bytes[2 * i + 1] = static_cast<std::uint8_t>((words[i] >> 8) & 0xFF);
    }
    return d;
}

}  // namespace

void printTitle(RunState& s) {
    Console& c = s.console;
    c.setColour(2);
    c.write("QIV VARN ");
    c.setColour(10);
    c.write(kProgramVersion);
    c.setColour(2);
    c.line(" " + s.texts.titleCredit);
    c.setColour(7);
    c.pause(500);
    c.clearScreen();
    c.setColour(10);
}

// Without a config file the run uses the defaults of RunConfig.
void loadRunConfig(RunState& s) {
    s.console.line("Reading Config...");
    if (!s.dir.exists(kConfigFile)) {
        s.config = RunConfig{};
        return;
    }
    RecordFile f(s.dir, kConfigFile, kSwitchRecordSize, RecordFile::Mode::Read);
    std::array<std::uint8_t, kSwitches.size()> bytes{};
    f.read(std::span(bytes).first(kSwitchRecordSize));
    f.close();
    std::size_t known = kSwitchRecordSize;
    if constexpr (kSwitches.size() > kSwitchRecordSize) {
        // Switches added after the DOS record: read when the file holds them.
        const std::string start = readFileStart(s.dir, kConfigFile, kSwitches.size());
        // A file no longer than the fixed record gives this loop nothing to do, and known stays at
        // kSwitchRecordSize.
        for (std::size_t i = kSwitchRecordSize; i < start.size(); ++i) bytes[i] = static_cast<std::uint8_t>(start[i]);
        known = std::max(known, start.size());
    }
    // Only the bytes known to come from the file are passed on, so a switch the file lacks is not
    // mistaken for one stored as zero.
    s.config = RunConfig::fromBytes(std::span(bytes).first(known));
}

// An empty result lets the night go on; a value is the exit code to stop with. Letting it go on
// also records the day, so calling this twice on one day refuses the second time.
std::optional<int> checkDailyGuard(RunState& s) {
    Console& c = s.console;
    c.line("Checking Date...");
    const LocalDateTime today = s.clock.now();
    // The host's counter decides only when its file exists and the switch is on; otherwise the
    // calendar date does.
    if (s.dir.exists(kHostDayFile) && s.config.useHostDayCounter) {
        const std::int16_t t = readFirstNumber16(s.dir, kHostDayFile);
        if (!s.dir.exists(kSeenDayFile)) {
            writeDayCounter(s.dir, t);
            return std::nullopt;
        }
        const std::int16_t last = readFirstNumber16(s.dir, kSeenDayFile);
        // Tests for equality, not order: with 1207 seen, both 1208 and 1206 count as a new day.
        if (last == t) {
            c.line("QIV VARN has already been run today, or VARN has not yet done maintenance.");
            c.line("If you wish to run it again, delete VARNTIME.QIV.");
            s.end = NightEnd::DayCounterUnchanged;
            return exit_code::kDone;
        }
        writeDayCounter(s.dir, t);
        return std::nullopt;
    }
    const DateStamp stamp = stampOf(today);
    if (!s.dir.exists(kDateFile)) {
        RecordFile f(s.dir, kDateFile, 6, RecordFile::Mode::Create);
        f.write(stamp.bytes);
        f.close();
        return std::nullopt;
    }
    DateStamp last {};
    {
        RecordFile f(s.dir, kDateFile, 6, RecordFile::Mode::Read);
        f.read(last.bytes);
        f.close();
    }
    if (std::memcmp(last.bytes, stamp.bytes, 6) == 0) {
        c.line("QIV VARN has already been run today.");
        c.line("If you wish to run it again, delete QIVTIME.DAT.");
        s.end = NightEnd::AlreadyRunToday;
        return exit_code::kAlreadyRunToday;
    }
    // The file holds a single stamp, so the new one is written over the old six bytes.
    RecordFile f(s.dir, kDateFile, 6, RecordFile::Mode::ReadWrite);
    f.seek(0);
    f.write(stamp.bytes);
    f.close();
    return std::nullopt;
}

void backUpRoster(RunState& s) {
    s.console.line("Backing Up PLAYER.DAT Into PLAYER.QIV");
    RecordFile from(s.dir, kRosterFile, PlayerRecord::kSize, RecordFile::Mode::Read);
    RecordFile to(s.dir, kBackupFile, PlayerRecord::kSize, RecordFile::Mode::Create);
    PlayerRecord r;
    do {
        from.read(r.bytes());
        to.write(r.bytes());
    } while (!from.atEnd());
    from.close();
    to.close();
}

// Expects the roster open at record 0, because n must stay in step with readNext for the mailbox
// name to match the slot just read.
void cleanUpDeletedMailboxes(RunState& s) {
    PlayerRoster& roster = s.roster;
    const std::int32_t count = roster.recordCount();
    for (std::int32_t n = 0; n < count; ++n) {
        roster.readNext(s.actor);
        if (isDeletedSlot(s.actor)) {
            const std::string mailbox = mailboxName(n);
            if (s.dir.exists(mailbox)) s.dir.remove(mailbox);
        }
    }
    // The loop has left the roster at its end, so it is rewound before the equipment pass.
    roster.seek(0);
    refreshNpcEquipment(s);
}

void printClosing(RunState& s) {
    Console& c = s.console;
    c.setColour(10);
    c.line();
    c.line("Done!");
    c.line();
    c.line(s.texts.closingCredit1);
    c.line();
    c.setColour(7);
    c.line(s.texts.closingCredit2);
}

int runNightly(RunState& s) {
    printTitle(s);
    // Checked before anything is written, so a start in the wrong directory creates no day file or
    // backup.
    if (!s.dir.exists(kRosterFile)) {
        s.console.setColour(10);
        s.console.write("PLAYER.DAT Not Found");
        s.console.bell();
        s.console.bell();
        s.console.line();
        s.console.setColour(7);
        s.console.line("You must run QIVVARN from the VARN directory!");
        s.end = NightEnd::NoRoster;
        return exit_code::kNoRoster;
    }
    loadRunConfig(s);
    // These two modes neither consult the guard nor record the day, so a normal run on the same
    // day is still possible afterwards.
    if (s.mode != RunMode::RebuildAndCreate && s.mode != RunMode::DeleteAll) {
        if (std::optional<int> refused = checkDailyGuard(s)) return *refused;
    }
    // Comes after the guard, so a refused run leaves the previous backup alone, and before the
    // steps that work on the open roster, so the copy shows it as the night found it.
    backUpRoster(s);
    s.rng.randomize(s.clock.now());
    s.roster.open(s.dir);
    s.console.progress("[Please Wait.. Checking NPC's]");
    writeStopPress(s);
    s.roster.seek(0);
    if (s.mode == RunMode::Cleanup) cleanUpDeletedMailboxes(s);
    // Needed in every mode: the mail pass has to start from the first record, wherever the
    // optional clean-up left the roster.
    s.roster.seek(0);
    serveNpcMail(s);
    const int code = runCensusAndSchedule(s);
    // Both returns of runCensusAndSchedule lead here, so the file is closed even when maintenance
    // ends the night early.
    s.appending.close();
    return code;
}

}  // namespace qiv
