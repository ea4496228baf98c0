// The built program on the sample world under the limits of a poor or
// hostile machine: files far larger than anything the night needs, a small
// address space, a small file size limit. Memory stays bounded by the game,
// running out of it or of file size ends the night with its number and one
// line, and nothing is saved.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/formats/exit_codes.hpp"
#include "core/monster_record.hpp"
#include "core/roster.hpp"
#include "core/tables/switches.hpp"
#include "platform/store/dir_lock.hpp"
#include "platform/os/web_files.hpp"
#include "tests/reliability/limited_run.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

const std::vector<std::pair<std::string, std::string>> kClock{{"QIV_CLOCK", clockText(defaultTime())}};

constexpr std::int64_t kTwoGigabytes = std::int64_t{2} << 30;
// Reading a 2 GB file once takes a kernel 2 to 7 s of system time (its
// holes are filled page by page): the bound catches a run that reads it
// over and over, the memory bound one that holds it whole.
constexpr double kMostProcessorSeconds = 15.0;

void extendTo(const std::string& path, std::int64_t size) { ASSERT_EQ(::truncate(path.c_str(), size), 0) << path; }

std::int64_t sizeOn(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The directory without the one file too large to compare by its bytes.
DirectoryBytes directoryWithout(const std::string& path, const std::string& name) {
    GameDir dir(path);
    DirectoryBytes out;
    for (const std::string& n : listDirectory(dir))
        if (n != name) out.emplace(n, readWholeFile(dir, n));
    return out;
}

// A 2 GB sparse file in place of a small one: an NPC's mailbox whose last
// line runs on for 2 GB, and a QIVVARN.CFG whose 14 switches are followed by
// 2 GB of nothing. The night reads no more of either than it needs: its
// peak memory stays within 64 MB and the roster, also under a 1 GB address
// space, and it is the night of the same file with a short tail.
TEST(ResourceLimits, ATwoGigabyteFileIsReadInPiecesAndTheNightIsTheSame) {
    struct Case {
        const char* name;
        std::int64_t shortTail;  // a tail the night reads as it reads 2 GB of it
    };
    // The mailbox's last line: its first 255 characters are kept, the rest
    // skipped, so 256 characters of it read as 2 GB of it do.
    const Case cases[] = {{"MAIL22.DAT", 256}, {kConfigFile, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempGameDir reference;
        sample::writeSampleWorld(reference.dir());
        if (c.name == std::string(kConfigFile))
            sample::writeBytes(reference.dir(), kConfigFile, std::string(kSwitchRecordSize, '\1'));
        const std::int64_t size = sizeOn(reference.path() + "/" + c.name);
        ASSERT_GT(size, 0);
        const DirectoryBytes before = directoryBytes(reference.path());
        extendTo(reference.path() + "/" + c.name, size + c.shortTail);
        const LimitedResult normal = runLimited({qivvarnPath()}, reference.path(), kClock, {});
        ASSERT_EQ(normal.exitCode, 0) << normal.err;
        const DirectoryBytes expected = directoryWithout(reference.path(), c.name);
        const std::int64_t rosterKilobytes = sizeOn(reference.path() + "/" + kRosterFile) / 1024 + 1;

        for (const rlim_t addressSpace : {rlim_t{0}, rlim_t{1000000} * 1024}) {
            if (addressSpace != 0 && kBuiltWithAddressSanitizer) continue;  // its shadow alone is larger
            SCOPED_TRACE(addressSpace == 0 ? "no limit" : "ulimit -v 1000000");
            TempGameDir temp;
            for (const auto& [name, bytes] : before) sample::writeBytes(temp.dir(), name, bytes);
            const std::string big = temp.path() + "/" + c.name;
            extendTo(big, size + kTwoGigabytes);
            const LimitedResult r =
                runLimited({qivvarnPath()}, temp.path(), kClock, {.guardSeconds = 240, .addressSpace = addressSpace});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            if (!kBuiltWithAddressSanitizer) {
                EXPECT_LE(r.peakKilobytes, 64 * 1024 + rosterKilobytes);
            }
            RecordProperty(std::string(c.name) + (addressSpace == 0 ? "" : " limited") + " peak kB",
                           std::to_string(r.peakKilobytes));
            EXPECT_EQ(directoryWithout(temp.path(), c.name), expected);
            // The mailbox is read and gone as the short one is; QIVVARN.CFG
            // is only read.
            EXPECT_EQ(sizeOn(big), sizeOn(reference.path() + "/" + c.name) < 0 ? -1 : size + kTwoGigabytes);
        }
    }
}

// 2 GB sparse files where the game keeps small ones: a roster longer than
// VARN's record links address is refused before any work (79, one line,
// untouched); the news is appended to at its end; QIVVARN.CFG is shown and
// set by its first 14 bytes. Each within 64 MB and a few seconds of processor time, also under
// `ulimit -v 200000`. A roster of 32767 records, the most the links reach,
// runs; one of 32768 is refused untouched.
TEST(ResourceLimits, ATwoGigabyteGameFileIsRefusedOrRunInBoundedMemory) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int exitCode;
        bool rotated = false;  // a talk file: the night may rotate it, its 2 GB line cut
    };
    const Case cases[] = {
        {kRosterFile, {}, exit_code::kRosterTooLong},
        {"LOGNOW.TXT", {}, 0},
        {"BAR.TXT", {}, 0, true},
        {"DARKBAR.TXT", {}, 0, true},
        {"GOODSAY.DAT", {}, 0},
        {kConfigFile, {"--config"}, 0},
        {kConfigFile, {"--config", "set", "taxes=off"}, 0},
    };
    for (const Case& c : cases) {
        for (const rlim_t addressSpace : {rlim_t{0}, rlim_t{200000} * 1024}) {
            if (addressSpace != 0 && kBuiltWithAddressSanitizer) continue;
            SCOPED_TRACE(std::string(c.file) + " " + ::testing::PrintToString(c.args) +
                         (addressSpace == 0 ? "" : " under ulimit -v 200000"));
            TempGameDir temp;
            sample::writeSampleWorld(temp.dir());
            if (c.file == std::string(kConfigFile))
                sample::writeBytes(temp.dir(), kConfigFile, std::string(kSwitchRecordSize, '\1'));
            if (!temp.exists(c.file)) sample::writeBytes(temp.dir(), c.file, "news\r\n");
            const std::string big = temp.path() + "/" + c.file;
            extendTo(big, sizeOn(big) + kTwoGigabytes);
            const std::int64_t size = sizeOn(big);
            const DirectoryBytes before = directoryWithout(temp.path(), c.file);
            std::vector<std::string> argv{qivvarnPath()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const LimitedResult r =
                runLimited(argv, temp.path(), kClock, {.guardSeconds = 60, .addressSpace = addressSpace});
            ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
            if (!kBuiltWithAddressSanitizer) {
                EXPECT_LE(r.peakKilobytes, 64 * 1024);
                EXPECT_LT(r.cpuSeconds, kMostProcessorSeconds);
            }
            if (!c.rotated) {
                EXPECT_GE(sizeOn(big), size);
            }
            if (c.exitCode != 0) {
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
                EXPECT_EQ(directoryWithout(temp.path(), c.file), before) << "a refused run changed the game";
                EXPECT_EQ(sizeOn(big), size);
            }
            if (c.args.size() == 3) {
                EXPECT_EQ(sizeOn(big), size);
                EXPECT_EQ(readFileStart(temp.dir(), kConfigFile, 2), std::string("\0\1", 2));
            }
        }
    }

    for (const std::int32_t records : {kRosterAddressable, kRosterAddressable + 1}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        TempGameDir temp;
        sample::writeSampleWorld(temp.dir());
        extendTo(temp.path() + "/" + kRosterFile, std::int64_t{records} * PlayerRecord::kSize);
        const DirectoryBytes before = directoryBytes(temp.path());
        const LimitedResult r = runLimited({qivvarnPath()}, temp.path(), kClock, {.guardSeconds = 60});
        if (records == kRosterAddressable) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, exit_code::kRosterTooLong) << r.err;
            EXPECT_EQ(r.err, "qivvarn: PLAYER.DAT holds 32768 records, more than the 32767 VARN's record links address; "
                             "nothing was changed\n");
            EXPECT_TRUE(directoryBytes(temp.path()) == before);
        }
    }
}

// The one-time backup of a 2 GB LENEMY.DAT: its whole records are streamed
// into LENEMY.BKP by the commit, never held, and the backup begins with the
// monsters the file held.
TEST(ResourceLimits, ATwoGigabyteMonsterFileIsBackedUpInBoundedMemory) {
    // Under `ulimit -v 200000` a quarter of the size does: held whole, it
    // would not fit either (and the copy writes a quarter as much).
    for (const rlim_t addressSpace : {rlim_t{0}, rlim_t{200000} * 1024}) {
        if (addressSpace != 0 && kBuiltWithAddressSanitizer) continue;
        SCOPED_TRACE(addressSpace == 0 ? "2 GB, no limit" : "512 MB, ulimit -v 200000");
        const std::int64_t size = addressSpace == 0 ? kTwoGigabytes : kTwoGigabytes / 4;
        TempGameDir temp;
        sample::writeSampleWorld(temp.dir());
        ASSERT_FALSE(temp.exists("LENEMY.BKP"));
        const std::string monsters = temp.read(kMonsterFile);
        extendTo(temp.path() + "/" + kMonsterFile, size);
        const LimitedResult r =
            runLimited({qivvarnPath()}, temp.path(), kClock, {.guardSeconds = 120, .addressSpace = addressSpace});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (!kBuiltWithAddressSanitizer) {
            EXPECT_LE(r.peakKilobytes, 64 * 1024);
        }
        EXPECT_EQ(sizeOn(temp.path() + "/LENEMY.BKP"), size / MonsterRecord::kSize * MonsterRecord::kSize);
        EXPECT_EQ(readFileStart(temp.dir(), "LENEMY.BKP", monsters.size()), monsters);
    }
}

// A night killed in its commit leaves a journal that names the 2 GB news it
// appended to. The next start checks and puts back that file a piece at a
// time: within 64 MB and a few seconds of processor time, also under `ulimit -v 200000`, and
// the night that follows is the one the killed night would have been.
TEST(ResourceLimits, AJournalNamingATwoGigabyteFileIsRecoveredInBoundedMemory) {
    const char* const strace = "/usr/bin/strace";
    if (::access(strace, X_OK) != 0) GTEST_SKIP() << "needs strace";
    for (const rlim_t addressSpace : {rlim_t{0}, rlim_t{200000} * 1024}) {
        if (addressSpace != 0 && kBuiltWithAddressSanitizer) continue;
        SCOPED_TRACE(addressSpace == 0 ? "no limit" : "ulimit -v 200000");
        TempGameDir temp;
        sample::writeSampleWorld(temp.dir());
        if (!temp.exists("LOGNOW.TXT")) sample::writeBytes(temp.dir(), "LOGNOW.TXT", "news\r\n");
        const std::string news = temp.path() + "/LOGNOW.TXT";
        extendTo(news, sizeOn(news) + kTwoGigabytes);
        const std::int64_t size = sizeOn(news);
        // Killed at the commit's second flush: the journal is on disk.
        const LimitedResult killed =
            runLimited({strace, "-f", "-o", "/dev/null", "-e", "inject=syncfs:signal=SIGKILL:when=2", qivvarnPath()},
                       temp.path(), kClock, {.guardSeconds = 60});
        ASSERT_TRUE(temp.exists(kJournalFile)) << killed.err;
        const LimitedResult r =
            runLimited({qivvarnPath()}, temp.path(), kClock, {.guardSeconds = 60, .addressSpace = addressSpace});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (!kBuiltWithAddressSanitizer) {
            EXPECT_LE(r.peakKilobytes, 64 * 1024);
            EXPECT_LT(r.cpuSeconds, kMostProcessorSeconds);
        }
        EXPECT_FALSE(temp.exists(kJournalFile));
        EXPECT_GT(sizeOn(news), size) << "the night after the recovery appends its news";
    }
}

// The maxed night under `ulimit -n 64`: the run holds few descriptors at
// once, whatever the number of files it reads, and the night is the same.
TEST(ResourceLimits, TheMaxedNightRunsUnderUlimitN64) {
    TempGameDir unlimited, limited;
    sample::writeMaxedWorld(unlimited.dir());
    sample::writeMaxedWorld(limited.dir());
    const LimitedResult normal = runLimited({qivvarnPath()}, unlimited.path(), kClock, {.guardSeconds = 60});
    ASSERT_EQ(normal.exitCode, 0) << normal.err;
    const LimitedResult r =
        runLimited({qivvarnPath()}, limited.path(), kClock, {.guardSeconds = 60, .openFiles = 64});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, normal.out);
    EXPECT_TRUE(directoryBytes(limited.path()) == directoryBytes(unlimited.path()));
}

// A game file with a second name (a hard link, perhaps outside the game)
// that the night would write in place is refused with 5: the other name
// never sees the night's bytes, and nothing is saved.
TEST(ResourceLimits, AGameFileWithASecondNameIsRefusedWhereTheNightWritesItInPlace) {
    TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::string outside = makeTempDirectory("qivlinks-");
    ASSERT_EQ(::link((temp.path() + "/LENEMY.DAT").c_str(), (outside + "/monsters").c_str()), 0);
    const DirectoryBytes before = directoryBytes(temp.path());
    const LimitedResult r = runLimited({qivvarnPath()}, temp.path(), kClock, {});
    EXPECT_EQ(r.exitCode, dos::kAccessDenied) << r.err;
    EXPECT_EQ(r.err, "qivvarn: I/O error 5 (access denied: a file with a second name (a hard link)): write "
                     "LENEMY.DAT; nothing of the night was saved\n");
    EXPECT_TRUE(directoryBytes(temp.path()) == before);
    removeTree(outside);
}

// A night with too little memory, at every address-space limit from one it
// runs in down to one the program cannot even be loaded under: it goes
// through, or it ends with 203 and one line, releasing the lock and saving
// nothing. It never dies of a signal or leaves a core.
TEST(ResourceLimits, RunningOutOfMemoryEndsTheNightWith203AndSavesNothing) {
    if (kBuiltWithAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a small address space";
    const SampleNight& night = undisturbedSampleNight();
    int outOfMemory = 0, unloadable = 0;
    for (rlim_t kilobytes = 24 * 1024; kilobytes > 1024 && unloadable < 2; kilobytes -= 64) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
        SweepDir temp;
        sample::writeSampleWorld(temp.dir());
        const LimitedResult r =
            runLimited({qivvarnPath()}, temp.path(), kClock, {.guardSeconds = 20, .addressSpace = kilobytes * 1024});
        const DirectoryBytes left = directoryBytes(temp.path());
        if (r.exitCode == 0) {
            EXPECT_TRUE(left == night.after) << "differs in" << differences(left, night.after);
            continue;
        }
        if (r.exitCode == 127) {  // the loader found no room for the program
            ++unloadable;
            EXPECT_TRUE(left == night.before);
            continue;
        }
        ASSERT_EQ(r.exitCode, exit_code::kOutOfMemory) << r.err;
        ++outOfMemory;
        EXPECT_EQ(r.err.rfind("qivvarn: out of memory (heap overflow); nothing of the ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_TRUE(left == night.before) << r.err << ": changed" << differences(left, night.before);
    }
    EXPECT_GT(outOfMemory, 0) << "no limit left the night short of memory";
    EXPECT_EQ(unloadable, 2) << "the sweep did not reach a limit too small to load the program";
}

// A file size limit too small for the night's files: the write that meets
// it fails with 101 (no SIGXFSZ), and nothing of the night is saved.
TEST(ResourceLimits, AFileSizeLimitEndsTheNightWith101AndSavesNothing) {
    const SampleNight& night = undisturbedSampleNight();
    SweepDir temp;
    sample::writeSampleWorld(temp.dir());
    const LimitedResult r = runLimited({qivvarnPath()}, temp.path(), kClock, {.fileSize = 4096});
    EXPECT_EQ(r.exitCode, dos::kWriteFault) << r.err;
    EXPECT_EQ(r.err.rfind("qivvarn: I/O error 101 (disk write error: File too large): ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    const DirectoryBytes left = directoryBytes(temp.path());
    EXPECT_TRUE(left == night.before) << "changed" << differences(left, night.before);

    const LimitedResult again = runLimited({qivvarnPath()}, temp.path(), kClock, {});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(directoryBytes(temp.path()) == night.after);
}

// Every file of a web site, by its path in the site.
std::map<std::string, std::string> siteFiles(const std::string& web) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(web))
        if (e.is_regular_file()) out[e.path().lexically_relative(web).string()] = readWholeOutside(e.path().string());
    return out;
}

// A publish that runs out of memory or meets a file size limit ends with
// one line and its code (203, 101), not by a signal, and leaves the site
// as it was: no page of its own half placed, no temporary page behind.
TEST(ResourceLimits, APublishShortOfMemoryOrFileSizeLeavesTheSiteAsItWas) {
    SweepDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::string web = temp.path() + "-web";
    ASSERT_EQ(runLimited({QIV_QIVVIEW_PATH, "--html", "--into", web, temp.path()}, "/", kClock, {}).exitCode, 0);
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`%  The news of another day"});
    std::map<std::string, std::string> before = siteFiles(web);

    const LimitedResult large = runLimited({QIV_QIVVIEW_PATH, "--html", "--into", web, temp.path()}, "/", kClock,
                                           {.fileSize = 2048});
    EXPECT_EQ(large.exitCode, dos::kWriteFault) << large.err;
    EXPECT_TRUE(siteFiles(web) == before);

    int outOfMemory = 0, unloadable = 0;
    for (rlim_t kilobytes = 24 * 1024; !kBuiltWithAddressSanitizer && kilobytes > 1024 && unloadable < 2; kilobytes -= 256) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
        const LimitedResult r = runLimited({QIV_QIVVIEW_PATH, "--html", "--into", web, temp.path()}, "/", kClock,
                                           {.addressSpace = kilobytes * 1024});
        if (r.exitCode == 127) ++unloadable;
        if (r.exitCode == 0) before = siteFiles(web);  // published: the site as it is now
        if (r.exitCode == 0 || r.exitCode == 127) continue;
        ASSERT_EQ(r.exitCode, exit_code::kOutOfMemory) << r.err;
        ++outOfMemory;
        EXPECT_EQ(r.err, "qivview: out of memory (heap overflow); a site is left as it was\n");
        EXPECT_TRUE(siteFiles(web) == before);
    }
    if (!kBuiltWithAddressSanitizer) { EXPECT_GT(outOfMemory, 0) << "no limit left the publish short of memory"; }
    removeTree(web);
}

}  // namespace
}  // namespace qiv::test
