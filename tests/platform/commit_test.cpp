// The night's commit against a model of a disk that, at a power loss, forgets
// every write and every directory change not yet flushed: whatever the
// instant of the loss, once the next start has finished or undone the
// commit, the game is either as it was before the night or as the night
// left it. And the journal reads back what was written.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "platform/commit.hpp"
#include "platform/io_error.hpp"
#include "platform/dry_run.hpp"
#include "platform/text_writer.hpp"
#include "tests/reliability/night_support.hpp"
#include "tests/support/fixture.hpp"

namespace qiv::test {
namespace {

struct PowerLoss {};

// Files are inodes with the bytes written and the bytes flushed; names are
// the directory as it stands and as it was last flushed. A power loss keeps
// only what was flushed.
class ForgetfulDisk final : public CommitDisk {
public:
    explicit ForgetfulDisk(const std::map<std::string, std::string>& files) {
        for (const auto& [name, bytes] : files) {
            inodes_.push_back({bytes, bytes});
            names_[name] = static_cast<int>(inodes_.size()) - 1;
        }
        flushedNames_ = names_;
    }

    long calls = 0;
    long loseAt = 0;  // the call at which the power goes; 0 = never
    long failAt = 0;  // the call that fails with a DOS error; 0 = none
    long failAgainAt = 0;  // a second one

    void powerLoss() {
        names_ = flushedNames_;
        for (Inode& i : inodes_) i.bytes = i.flushed;
    }
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& [name, inode] : names_) out[name] = inodes_[static_cast<std::size_t>(inode)].bytes;
        return out;
    }

    int create(const std::string& name) override {
        step();
        if (names_.contains(name)) throw IoError(dos::kAccessDenied, name, "create");
        inodes_.push_back({});
        return names_[name] = static_cast<int>(inodes_.size()) - 1;
    }
    int openExisting(const std::string& name) override {
        step();
        return inode(name);
    }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string&) override {
        step();
        std::string& b = inodes_[static_cast<std::size_t>(file)].bytes;
        if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size(), '\0');
        b.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    }
    void truncate(int file, std::int64_t size, const std::string&) override {
        step();
        inodes_[static_cast<std::size_t>(file)].bytes.resize(static_cast<std::size_t>(size), '\0');
    }
    void close(int, const std::string&) override { step(); }
    void release(int) override {}
    void rename(const std::string& from, const std::string& to) override {
        step();
        const int i = inode(from);
        names_.erase(from);
        names_[to] = i;
    }
    void link(const std::string& from, const std::string& to) override {
        step();
        names_[to] = inode(from);
    }
    bool remove(const std::string& name) override {
        step();
        return names_.erase(name) > 0;
    }
    void syncAll() override {
        step();
        flushedNames_ = names_;
        for (Inode& i : inodes_) i.flushed = i.bytes;
    }
    std::optional<std::string> read(const std::string& name) override { return read(name, 0, -1); }
    std::optional<std::string> read(const std::string& name, std::int64_t offset, std::int64_t size) override {
        if (!names_.contains(name)) return std::nullopt;
        const std::string& bytes = inodes_[static_cast<std::size_t>(inode(name))].bytes;
        if (offset >= static_cast<std::int64_t>(bytes.size())) return std::string();
        return bytes.substr(static_cast<std::size_t>(offset), size < 0 ? std::string::npos : static_cast<std::size_t>(size));
    }
    bool exists(const std::string& name) override { return names_.contains(name); }
    std::vector<std::string> list() override {
        std::vector<std::string> out;
        for (const auto& [name, i] : names_) out.push_back(name);
        return out;
    }

private:
    struct Inode {
        std::string bytes, flushed;
    };
    void step() {
        if (++calls == loseAt) throw PowerLoss{};
        if (calls == failAt || calls == failAgainAt) throw IoError(dos::kWriteFault, "the disk", "write");
    }
    int inode(const std::string& name) const {
        const auto it = names_.find(name);
        if (it == names_.end()) throw IoError(dos::kFileNotFound, name, "open");
        return it->second;
    }
    std::vector<Inode> inodes_;
    std::map<std::string, int> names_, flushedNames_;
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
        const GameDir plain(t.path());
        for (const std::string& name : listDirectory(plain)) n.before[name] = readWholeFile(plain, name);
    }
    GameDir dir(t.path(), GameDir::Writes::Staged);
    std::ostringstream out;
    Console console(out, Console::Mode::Plain);
    RunState state(dir, console, Clock::fixed(defaultTime()), Texts::builtIn());
    EXPECT_EQ(runNightly(state), 0);
    state.roster.close();
    n.plan = dir.plan();
    return n;
}

// A small game and a commit with one action of each kind: news cut at its
// Ctrl-Z and added to, a record written over, a mailbox written over whole
// and shorter, one deleted, a file replaced and one created.
StagedNight handMadeCommit() {
    StagedNight n;
    n.before = {{"LOGNOW.TXT", "old news\x1a"}, {"PLAYER.DAT", "AAAABBBBCCCC"}, {"MAIL1.DAT", "a long old letter"},
                {"MAIL2.DAT", "gone"}, {"BAR.TXT", "old talk"}};
    const auto action = [](CommitAction::Kind kind, std::string name) {
        CommitAction a;
        a.kind = kind;
        a.name = std::move(name);
        a.existed = true;
        return a;
    };
    CommitAction news = action(CommitAction::Kind::Patch, "LOGNOW.TXT");
    news.ranges.push_back({8, "+", "\x1a"});
    news.appended = "more";
    news.appendedSize = 4;
    news.checksum = contentChecksum(news.appended);
    news.oldSize = 9;
    news.finalSize = 13;
    CommitAction record = action(CommitAction::Kind::Patch, "PLAYER.DAT");
    record.ranges.push_back({4, "bbbb", "BBBB"});
    record.oldSize = record.finalSize = 12;
    CommitAction letter = action(CommitAction::Kind::Patch, "MAIL1.DAT");
    letter.ranges.push_back({0, "new", "a l"});
    letter.cut = "ong old letter";
    letter.oldSize = 17;
    letter.finalSize = 3;
    CommitAction gone = action(CommitAction::Kind::Delete, "MAIL2.DAT");
    gone.old = "gone";
    CommitAction bar = action(CommitAction::Kind::Replace, "BAR.TXT");
    bar.data = "new talk";
    bar.old = "old talk";
    CommitAction fresh = action(CommitAction::Kind::Replace, "PLAYER.QIV");
    fresh.existed = false;
    fresh.data = "fresh";
    for (CommitAction* a : {&bar, &fresh}) {
        a->finalSize = static_cast<std::int64_t>(a->data.size());
        a->checksum = contentChecksum(a->data);
    }
    n.plan.actions = {bar, letter, gone, news, record, fresh};
    return n;
}

void expectWhollyThereOrNotAtAll(const std::map<std::string, std::string>& before, const CommitPlan& plan) {
    ForgetfulDisk reference(before);
    applyDirectly(plan, reference);
    const std::map<std::string, std::string> after = reference.files();
    ASSERT_NE(after, before);

    int unsaved = 0, saved = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("power lost at call " + std::to_string(n));
        ForgetfulDisk disk(before);
        disk.loseAt = n;
        try {
            executeCommit(plan, disk);
            if (disk.calls < n) {  // the commit made fewer calls than n
                EXPECT_EQ(disk.files(), after);
                break;
            }
            // The power went while the old copies were being deleted, which
            // the commit does not wait for.
        } catch (const PowerLoss&) {
        }
        disk.powerLoss();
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
                again.powerLoss();
                again.loseAt = 0;
                recoverInterruptedCommit(again);
                const auto files = again.files();
                ASSERT_TRUE(files == before || files == after) << "a second loss at " << m;
            }
        }
        const auto files = disk.files();
        if (files == before) ++unsaved;
        else if (files == after) ++saved;
        else FAIL() << "neither before nor after";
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
// every file is put back as it was.
TEST(Commit, AFailureAtAnyCallPutsEveryFileBack) {
    for (const StagedNight& night : {handMadeCommit(), stagedSampleNight()}) {
        ForgetfulDisk reference(night.before);
        applyDirectly(night.plan, reference);
        for (long n = 1;; ++n) {
            SCOPED_TRACE("failed call " + std::to_string(n));
            ForgetfulDisk disk(night.before);
            disk.failAt = n;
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
    CommitPlan plan;
    CommitAction replace, patch, remove;
    replace.name = "BAR.TXT";
    replace.data = "talk";
    replace.finalSize = 4;
    patch.kind = CommitAction::Kind::Patch;
    patch.name = "LOGNOW.TXT";
    patch.ranges.push_back({7, "news\r\n", "\x1a"});
    patch.finalSize = 13;
    patch.oldSize = 8;
    remove.kind = CommitAction::Kind::Delete;
    remove.name = "MAIL3.DAT";
    plan.actions = {replace, patch, remove};
    const std::string bytes = encodeJournal(plan);
    const std::optional<CommitPlan> back = decodeJournal(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->actions.size(), 3u);
    EXPECT_EQ(back->actions[1].name, "LOGNOW.TXT");
    EXPECT_EQ(back->actions[1].ranges.at(0).offset, 7);
    EXPECT_EQ(back->actions[1].ranges.at(0).bytes, "news\r\n");
    EXPECT_EQ(back->actions[1].finalSize, 13);
    EXPECT_EQ(back->actions[2].kind, CommitAction::Kind::Delete);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{9}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(decodeJournal(bytes.substr(0, cut))) << "cut at " << cut;
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 1;
    EXPECT_FALSE(decodeJournal(flipped));

    // A start that finds a journal cut short deletes it and its scratch file
    // and touches no game file.
    ForgetfulDisk disk({{kJournalFile, bytes.substr(0, bytes.size() / 2)},
                        {scratchName("BAR.TXT"), "talk"},
                        {"BAR.TXT", "old talk"}});
    EXPECT_EQ(recoverInterruptedCommit(disk), Recovery::Undone);
    EXPECT_EQ(disk.files(), (std::map<std::string, std::string>{{"BAR.TXT", "old talk"}}));
}

// A second failure while the commit puts back what it did leaves the
// journal: the next start makes of what is left the game before the night
// or the game after it.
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
                } catch (const CommitLeftPending&) {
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
        EXPECT_GT(saved, 0);
    }
}

// The real disk, with the run killed at one of its calls: what the calls
// before it did stays, nothing is put back.
struct Killed {};
class KilledAt final : public CommitDisk {
public:
    KilledAt(CommitDisk& disk, long at) : disk_(disk), at_(at) {}
    long calls = 0;
    int create(const std::string& name) override { return step(), disk_.create(name); }
    int openExisting(const std::string& name) override { return step(), disk_.openExisting(name); }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) override {
        step();
        disk_.write(file, offset, bytes, name);
    }
    void truncate(int file, std::int64_t size, const std::string& name) override {
        step();
        disk_.truncate(file, size, name);
    }
    void close(int file, const std::string& name) override {
        step();
        disk_.close(file, name);
    }
    void release(int file) override { disk_.release(file); }
    void rename(const std::string& from, const std::string& to) override {
        step();
        disk_.rename(from, to);
    }
    void link(const std::string& from, const std::string& to) override {
        step();
        disk_.link(from, to);
    }
    bool remove(const std::string& name) override { return step(), disk_.remove(name); }
    void syncAll() override {
        step();
        disk_.syncAll();
    }
    std::optional<std::string> read(const std::string& name) override { return disk_.read(name); }
    std::optional<std::string> read(const std::string& name, std::int64_t offset, std::int64_t size) override {
        return disk_.read(name, offset, size);
    }
    bool exists(const std::string& name) override { return disk_.exists(name); }
    std::vector<std::string> list() override { return disk_.list(); }

private:
    void step() {
        if (++calls == at_) throw Killed{};
    }
    CommitDisk& disk_;
    long at_;
};

// A commit on the real disk killed at each of its calls: the next start
// leaves the game as it was or as the night left it, and a dry run before
// that start sees the game as the start will leave it.
TEST(Commit, AKilledCommitIsFinishedOrUndoneAsTheDryRunSawIt) {
    const std::string bar(70 * 1024, 'b');  // too large to be written over in place
    const auto makeGame = [&](const GameDir& dir) {
        sample::writeBytes(dir, "LOGNOW.TXT", "old news\r\n");
        sample::writeBytes(dir, "MAIL1.DAT", "a long old letter\r\nwith a second line\r\n");
        sample::writeBytes(dir, "MAIL2.DAT", "gone\r\n");
        sample::writeBytes(dir, "BAR.TXT", bar);
    };
    const auto stageNight = [&](const GameDir& dir) {
        TextWriter(dir, "LOGNOW.TXT", TextWriter::Mode::Append).writeLine("more news");
        TextWriter(dir, "MAIL1.DAT", TextWriter::Mode::Create).writeLine("short");
        TextWriter(dir, "MAIL3.DAT", TextWriter::Mode::Create).writeLine("a new letter");
        TextWriter(dir, "BAR.TXT", TextWriter::Mode::Create).write(bar.substr(1) + "c");
        dir.remove("MAIL2.DAT");
    };
    DirectoryBytes before, after;
    {
        TempGameDir t;
        makeGame(t.dir());
        before = directoryBytes(t.path());
        const GameDir staged(t.path(), GameDir::Writes::Staged);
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
        bool through = false;
        {
            const GameDir staged(t.path(), GameDir::Writes::Staged);
            stageNight(staged);
            const CommitPlan plan = staged.plan();
            const std::unique_ptr<CommitDisk> disk = posixDisk(staged.fd(), t.path(), {}, false);
            KilledAt killed(*disk, n);
            try {
                executeCommit(plan, killed);
                through = killed.calls < n;
            } catch (const Killed&) {
            }
        }
        if (through) break;
        TempGameDir seen;
        {
            const GameDir dir(t.path(), GameDir::Writes::Staged);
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
