// The night's commit against a model of a disk that, at a power loss, keeps
// what was flushed and an arbitrary part of what was not (a prefix of each
// file's writes, some of the changes of names): whatever the instant of the
// loss, once the next start has rolled back, the game is either as it was
// before the night or as the night left it. A journal is checked before it
// is trusted, and files changed since are never put back.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "platform/os/descriptor.hpp"
#include "platform/store/commit.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/store/dry_run.hpp"
#include "platform/formats/record_file.hpp"
#include "platform/formats/text_writer.hpp"
#include "tests/reliability/night_support.hpp"
#include "tests/support/fixture.hpp"

namespace qiv::test {
namespace {

struct PowerLoss {};

// Files are inodes with their versions since the last flush; names are the
// directory as last flushed and the changes since.
class ForgetfulDisk final : public CommitDisk {
public:
    explicit ForgetfulDisk(const std::map<std::string, std::string>& files) {
        for (const auto& [name, bytes] : files) {
            inodes_.push_back({bytes, {}});
            names_[name] = static_cast<int>(inodes_.size()) - 1;
        }
        flushedNames_ = names_;
    }

    long calls = 0;
    long loseAt = 0;  // the call at which the power goes; 0 = never
    long failAt = 0;  // the call that fails with a DOS error; 0 = none
    long failAgainAt = 0;  // a second one
    bool tornWrites = false;  // a failing write writes half its bytes first (a disk that fills)

    // Keeps what was flushed; with `seed`, also an arbitrary prefix of each
    // file's later versions, of the next one an arbitrary part of the
    // sectors it wrote over, and an arbitrary part of the name changes.
    void powerLoss(unsigned seed = 0) {
        // Other choices at each call the power goes at.
        std::mt19937 random(seed * 7919u + static_cast<unsigned>(calls));
        const auto some = [&](std::size_t n) { return seed == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n)(random); };
        for (Inode& i : inodes_) {
            const std::size_t k = some(i.versions.size());
            if (k > 0) i.flushed = i.versions[k - 1];
            // The write after them reached some of its sectors: over the
            // file's bytes, any of them; past its end, those up to a block's.
            const std::string* next = seed != 0 && k < i.versions.size() ? &i.versions[k] : nullptr;
            if (next != nullptr && next->size() == i.flushed.size())
                for (std::size_t at = 0; at < i.flushed.size(); at += kSector)
                    if (random() % 2 == 0) i.flushed.replace(at, kSector, *next, at, kSector);
            if (const std::size_t end = (i.flushed.size() / kTailBlock + 1) * kTailBlock;
                next != nullptr && next->size() > end && next->starts_with(i.flushed) && random() % 2 == 0)
                i.flushed = next->substr(0, end);
            i.versions.clear();
        }
        names_ = flushedNames_;
        for (const NameChange& change : nameChanges_) {
            if (seed == 0 || random() % 2 == 0) continue;
            for (const auto& [name, inode] : change) {
                if (inode < 0) names_.erase(name);
                else names_[name] = inode;
            }
        }
        nameChanges_.clear();
        flushedNames_ = names_;
    }
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& [name, inode] : names_) out[name] = bytesOf(inode);
        return out;
    }

    int create(const std::string& name, const std::string&) override {
        step();
        if (names_.contains(name)) throw IoError(dos::kAccessDenied, name, "create");
        inodes_.push_back({});
        setName(name, static_cast<int>(inodes_.size()) - 1);
        return names_[name];
    }
    int openExisting(const std::string& name) override {
        step();
        return inode(name);
    }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string&) override {
        if (tornWrites && (calls + 1 == failAt || calls + 1 == failAgainAt)) writeOver(file, offset, bytes.substr(0, (bytes.size() + 1) / 2));
        step();
        writeOver(file, offset, bytes);
    }
    void writeOver(int file, std::int64_t offset, std::string_view bytes) {
        std::string b = bytesOf(file);
        if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size(), '\0');
        b.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
        inodes_[static_cast<std::size_t>(file)].versions.push_back(std::move(b));
    }
    void truncate(int file, std::int64_t size, const std::string&) override {
        step();
        std::string b = bytesOf(file);
        b.resize(static_cast<std::size_t>(size), '\0');
        inodes_[static_cast<std::size_t>(file)].versions.push_back(std::move(b));
    }
    void setModified(int, std::int64_t, const std::string&) override { step(); }
    void close(int, const std::string&) override { step(); }
    void rename(const std::string& from, const std::string& to) override {
        step();
        const int i = inode(from);
        names_.erase(from);
        names_[to] = i;
        nameChanges_.push_back({{from, -1}, {to, i}});  // at once
    }
    bool link(const std::string& from, const std::string& to) override {
        step();
        setName(to, inode(from));
        return true;
    }
    bool remove(const std::string& name) override {
        step();
        if (!names_.contains(name)) return false;
        setName(name, -1);
        return true;
    }
    void syncAll() override {
        step();
        for (Inode& i : inodes_) {
            if (!i.versions.empty()) i.flushed = i.versions.back();
            i.versions.clear();
        }
        flushedNames_ = names_;
        nameChanges_.clear();
    }
    bool readPieces(const std::string& name, std::int64_t from, std::int64_t limit, const Pieces& each,
                    Identity* seen) override {
        if (!names_.contains(name)) return false;
        if (seen != nullptr) *seen = *identify(name);
        std::string bytes = bytesOf(inode(name)).substr(0, limit < 0 ? std::string::npos : static_cast<std::size_t>(limit));
        // In pieces of an odd size, so that a file is seen a piece at a time.
        constexpr std::size_t kPiece = 1000;
        for (auto at = static_cast<std::size_t>(from); at < bytes.size(); at += kPiece)
            each(static_cast<std::int64_t>(at), std::span(bytes).subspan(at, std::min(kPiece, bytes.size() - at)));
        return true;
    }
    std::vector<std::string> scratchNames() override {
        std::vector<std::string> out;
        for (const auto& [name, inode] : names_)
            if (isScratchName(name)) out.push_back(name);
        return out;
    }
    // The game copied or moved to another disk: the directory and every
    // file get other numbers.
    void copied() {
        directory_ += 1;
        inodeBase_ += 1000;
    }
    std::uint64_t directoryIdentity() override { return directory_; }
    std::optional<Identity> identify(const std::string& name) override {
        if (!names_.contains(name)) return std::nullopt;
        return Identity{static_cast<std::uint64_t>(inode(name)) + inodeBase_, static_cast<std::int64_t>(bytesOf(inode(name)).size())};
    }

private:
    struct Inode {
        std::string flushed;
        std::vector<std::string> versions;  // since the last flush
    };
    void step() {
        if (++calls == loseAt) throw PowerLoss{};
        if (calls == failAt || calls == failAgainAt) throw IoError(dos::kWriteFault, "the disk", "write");
    }
    const std::string& bytesOf(int i) const {
        const Inode& n = inodes_[static_cast<std::size_t>(i)];
        return n.versions.empty() ? n.flushed : n.versions.back();
    }
    void setName(const std::string& name, int inode) {
        if (inode < 0) names_.erase(name);
        else names_[name] = inode;
        nameChanges_.push_back({{name, inode}});
    }
    int inode(const std::string& name) const {
        const auto it = names_.find(name);
        if (it == names_.end()) throw IoError(dos::kFileNotFound, name, "open");
        return it->second;
    }
    std::vector<Inode> inodes_;
    std::uint64_t directory_ = 1, inodeBase_ = 1;
    std::map<std::string, int> names_, flushedNames_;
    using NameChange = std::vector<std::pair<std::string, int>>;  // -1: the name went
    std::vector<NameChange> nameChanges_;
};

// What a night on the sample world would commit, and the files before it.
struct StagedNight {
    std::map<std::string, std::string> before;
    CommitPlan plan;
};
StagedNight stagedSampleNight() {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    StagedNight n;
    {
        GameDir plain(t.path());
        for (const std::string& name : listDirectory(plain)) n.before[name] = readWholeFile(plain, name);
    }
    GameDir dir(t.path(), GameDir::Writes::Staged);
    std::ostringstream out;
    Console console(out, Console::Mode::Plain);
    RunState state(dir, console, Clock::fixed(defaultTime()), Texts::builtIn());
    EXPECT_EQ(runNightly(state), 0);
    state.roster.close();
    n.plan = dir.plan();
    // Carried out on a model of the disk, whose files are others.
    for (CommitAction& a : n.plan.actions) a.seen = {};
    return n;
}

// A small game and a commit with one action of each kind: news cut at its
// Ctrl-Z and added to past a block's end, a record written over, a mailbox written over and
// shorter, one deleted, a file replaced and one created.
StagedNight handMadeCommit() {
    StagedNight n;
    n.before = {{"LOGNOW.TXT", "old news\x1a"}, {"PLAYER.DAT", "AAAABBBBCCCC"}, {"MAIL1.DAT", "a long old letter"},
                {"MAIL2.DAT", "gone"}, {"BAR.TXT", "old talk"}};
    const auto action = [](std::string name, std::int64_t oldSize, auto change) {
        return CommitAction{std::move(name), change, oldSize > 0, oldSize};
    };
    n.plan.actions = {
        action("BAR.TXT", 8, Replace{"new talk"}),
        action("LOGNOW.TXT", 9, Patch{{{8, "+"}}, std::string(5000, 'n'), 5009}),  // past a block's end
        action("MAIL1.DAT", 17, Patch{{{0, "new"}}, "", 3}),
        action("MAIL2.DAT", 4, Delete{}),
        action("PLAYER.DAT", 12, Patch{{{4, "bbbb"}}, "", 12}),
        action("PLAYER.QIV", 0, Replace{"fresh"}),
    };
    return n;
}

void expectWhollyThereOrNotAtAll(const std::map<std::string, std::string>& before, const CommitPlan& plan) {
    ForgetfulDisk reference(before);
    applyDirectly(plan, reference);
    const std::map<std::string, std::string> after = reference.files();
    ASSERT_NE(after, before);

    int unsaved = 0, saved = 0;
    // Seed 0 keeps only what was flushed; the others tear what was not. The
    // game may then be copied elsewhere before the next start (seed 4).
    for (const unsigned seed : {0u, 1u, 2u, 3u, 4u}) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE("power lost at call " + std::to_string(n) + ", tearing " + std::to_string(seed));
            ForgetfulDisk disk(before);
            disk.loseAt = n;
            try {
                executeCommit(plan, disk);
                if (disk.calls < n) {  // the commit made fewer calls than n
                    EXPECT_EQ(disk.files(), after);
                    break;
                }
                // The power went while the old copies were being deleted,
                // which the commit does not wait for.
            } catch (const PowerLoss&) {
            }
            disk.powerLoss(seed);
            if (seed == 4) disk.copied();
            // The next start; a second loss during it changes nothing either.
            for (long m = 1;; ++m) {
                ForgetfulDisk again = disk;
                again.calls = 0;
                again.loseAt = m;
                try {
                    recoverInterruptedCommit(again);
                    disk = again;
                    break;
                } catch (const PowerLoss&) {
                    again.powerLoss(seed + static_cast<unsigned>(m));
                    again.loseAt = 0;
                    recoverInterruptedCommit(again);
                    const auto files = again.files();
                    ASSERT_TRUE(files == before || files == after) << "a second loss at " << m;
                }
            }
            const auto files = disk.files();
            if (files == before) ++unsaved;
            else if (files == after) ++saved;
            else FAIL() << "neither before nor after:" << differences(files, after);
        }
    }
    EXPECT_GT(unsaved, 0);
    EXPECT_GT(saved, 0);
}

TEST(Commit, APowerLossAtAnyCallLeavesTheNightWhollyThereOrNotAtAll) {
    const StagedNight night = stagedSampleNight();
    ASSERT_GT(night.plan.actions.size(), 10u);
    expectWhollyThereOrNotAtAll(night.before, night.plan);
    const StagedNight hand = handMadeCommit();
    expectWhollyThereOrNotAtAll(hand.before, hand.plan);
}

// A call that fails with a DOS error, wherever it comes, is reported, and
// every file is put back as it was: a write that fails part way (a disk
// that fills) included.
TEST(Commit, AFailureAtAnyCallPutsEveryFileBack) {
    for (const bool torn : {false, true})
    for (const StagedNight& night : {handMadeCommit(), stagedSampleNight()}) {
        ForgetfulDisk reference(night.before);
        applyDirectly(night.plan, reference);
        for (long n = 1;; ++n) {
            SCOPED_TRACE("failed call " + std::to_string(n) + (torn ? ", half written" : ""));
            ForgetfulDisk disk(night.before);
            disk.failAt = n;
            disk.tornWrites = torn;
            try {
                executeCommit(night.plan, disk);
            } catch (const IoError& e) {
                EXPECT_EQ(e.code(), dos::kWriteFault);
                EXPECT_EQ(disk.files(), night.before);
                continue;
            }
            if (disk.calls >= n) continue;  // deleting the old copies, which is not waited for
            EXPECT_EQ(disk.files(), reference.files());
            break;
        }
    }
}

TEST(Commit, TheJournalReadsBackAndATornOneIsRefused) {
    Journal journal;
    JournalFile news;
    news.name = "LOGNOW.TXT";
    news.existed = true;
    news.inode = 77;
    news.oldSize = 8;
    news.newSize = 13;
    news.ranges.push_back({7, "\x1a", {5}});
    news.tailSums = {6};  // 5 bytes in one block
    JournalFile letter;
    letter.how = JournalFile::How::Delete;
    letter.name = "MAIL3.DAT";
    letter.existed = true;
    letter.oldSize = 6;
    journal.files = {news, letter};
    const std::string bytes = encodeJournal(journal);
    const std::optional<Journal> back = decodeJournal(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->files.size(), 2u);
    EXPECT_EQ(back->files[0].name, "LOGNOW.TXT");
    EXPECT_EQ(back->files[0].inode, 77u);
    EXPECT_EQ(back->files[0].ranges.at(0).offset, 7);
    EXPECT_EQ(back->files[0].ranges.at(0).before, "\x1a");
    EXPECT_EQ(back->files[0].newSize, 13);
    EXPECT_EQ(back->files[1].how, JournalFile::How::Delete);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{9}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(decodeJournal(bytes.substr(0, cut))) << "cut at " << cut;
    // Whole but for a block that never reached the disk: torn as well. A
    // journal of its whole size with a byte changed was damaged after it
    // was flushed, and may have been acted on: refused, not taken as torn.
    std::string lost = bytes + std::string(2 * 4096, 'x');
    lost.replace(0, 16, encodeJournal(Journal{}).substr(0, 8) + std::string(8, '\0'));
    for (int i = 0; i < 8; ++i) lost[8 + static_cast<std::size_t>(i)] = static_cast<char>(lost.size() >> (8 * i));
    std::fill(lost.begin() + 4096, lost.begin() + 8192, '\0');
    EXPECT_FALSE(decodeJournal(lost));
    for (const std::size_t at : {std::size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
        std::string flipped = bytes;
        flipped[at] ^= 1;
        EXPECT_THROW(decodeJournal(flipped), JournalRefused) << "changed at " << at;
    }
    EXPECT_THROW(decodeJournal(bytes + "x"), JournalRefused) << "longer than it was written";
    EXPECT_THROW(decodeJournal("not a journal of this system\n"), JournalRefused);

    // A start that finds a journal cut short deletes it and the scratch
    // files written before the first flush, and touches no game file nor a
    // sysop's file that only looks like a scratch file.
    const std::map<std::string, std::string> others{
        {"BAR.TXT", "old talk"}, {"BAR.TXT.QIVNEW", "the sysop's"}, {"QIVVARN.NEW.x", "the sysop's"}};
    std::map<std::string, std::string> files = others;
    files[kJournalFile] = bytes.substr(0, bytes.size() / 2);
    files[newCopyName(0)] = "talk";
    files[oldCopyName(1)] = "old talk";
    ForgetfulDisk disk(files);
    EXPECT_EQ(recoverInterruptedCommit(disk), Recovery::Undone);
    EXPECT_EQ(disk.files(), others);
}

// The checksum of bytes that come in pieces is that of them whole, however
// they are cut; a byte changed, two words swapped, bytes added or zeroed
// change it.
TEST(Commit, TheChecksumIsThatOfTheWholeBytesAndTellsAChangeFromThem) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
    for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 1000u}) {
        const std::string_view whole = std::string_view(bytes).substr(0, size);
        for (const std::size_t piece : {1u, 7u, 64u, 100u}) {
            ChecksumStream sum;
            for (std::size_t at = 0; at < size; at += piece) sum.add(whole.substr(at, piece));
            EXPECT_EQ(sum.finish(), contentChecksum(whole)) << size << " bytes in pieces of " << piece;
        }
    }
    std::string swapped = bytes;
    std::swap_ranges(swapped.begin() + 8, swapped.begin() + 16, swapped.begin() + 520);
    std::string flipped = bytes;
    flipped[999] ^= 0x40;
    const std::string changes[] = {swapped, flipped, bytes + '\0', bytes.substr(0, 999), std::string(1000, '\0'),
                                   bytes.substr(0, 512) + std::string(488, '\0')};
    for (const std::string& changed : changes) EXPECT_NE(contentChecksum(changed), contentChecksum(bytes));
    // A sector's checksum tells the same changes within one sector.
    const std::string sector = bytes.substr(0, kSector);
    std::string moved = sector;
    std::swap_ranges(moved.begin() + 8, moved.begin() + 16, moved.begin() + 400);
    std::string last = sector;
    last.back() ^= 0x40;
    for (const std::string& changed : {moved, last, sector + '\0', sector.substr(0, kSector - 1), std::string(kSector, '\0'),
                                       sector.substr(0, 8) + std::string(kSector - 8, '\0')})
        EXPECT_NE(sectorChecksum(changed), sectorChecksum(sector));
    EXPECT_NE(sectorChecksum(""), sectorChecksum(std::string(1, '\0')));
}

// A second failure while the commit puts back what it did leaves the
// journal, and the commit says so: the next start makes of what is left the
// game before the night or the game after it. Without a journal left, the
// game is as it was, whatever litter the second failure left, and the first
// failure is the one reported.
TEST(Commit, AFailureWhilePuttingBackIsSettledByTheNextStart) {
    for (const StagedNight& night : {handMadeCommit(), stagedSampleNight()}) {
        ForgetfulDisk reference(night.before);
        applyDirectly(night.plan, reference);
        const auto after = reference.files();
        const long stride = night.plan.actions.size() > 10 ? 5 : 1;  // the sample night is sampled
        int unsaved = 0, saved = 0;
        for (long n = 1;; n += stride) {
            ForgetfulDisk once(night.before);
            once.failAt = n;
            try {
                executeCommit(night.plan, once);
                break;  // n is past the commit's calls
            } catch (const IoError&) {
            }
            for (long m = n + 1; m <= once.calls; m += stride) {
                SCOPED_TRACE("failed calls " + std::to_string(n) + " and " + std::to_string(m));
                ForgetfulDisk disk(night.before);
                disk.failAt = n;
                disk.failAgainAt = m;
                try {
                    executeCommit(night.plan, disk);
                } catch (const IoError&) {
                    std::map<std::string, std::string> files = disk.files();
                    std::erase_if(files, [](const auto& f) { return isScratchName(f.first) || f.first == kJournalFile; });
                    EXPECT_EQ(files, night.before);
                } catch (const CommitLeftPending&) {
                    EXPECT_TRUE(disk.files().contains(kJournalFile) || disk.files().contains(kDoneJournalFile));
                }
                disk.failAt = disk.failAgainAt = 0;
                recoverInterruptedCommit(disk);
                const auto files = disk.files();
                if (files == night.before) ++unsaved;
                else if (files == after) ++saved;
                else {
                    std::string d;
                    for (const auto& [k, v] : files) if (!after.contains(k) || after.at(k) != v) d += " " + k + "=[" + v + "]";
                    for (const auto& [k, v] : after) if (!files.contains(k)) d += " -" + k;
                    ADD_FAILURE() << "neither before nor after:" << d;
                }
            }
        }
        EXPECT_GT(unsaved, 0);
    }
}

// The real disk, with the run killed at one of its calls: what the calls
// before it did stays, nothing is put back. Or, `failing`, that call fails
// as a full disk would and the calls after it go through. Or, with
// `atFirstFlush`, nothing is killed: it runs while the first flush waits.
struct Killed {};
class KilledAt final : public CommitDisk {
public:
    KilledAt(CommitDisk& disk, long at, bool failing = false) : disk_(disk), at_(at), failing_(failing) {}
    long calls = 0;
    std::function<void()> atFirstFlush;
    int create(const std::string& name, const std::string& like) override { return step(), disk_.create(name, like); }
    int openExisting(const std::string& name) override { return step(), disk_.openExisting(name); }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) override {
        step();
        disk_.write(file, offset, bytes, name);
    }
    void truncate(int file, std::int64_t size, const std::string& name) override {
        step();
        disk_.truncate(file, size, name);
    }
    void setModified(int file, std::int64_t at, const std::string& name) override {
        step();
        disk_.setModified(file, at, name);
    }
    void close(int file, const std::string& name) override {
        // A close that fails lets go of the file all the same, as the system's does.
        try {
            step();
        } catch (const IoError&) {
            disk_.close(file, name);
            throw;
        }
        disk_.close(file, name);
    }
    void rename(const std::string& from, const std::string& to) override {
        step();
        disk_.rename(from, to);
    }
    bool link(const std::string& from, const std::string& to) override { return step(), disk_.link(from, to); }
    bool remove(const std::string& name) override { return step(), disk_.remove(name); }
    void syncAll() override {
        step();
        if (atFirstFlush) std::exchange(atFirstFlush, nullptr)();
        disk_.syncAll();
    }
    bool readPieces(const std::string& name, std::int64_t from, std::int64_t limit, const Pieces& each,
                    Identity* seen) override {
        return disk_.readPieces(name, from, limit, each, seen);
    }
    std::optional<Identity> identify(const std::string& name) override { return disk_.identify(name); }
    std::uint64_t directoryIdentity() override { return disk_.directoryIdentity(); }
    std::vector<std::string> scratchNames() override { return disk_.scratchNames(); }

private:
    void step() {
        if (++calls != at_) return;
        if (failing_) throw IoError(dos::kWriteFault, "the disk", "write");
        throw Killed{};
    }
    CommitDisk& disk_;
    long at_;
    bool failing_;
};

// Stages a night in the game at `path` and commits it on the real disk,
// killed at its `n`th call; true when the commit got through first.
bool commitKilledAt(const std::string& path, long n, const std::function<void(GameDir&)>& stageNight) {
    GameDir staged(path, GameDir::Writes::Staged);
    stageNight(staged);
    const CommitPlan plan = staged.plan();
    const std::unique_ptr<CommitDisk> disk = posixDisk(staged.fd(), path, false);
    KilledAt killed(*disk, n);
    try {
        executeCommit(plan, killed);
        return killed.calls < n;
    } catch (const Killed&) {
        return false;
    }
}

// A small game and a night with every kind of change on the real disk: news
// added to, a mailbox replaced and one created, a large file replaced, a
// mailbox deleted.
const std::string kBar(70 * 1024, 'b');
void makeSmallGame(GameDir& dir) {
    sample::writeBytes(dir, "LOGNOW.TXT", "old news\r\n");
    sample::writeBytes(dir, "MAIL1.DAT", "a long old letter\r\nwith a second line\r\n");
    sample::writeBytes(dir, "MAIL2.DAT", "gone\r\n");
    sample::writeBytes(dir, "BAR.TXT", kBar);
}
void stageSmallNight(GameDir& dir) {
    TextWriter(dir, "LOGNOW.TXT", TextWriter::Mode::Append).writeLine("more news");
    TextWriter(dir, "MAIL1.DAT", TextWriter::Mode::Create).writeLine("short");
    TextWriter(dir, "MAIL3.DAT", TextWriter::Mode::Create).writeLine("a new letter");
    TextWriter(dir, "BAR.TXT", TextWriter::Mode::Create).write(kBar.substr(1) + "c");
    dir.remove("MAIL2.DAT");
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// A commit on the real disk that fails at any of its calls puts back each
// file's bytes and the time they last changed: the news of a failed night
// is not dated by it.
TEST(Commit, AFailedCommitPutsBackWhenEachFileLastChanged) {
    const auto modified = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    int failed = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("failed at call " + std::to_string(n));
        TempGameDir t;
        makeSmallGame(t.dir());
        std::map<std::string, std::pair<time_t, long>> before;
        // One of them from before 1970, a second and a half before it, and
        // one from its very first instant.
        const std::pair<const char*, timespec> lastChanged[] = {{"LOGNOW.TXT", {-2, 500'000'000}},
                                                                {"MAIL1.DAT", {0, 0}},
                                                                {"MAIL2.DAT", {1'600'000'000, 500'000'000}},
                                                                {"BAR.TXT", {1'600'000'000, 500'000'000}}};
        for (const auto& [name, at] : lastChanged) {
            const std::string path = t.path() + "/" + name;
            const timespec times[2] = {{0, UTIME_OMIT}, at};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            before[name] = modified(path);
        }
        GameDir staged(t.path(), GameDir::Writes::Staged);
        stageSmallNight(staged);
        const std::unique_ptr<CommitDisk> disk = posixDisk(staged.fd(), t.path(), false);
        KilledAt failing(*disk, n, true);
        try {
            executeCommit(staged.plan(), failing);
            if (failing.calls < n) break;
            continue;  // the failure came after the commit point
        } catch (const IoError&) {
        } catch (const CommitLeftPending&) {
            continue;
        }
        ++failed;
        for (const auto& [name, time] : before) EXPECT_EQ(modified(t.path() + "/" + name), time) << name;
    }
    EXPECT_GT(failed, 5);
}

// A commit on the real disk that fails at any of its calls closes every
// file it opened, the journal and the scratch files included, whether it
// put the game back or left that to the next start; a file it was lent
// open for writing is written through that descriptor and left open.
// A file replaced through a scratch file keeps its access list, where the
// file system keeps one: a user it names (the door's) keeps its rights, and
// the group does not get the list's mask for its own.
TEST(Commit, AReplacedFileKeepsItsAccessList) {
    TempGameDir t;
    sample::writeBytes(t.dir(), "BAR.TXT", "old talk");
    const std::string path = t.path() + "/BAR.TXT";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Version 2; owner rw, user 1234 rw, group r, mask rw, others nothing.
    std::string list("\x02\0\0\0", 4);
    for (const auto& [tag, perm, id] : {std::tuple{1, 6, ~0u}, {2, 6, 1234u}, {4, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}})
        for (const std::uint32_t field : {std::uint32_t(tag) | (std::uint32_t(perm) << 16), id})
            for (int i = 0; i < 4; ++i) list += static_cast<char>(field >> (8 * i));
    if (::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);

    CommitPlan plan;
    plan.actions.push_back({"BAR.TXT", Replace{"new talk"}, true, 8});
    executeCommit(plan, *posixDisk(t.dir().fd(), t.path(), false));
    EXPECT_EQ(t.read("BAR.TXT"), "new talk");
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino) << "written through a scratch file";
    EXPECT_EQ(now.st_mode, was.st_mode);
    std::string kept(256, '\0');
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GE(size, 0) << std::strerror(errno);
    kept.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(kept, list);
}

TEST(Commit, AFailedCommitClosesEveryFileItOpened) {
    for (const bool lent : {false, true}) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(lent ? "the news lent, " : "") + "failed at call " + std::to_string(n));
            TempGameDir t;
            makeSmallGame(t.dir());
            GameDir staged(t.path(), GameDir::Writes::Staged);
            stageSmallNight(staged);
            const CommitPlan plan = staged.plan();
            const Descriptor news(::open((t.path() + "/LOGNOW.TXT").c_str(), O_RDWR | O_CLOEXEC));
            ASSERT_TRUE(news.isOpen());
            HeldFiles held;
            if (lent) held.emplace("LOGNOW.TXT", news.get());
            const std::unique_ptr<CommitDisk> disk = posixDisk(staged.fd(), t.path(), false, held);
            const std::size_t open = openDescriptors();
            KilledAt failing(*disk, n, true);
            bool done = false;
            try {
                executeCommit(plan, failing);
                done = failing.calls < n;
            } catch (const IoError&) {
            } catch (const CommitLeftPending&) {
            }
            EXPECT_EQ(openDescriptors(), open);
            EXPECT_NE(::fcntl(news.get(), F_GETFD), -1);
            if (!done) continue;
            EXPECT_EQ(readWholeFile(GameDir(t.path()), "LOGNOW.TXT"), "old news\r\nmore news\r\n");
            break;
        }
    }
}

// A small file written anew is written over where it stands, keeping its
// inode; a large one goes through a scratch file. The dry run says both
// were replaced, however the commit writes them.
TEST(Commit, ASmallFileWrittenAnewIsWrittenInPlaceAndSaidReplaced) {
    TempGameDir t;
    makeSmallGame(t.dir());
    const auto inode = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(::stat((t.path() + "/" + name).c_str(), &st), 0);
        return st.st_ino;
    };
    const ino_t mailbox = inode("MAIL1.DAT"), bar = inode("BAR.TXT");
    GameDir staged(t.path(), GameDir::Writes::Staged);
    stageSmallNight(staged);
    EXPECT_EQ(describeCommit(staged.plan()),
              (std::vector<std::string>{"replaced BAR.TXT, 71680 bytes (was 71680 bytes)",
                                        "changed LOGNOW.TXT, 11 bytes added", "replaced MAIL1.DAT, 7 bytes (was 39 bytes)",
                                        "deleted MAIL2.DAT", "created MAIL3.DAT, 14 bytes"}));
    staged.commit();
    EXPECT_EQ(readWholeFile(GameDir(t.path()), "MAIL1.DAT"), "short\r\n");
    EXPECT_EQ(inode("MAIL1.DAT"), mailbox);
    EXPECT_NE(inode("BAR.TXT"), bar);
}

// A commit on the real disk killed at each of its calls: the next start
// leaves the game as it was or as the night left it, and a dry run before
// that start sees the game as the start will leave it.
TEST(Commit, AKilledCommitIsRolledBackAsTheDryRunSawIt) {
    const auto makeGame = makeSmallGame;
    const auto stageNight = stageSmallNight;
    DirectoryBytes before, after;
    {
        TempGameDir t;
        makeGame(t.dir());
        before = directoryBytes(t.path());
        GameDir staged(t.path(), GameDir::Writes::Staged);
        stageNight(staged);
        staged.commit();
        after = directoryBytes(t.path());
    }
    ASSERT_NE(before, after);
    int unsaved = 0, saved = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n));
        TempGameDir t;
        makeGame(t.dir());
        if (commitKilledAt(t.path(), n, stageNight)) break;
        TempGameDir seen;
        {
            GameDir dir(t.path(), GameDir::Writes::Staged);
            dir.viewPendingCommit();
            ASSERT_TRUE(writeGameInto(dir, dir.plan(), seen.path()));
        }
        GameDir(t.path()).recover();
        const DirectoryBytes recovered = directoryBytes(t.path());
        EXPECT_TRUE(directoryBytes(seen.path()) == recovered) << "the dry run saw" << differences(directoryBytes(seen.path()), recovered);
        if (recovered == before) ++unsaved;
        else if (recovered == after) ++saved;
        else ADD_FAILURE() << "neither before nor after: differs from after in" << differences(recovered, after);
    }
    EXPECT_GT(unsaved, 0);
    EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// What VARN may do to the game between a kill and the next start, through
// its own handles: a letter added to a mailbox the night served, a record
// of PLAYER.DAT written over, a line added to the news.
struct VarnChange {
    const char* name;
    std::int64_t offset;  // -1: added at the end
    std::string bytes;
};

void changeAsVarn(const std::string& dir, const VarnChange& c) {
    const std::string path = dir + "/" + c.name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (c.offset < 0 ? O_APPEND : 0), 0644);
    ASSERT_GE(fd, 0) << path;
    const ssize_t wrote = c.offset < 0 ? ::write(fd, c.bytes.data(), c.bytes.size())
                                       : ::pwrite(fd, c.bytes.data(), c.bytes.size(), c.offset);
    EXPECT_EQ(wrote, static_cast<ssize_t>(c.bytes.size()));
    ::close(fd);
}

// A commit killed at each of its calls, then a file changed as VARN would:
// while the journal is pending, the start refuses with the file named and
// touches nothing; --recover=undo keeps that file as it is and puts back
// the rest, --recover=discard keeps every file as it stands.
TEST(Commit, AFileChangedSinceAKilledCommitIsNeverPutBack) {
    const std::string record(40, 'r');
    const auto makeGame = [&](GameDir& dir) {
        sample::writeBytes(dir, "LOGNOW.TXT", "old news\r\n");
        sample::writeBytes(dir, "MAIL1.DAT", "an old letter\r\n");
        sample::writeBytes(dir, "PLAYER.DAT", record + record + record);
        sample::writeBytes(dir, "MAIL2.DAT", "gone\r\n");
    };
    const auto stageNight = [&](GameDir& dir) {
        TextWriter(dir, "LOGNOW.TXT", TextWriter::Mode::Append).writeLine("the night's news");
        TextWriter(dir, "MAIL1.DAT", TextWriter::Mode::Append).writeLine("a letter from an NPC");
        RecordFile roster(dir, "PLAYER.DAT", record.size(), RecordFile::Mode::ReadWrite);
        roster.seek(1);
        const std::string npc(record.size(), 'n');
        roster.write(std::span(reinterpret_cast<const std::uint8_t*>(npc.data()), npc.size()));
        roster.close();
        dir.remove("MAIL2.DAT");
    };
    const VarnChange changes[] = {
        {"MAIL1.DAT", -1, "a player's letter\r\n"},
        {"PLAYER.DAT", 80, std::string(40, 'p')},  // a record the night left alone
        {"PLAYER.DAT", 40, std::string(40, 'p')},  // the record the night wrote
        {"LOGNOW.TXT", -1, "the day's news\r\n"},
    };
    DirectoryBytes before;
    {
        TempGameDir t;
        makeGame(t.dir());
        before = directoryBytes(t.path());
    }
    int refused = 0;
    for (long n = 1;; ++n) {
        bool through = false;
        for (const VarnChange& change : changes) {
            for (const Pending how : {Pending::UndoUnchanged, Pending::Discard}) {
                SCOPED_TRACE("killed at call " + std::to_string(n) + ", then " + change.name + " changed");
                TempGameDir t;
                makeGame(t.dir());
                through = commitKilledAt(t.path(), n, stageNight);
                if (through) break;
                const bool pending = [&] {
                    const std::optional<std::string> j = posixDisk(GameDir(t.path()).fd(), t.path())->read(kJournalFile);
                    return j && decodeJournal(*j) && !decodeJournal(*j)->files.empty();
                }();
                changeAsVarn(t.path(), change);
                const DirectoryBytes changed = directoryBytes(t.path());
                if (!pending) {
                    GameDir(t.path()).recover();
                    continue;
                }
                try {
                    GameDir(t.path()).recover();
                    ADD_FAILURE() << "recovered over a file changed since";
                } catch (const ChangedSince& e) {
                    EXPECT_EQ(e.names, std::vector<std::string>{change.name});
                    ++refused;
                }
                EXPECT_TRUE(directoryBytes(t.path()) == changed) << differences(directoryBytes(t.path()), changed);
                EXPECT_EQ(GameDir(t.path()).pendingCommit(), std::optional(std::vector<std::string>{change.name}));

                GameDir(t.path()).recover(how);
                DirectoryBytes left = directoryBytes(t.path());
                EXPECT_EQ(left.at(change.name), changed.at(change.name)) << "the changed file stays as it is";
                if (how == Pending::UndoUnchanged) {
                    left.erase(change.name);
                    DirectoryBytes rest = before;
                    rest.erase(change.name);
                    EXPECT_TRUE(left == rest) << "the rest is put back:" << differences(left, rest);
                } else {
                    DirectoryBytes standing = changed;
                    for (auto it = standing.begin(); it != standing.end();)
                        it = it->first == kJournalFile || isScratchName(it->first)
                                 ? standing.erase(it)
                                 : std::next(it);
                    EXPECT_TRUE(left == standing) << "every file as it stands:" << differences(left, standing);
                }
            }
            if (through) break;
        }
        if (through) break;
    }
    EXPECT_GT(refused, 0);

    // On the command line, the undo names the files it kept as they stand.
    for (long n = 1;; ++n) {
        TempGameDir t;
        makeGame(t.dir());
        ASSERT_FALSE(commitKilledAt(t.path(), n, stageNight)) << "no call left a journal with files";
        const std::optional<std::string> j = posixDisk(GameDir(t.path()).fd(), t.path())->read(kJournalFile);
        if (!j || !decodeJournal(*j) || decodeJournal(*j)->files.empty()) continue;
        changeAsVarn(t.path(), changes[0]);
        const ProcessResult undo = runProgram(qivvarnPath(), {"--recover=undo"}, t.path());
        EXPECT_EQ(undo.exitCode, 0) << undo.err;
        EXPECT_NE(undo.out.find("Put back what an interrupted run had begun to save, but for MAIL1.DAT, which changed "
                                "since and stays as it stands, with what that run wrote into it."),
                  std::string::npos)
            << undo.out;
        break;
    }
}

// A mailbox the night deleted, made anew by VARN for a player's letter
// before the next start: the undo keeps VARN's file and, beside it, what
// the mailbox held before the night, so no letter is lost.
TEST(Commit, AnUndoKeepsWhatAFileMadeAnewSinceHeldBeforeTheRun) {
    const auto makeGame = [](GameDir& dir) {
        sample::writeBytes(dir, "MAIL1.DAT", "an old letter\r\n");
        sample::writeBytes(dir, "MAIL2.DAT", "a letter the night answered\r\n");
    };
    const auto stageNight = [](GameDir& dir) {
        TextWriter(dir, "MAIL1.DAT", TextWriter::Mode::Append).writeLine("a letter from an NPC");
        dir.remove("MAIL2.DAT");
    };
    int kept = 0;
    for (long n = 1;; ++n) for (const bool earlierCopy : {false, true}) {
        SCOPED_TRACE("killed at call " + std::to_string(n) + (earlierCopy ? ", an earlier undo's copy there" : ""));
        TempGameDir t;
        makeGame(t.dir());
        // An earlier undo's copy stays as it is; this one's takes the next name.
        if (earlierCopy) sample::writeBytes(t.dir(), "MAIL2.DAT.BEFORE", "a copy from last month\r\n");
        if (commitKilledAt(t.path(), n, stageNight)) goto through;
        if (t.exists("MAIL2.DAT") || !t.exists(kJournalFile)) continue;
        changeAsVarn(t.path(), {"MAIL2.DAT", -1, "a player's new letter\r\n"});
        const ProcessResult undo = runProgram(qivvarnPath(), {"--recover=undo"}, t.path());
        EXPECT_EQ(undo.exitCode, 0) << undo.err;
        const std::string copy = earlierCopy ? "MAIL2.DAT.BEFORE2" : "MAIL2.DAT.BEFORE";
        EXPECT_NE(undo.out.find("What MAIL2.DAT held before that run, which replaced or deleted it, is kept as " + copy +
                                ".\n"),
                  std::string::npos)
            << undo.out;
        DirectoryBytes expected{{"MAIL1.DAT", "an old letter\r\n"},
                                {"MAIL2.DAT", "a player's new letter\r\n"},
                                {copy, "a letter the night answered\r\n"}};
        if (earlierCopy) expected["MAIL2.DAT.BEFORE"] = "a copy from last month\r\n";
        const DirectoryBytes left = directoryBytes(t.path());
        EXPECT_TRUE(left == expected) << differences(left, expected);
        ++kept;
    }
through:
    EXPECT_GT(kept, 0);
}

// VARN writing a file while the run works (a player on another node), or
// while the commit's first flush waits: the commit finds the file not as
// the run saw it and writes nothing at all, so the player's letter or
// record stays and the night can run again.
TEST(Commit, AFileVarnWritesWhileTheRunWorksIsNotWrittenOver) {
    const std::string record(40, 'r');
    const VarnChange changes[] = {
        {"MAIL1.DAT", -1, "a player's letter\r\n"},        // a mailbox the night adds to
        {"PLAYER.DAT", 80, std::string(40, 'p')},          // a record the night left alone
        {"MAIL3.DAT", -1, "a first letter to an NPC\r\n"},  // a mailbox the night makes
        {"BAR.TXT", 100, "a bar post"},                    // written over, in a file the night replaces
    };
    for (const VarnChange& change : changes) for (const bool duringTheCommit : {false, true}) {
        SCOPED_TRACE(std::string(change.name) + (duringTheCommit ? ", during the commit" : ""));
        TempGameDir t;
        sample::writeBytes(t.dir(), "MAIL1.DAT", "an old letter\r\n");
        sample::writeBytes(t.dir(), "PLAYER.DAT", record + record + record);
        sample::writeBytes(t.dir(), "BAR.TXT", std::string(70'000, 'b'));
        // A file's change time moves in clock ticks: VARN's write is a tick later.
        ::usleep(20'000);
        GameDir dir(t.path(), GameDir::Writes::Staged);
        TextWriter(dir, "MAIL1.DAT", TextWriter::Mode::Append).writeLine("a letter from an NPC");
        TextWriter(dir, "MAIL3.DAT", TextWriter::Mode::Create).writeLine("an NPC's note");
        TextWriter(dir, "BAR.TXT", TextWriter::Mode::Create).writeLine("new talk");
        RecordFile roster(dir, "PLAYER.DAT", record.size(), RecordFile::Mode::ReadWrite);
        roster.seek(1);
        const std::string npc(record.size(), 'n');
        roster.write(std::span(reinterpret_cast<const std::uint8_t*>(npc.data()), npc.size()));
        roster.close();
        DirectoryBytes changed;
        const auto varnWrites = [&] {
            changeAsVarn(t.path(), change);
            changed = directoryBytes(t.path());
            std::erase_if(changed, [](const auto& file) { return file.first == kJournalFile || isScratchName(file.first); });
        };
        try {
            if (duringTheCommit) {
                const std::unique_ptr<CommitDisk> disk = posixDisk(dir.fd(), t.path(), false);
                KilledAt busy(*disk, 0);
                busy.atFirstFlush = varnWrites;
                executeCommit(dir.plan(), busy);
            } else {
                varnWrites();
                dir.commit();
            }
            ADD_FAILURE() << "committed over a file VARN wrote";
        } catch (const ChangedWhileRunning& e) {
            EXPECT_EQ(e.name, change.name);
        }
        EXPECT_TRUE(directoryBytes(t.path()) == changed) << differences(directoryBytes(t.path()), changed);
    }
}

}  // namespace
}  // namespace qiv::test
