// Running whole nights in-process for the reliability tests, and the checks
// that every night, finished or broken off, must leave the game files in.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/monster_record.hpp"
#include "core/roster.hpp"
#include "driver/driver.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/store/dry_run.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv::test {

// A fresh game directory for a sweep of thousands of nights, on a RAM disk
// when the machine has one: every rebuild and rotation flushes to disk, and
// on a real disk the waiting, not the work, would make up the sweep.
class SweepDir {
public:
    SweepDir() : path_(make()), dir_(std::make_unique<GameDir>(path_)) {}
    ~SweepDir() {
        dir_.reset();
        removeTree(path_);
    }
    SweepDir(const SweepDir&) = delete;
    SweepDir& operator=(const SweepDir&) = delete;

    const std::string& path() const { return path_; }
    GameDir& dir() { return *dir_; }

private:
    static std::string make() {
        if (::access("/dev/shm", W_OK) == 0) {
            std::string templ = "/dev/shm/qivsweep-XXXXXX";
            if (::mkdtemp(templ.data()) != nullptr) return templ;
        }
        return makeTempDirectory("qivsweep-");
    }

    std::string path_;
    std::unique_ptr<GameDir> dir_;
};

struct NightResult {
    int exitCode = 0;
    std::string report;  // the one-line report of a failed night
    std::string console;
};

// One night of the program as its main runs it, in the game directory at
// `path` opened afresh as a new process would, with the parameter and the
// clock given and the console in plain mode.
inline NightResult runNightInProcess(const std::string& path, const LocalDateTime& at, std::string_view parameter = "") {
    GameDir dir(path, GameDir::Writes::Staged);
    std::ostringstream out;
    Console console(out, Console::Mode::Plain);
    NightResult r;
    try {
        reportRecovery(console, dir.recover());
        RunState state(dir, console, Clock::fixed(at), Texts::builtIn());
        state.mode = parseRunMode(parameter);
        r.exitCode = runNightly(state);
        state.roster.close();
        dir.commit();
    } catch (const IoError& e) {
        r.exitCode = e.code();
        r.report = e.report();
    }
    r.console = out.str();
    return r;
}

// Every file of a game directory, by name.
using DirectoryBytes = std::map<std::string, std::string>;
inline DirectoryBytes directoryBytes(const std::string& path) {
    GameDir dir(path);
    DirectoryBytes out;
    for (const std::string& name : listDirectory(dir)) out.emplace(name, readWholeFile(dir, name));
    return out;
}

// The names of the files that differ between two directories.
inline std::string differences(const DirectoryBytes& a, const DirectoryBytes& b) {
    std::string out;
    for (const auto& [name, bytes] : a)
        if (auto it = b.find(name); it == b.end() || it->second != bytes) out += " " + name;
    for (const auto& [name, bytes] : b)
        if (!a.contains(name)) out += " +" + name;
    return out;
}

// The sample world before its first night, and after an undisturbed one.
struct SampleNight {
    DirectoryBytes before, after;
};
inline const SampleNight& undisturbedSampleNight() {
    static const SampleNight night = [] {
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        SampleNight n;
        n.before = directoryBytes(temp.path());
        const NightResult r = runNightInProcess(temp.path(), defaultTime());
        EXPECT_EQ(r.exitCode, 0) << r.report;
        n.after = directoryBytes(temp.path());
        return n;
    }();
    return night;
}

// VARN's own maintenance after the first night on the sample world: its day
// counter moves on, so the next night is a new day for the daily guard.
inline void varnMaintenance(GameDir& dir) { sample::writeText(dir, "TIME.DAT", {"1208", "0"}); }

// How many file operations a night on the sample world makes.
inline long operationsOfSampleNight() {
    SweepDir temp;
    sample::writeSampleWorld(temp.dir());
    fault::arm({});
    const NightResult r = runNightInProcess(temp.path(), defaultTime());
    const long operations = fault::operationsSoFar();
    fault::disarm();
    EXPECT_EQ(r.exitCode, 0) << r.report;
    return operations;
}

// The same time of day, `days` later on the calendar.
inline LocalDateTime daysLater(const LocalDateTime& t, int days) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} /
                                    day{static_cast<unsigned>(t.day)}} +
                           std::chrono::days{days}};
    LocalDateTime out = t;
    out.year = static_cast<int>(d.year());
    out.month = static_cast<int>(static_cast<unsigned>(d.month()));
    out.day = static_cast<int>(static_cast<unsigned>(d.day()));
    return out;
}

// "2026-12-23 03:15:42.17", the form QIV_CLOCK takes.
inline std::string clockText(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.hundredths);
    return buf;
}

// Every line ends with CR LF; an empty file has no lines.
inline bool isWholeLines(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && text[i - 1] != '\r') return false;
    return true;
}

// The files no night may tear or lose, whatever stops it: the roster and the
// monster file are there in whole records (and the roster has kept every
// record it had), the talk of the inn and of the tavern is there in whole
// lines. `when` names the broken-off night in a failure message.
inline void expectGameFilesWhole(GameDir& dir, std::int64_t rosterRecords, const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(dir.exists(kRosterFile)) << "PLAYER.DAT is gone";
    const std::int64_t rosterBytes = dir.sizeOf(kRosterFile);
    EXPECT_EQ(rosterBytes % static_cast<std::int64_t>(PlayerRecord::kSize), 0) << "PLAYER.DAT is torn";
    EXPECT_GE(rosterBytes / static_cast<std::int64_t>(PlayerRecord::kSize), rosterRecords) << "a record is lost";
    ASSERT_TRUE(dir.exists(kMonsterFile)) << "LENEMY.DAT is gone";
    EXPECT_EQ(dir.sizeOf(kMonsterFile) % static_cast<std::int64_t>(MonsterRecord::kSize), 0) << "LENEMY.DAT is torn";
    for (const char* bar : {"BAR.TXT", "DARKBAR.TXT"}) {
        ASSERT_TRUE(dir.exists(bar)) << bar << " is gone";
        EXPECT_TRUE(isWholeLines(readWholeFile(dir, bar))) << bar << " is torn";
    }
}

inline std::vector<MonsterRecord> monstersIn(GameDir& dir, const char* file) {
    std::vector<MonsterRecord> out;
    if (!dir.exists(file)) return out;
    RecordFile f(dir, file, MonsterRecord::kSize, RecordFile::Mode::Read);
    out.resize(static_cast<std::size_t>(f.recordCount()));
    for (MonsterRecord& m : out) f.read(m.bytes());
    f.close();
    return out;
}

inline bool same(const MonsterRecord& a, const MonsterRecord& b) { return std::ranges::equal(a.bytes(), b.bytes()); }

// Every slot of LENEMY.DAT holds its own monster, except the slot of the day,
// whose own monster waits in LENEMY.QIV with the slot in LENEMY.POS.
inline void expectNoMonsterLost(GameDir& dir, const std::vector<MonsterRecord>& original, const std::string& when) {
    SCOPED_TRACE(when);
    const std::vector<MonsterRecord> now = monstersIn(dir, kMonsterFile);
    ASSERT_EQ(now.size(), original.size());
    const std::vector<MonsterRecord> saved = monstersIn(dir, "LENEMY.QIV");
    std::int64_t savedSlot = -1;
    if (!saved.empty() && dir.exists("LENEMY.POS")) {
        const std::string pos = readWholeFile(dir, "LENEMY.POS");
        if (pos.size() >= 4)
            savedSlot = static_cast<std::int32_t>(static_cast<std::uint8_t>(pos[0]) | static_cast<std::uint8_t>(pos[1]) << 8 |
                                                  static_cast<std::uint8_t>(pos[2]) << 16 |
                                                  static_cast<std::uint32_t>(static_cast<std::uint8_t>(pos[3])) << 24);
    }
    for (std::size_t k = 0; k < now.size(); ++k) {
        if (same(now[k], original[k])) continue;
        EXPECT_TRUE(static_cast<std::int64_t>(k) == savedSlot && same(saved.front(), original[k]))
            << "monster " << k << " (" << original[k].monsterName() << ") is lost";
    }
}

}  // namespace qiv::test
