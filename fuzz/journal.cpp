// A journal left in the game directory is data from the disk like any other:
// whatever it holds, a start, the viewer's note and a dry run may refuse it
// or act on it, but never touch a file outside the game directory, and a
// refusal touches nothing at all.
//
// The first byte of the input picks what the start is asked to do about the
// journal (its value modulo 3) and where the journal comes from. With its
// top bit set, the rest of the input is the journal's entries (the version
// header and the closing checksum are put around them, so that the fuzzer
// reaches past them). Otherwise the journal is that of a real commit (a
// record written over, a letter appended, the news and a new file written
// anew, a mailbox deleted) whose disk fails for good at the call the second
// byte counts (modulo 64), and the rest of the input is a list of changes
// to its entries, three bytes each: where (two bytes, low first) and a
// byte to xor there. Unchanged, that journal puts the game back as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/store/commit.hpp"

using namespace qiv;
using qiv::fuzz::require;

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Every file under `root` (links as what they point to), by its path.
Files filesUnder(const fs::path& root) {
    Files out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const fs::path p = e.path();
        if (e.is_symlink()) {
            out[p.string()] = "-> " + fs::read_symlink(p).string();
        } else if (e.is_regular_file()) {
            std::ifstream in(p, std::ios::binary);
            out[p.string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            out[p.string()] = "(directory)";
        }
    }
    return out;
}

// The files of `all` that lie outside `game`.
Files outsideOf(Files all, const fs::path& game) {
    std::erase_if(all, [&](const auto& f) { return f.first.starts_with(game.string() + "/"); });
    return all;
}

// The regular files of the game directory, by name.
Files gameFiles(const fs::path& game) {
    Files out;
    for (const auto& [path, bytes] : filesUnder(game))
        if (fs::is_regular_file(fs::symlink_status(path))) out[fs::path(path).filename().string()] = bytes;
    return out;
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The closing checksum, eight bytes low first, as the journal holds it.
std::string sizeBytes(std::uint64_t size) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    return out;
}

std::string checksumBytes(std::string_view bytes) { return sizeBytes(contentChecksum(bytes)); }

// The real disk, until its `limit`-th call: from there on every call fails,
// as a disk gone away would (a file opened is still closed).
class FailingDisk final : public CommitDisk {
public:
    FailingDisk(std::unique_ptr<CommitDisk> disk, int limit) : disk_(std::move(disk)), limit_(limit) {}
    int create(const std::string& name, const std::string& like) override { return pass(name), disk_->create(name, like); }
    int openExisting(const std::string& name) override { return pass(name), disk_->openExisting(name); }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) override {
        pass(name), disk_->write(file, offset, bytes, name);
    }
    void truncate(int file, std::int64_t size, const std::string& name) override {
        pass(name), disk_->truncate(file, size, name);
    }
    void setModified(int file, std::int64_t at, const std::string& name) override {
        pass(name), disk_->setModified(file, at, name);
    }
    void close(int file, const std::string& name) override {
        disk_->close(file, name);
        pass(name);
    }
    void rename(const std::string& from, const std::string& to) override { pass(from), disk_->rename(from, to); }
    bool link(const std::string& from, const std::string& to) override { return pass(from), disk_->link(from, to); }
    bool remove(const std::string& name) override { return pass(name), disk_->remove(name); }
    void syncAll() override { pass("the directory"), disk_->syncAll(); }
    std::optional<Identity> identify(const std::string& name) override { return pass(name), disk_->identify(name); }
    std::uint64_t directoryIdentity() override { return disk_->directoryIdentity(); }
    bool readPieces(const std::string& name, std::int64_t from, std::int64_t limit, const Pieces& each,
                    Identity* seen) override {
        return pass(name), disk_->readPieces(name, from, limit, each, seen);
    }
    std::vector<std::string> scratchNames() override { return pass("the directory"), disk_->scratchNames(); }

private:
    void pass(const std::string& name) {
        if (++calls_ >= limit_) throw IoError(dos::kWriteFault, name, "fuzz");
    }
    std::unique_ptr<CommitDisk> disk_;
    int limit_, calls_ = 0;
};

// The changes of a small night, as a plan for the commit.
CommitPlan smallNight(const Files& base) {
    CommitPlan plan;
    const auto sizeOf = [&](const char* name) { return static_cast<std::int64_t>(base.at(name).size()); };
    Patch record;
    record.ranges.push_back({236, std::string(236, 'W')});
    record.finalSize = sizeOf("PLAYER.DAT");
    plan.actions.push_back({"PLAYER.DAT", std::move(record), true, sizeOf("PLAYER.DAT"), 236});
    Patch letter;
    letter.appended = "  an answer\r\n";
    letter.finalSize = sizeOf("MAIL1.DAT") + static_cast<std::int64_t>(letter.appended.size());
    plan.actions.push_back({"MAIL1.DAT", std::move(letter), true, sizeOf("MAIL1.DAT")});
    plan.actions.push_back({"MAIL2.DAT", Delete{}, true, sizeOf("MAIL2.DAT")});
    plan.actions.push_back({"LOGNOW.TXT", Replace{"the news of tonight\r\n"}, true, sizeOf("LOGNOW.TXT")});
    plan.actions.push_back({"VARNTIME.QIV", Replace{"1207\r\n"}, false, 0});
    return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch;
    if (size == 0) return 0;
    const fs::path root = scratch.path();
    const fs::path game = root / "GAME";
    // The game beside a file of the sysop's, and a link that leads out to
    // it. The files are written again over themselves, so that they keep
    // their inodes from input to input and the fuzzer can find them.
    static const Files base = {{"PLAYER.DAT", std::string(2 * 236, 'R')},
                               {"MAIL1.DAT", "  a letter\r\n"},
                               {"MAIL2.DAT", "  a letter to an NPC\r\n"},
                               {"LOGNOW.TXT", std::string(300, 'N') + "\r\n"}};
    if (!fs::exists(game)) {
        fs::create_directory(game);
        fs::create_directory_symlink("..", game / "OUT");
    }
    for (const fs::directory_entry& e : fs::directory_iterator(game))
        if (!e.is_symlink() && !base.contains(e.path().filename().string())) fs::remove_all(e.path());
    for (const auto& [name, bytes] : base) writeFile(game / name, bytes);
    writeFile(root / "VICTIM.DAT", "the sysop's own file\r\n");

    static const std::string magic = encodeJournal(Journal{}).substr(0, 8);
    const bool entries = (data[0] & 0x80) != 0;
    if (!entries && size < 2) return 0;
    const std::size_t skip = entries ? 1 : 2;
    const std::string rest(reinterpret_cast<const char*>(data) + skip, size - skip);
    std::string journal;
    if (entries) {
        // The header gives the size of the journal, its checksum included.
        journal = magic + sizeBytes(magic.size() + 8 + rest.size() + 8) + rest;
    } else {
        try {
            GameDir dir(game.string());
            FailingDisk disk(posixDisk(dir.fd(), game.string(), false), 1 + data[1] % 64);
            executeCommit(smallNight(base), disk);
        } catch (const CommitLeftPending&) {
        } catch (const IoError&) {
        }
        std::ifstream in(game / kJournalFile, std::ios::binary);
        journal.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (journal.size() < magic.size() + 8) return 0;  // the commit failed before its journal was whole
        journal.resize(journal.size() - 8);
        for (std::size_t k = 0; k + 3 <= rest.size(); k += 3) {
            const std::size_t at = static_cast<unsigned char>(rest[k]) | static_cast<unsigned char>(rest[k + 1]) << 8;
            if (at >= magic.size() + 8 && at < journal.size()) journal[at] ^= rest[k + 2];
        }
    }
    journal += checksumBytes(journal);
    writeFile(game / kJournalFile, journal);
    const bool unchanged = !entries && rest.size() < 3;

    const Files outside = filesUnder(root);
    const auto untouched = [&](const char* step) {
        Files now = filesUnder(root);
        require(now == outside, step, "changed a file");
    };
    const auto outsideUntouched = [&](const char* step) {
        require(outsideOf(filesUnder(root), game) == outsideOf(outside, game), step,
                "changed a file outside the game directory");
    };

    // The viewer's note and a dry run look without touching.
    try {
        GameDir(game.string()).pendingCommit();
    } catch (const JournalRefused&) {
    } catch (const IoError&) {
    }
    untouched("the viewer's note on a pending commit");
    try {
        GameDir dry(game.string(), GameDir::Writes::Staged);
        dry.viewPendingCommit();
    } catch (const JournalRefused&) {
    } catch (const ChangedSince&) {
    } catch (const IoError&) {
    }
    untouched("a dry run over a pending commit");

    const Pending how = data[0] % 3 == 0 ? Pending::Undo : data[0] % 3 == 1 ? Pending::UndoUnchanged : Pending::Discard;
    try {
        GameDir(game.string()).recover(how);
        require(!fs::exists(game / kJournalFile), "a settled journal is gone");
        if (unchanged && how != Pending::Discard)
            require(gameFiles(game) == base, "a commit's own journal puts the game back as it was");
        for (const fs::directory_entry& e : fs::directory_iterator(game))
            require(!isScratchName(e.path().filename().string()), "a settled journal leaves no scratch file");
    } catch (const JournalRefused&) {
        untouched("a refused journal");
    } catch (const ChangedSince&) {
        untouched("a journal whose files changed since");
    } catch (const IoError&) {
        // A rollback the disk refused (a size past the file system's) stays pending.
    }
    outsideUntouched("a start");
    return 0;
}
