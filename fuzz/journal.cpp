// A journal left in the game directory is data from the disk like any other:
// whatever it holds, a start, the viewer's note and a dry run may refuse it
// or act on it, but never touch a file outside the game directory, and a
// refusal touches nothing at all. The input is the journal's entries (the
// version header and the closing checksum are put around them, so that the
// fuzzer reaches past them); its first byte picks what the start is asked to
// do about the journal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The closing checksum, eight bytes low first, as the journal holds it.
std::string checksumBytes(std::string_view bytes) {
    const std::uint64_t sum = contentChecksum(bytes);
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i));
    return out;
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
    std::string journal = magic + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    journal += checksumBytes(journal);
    writeFile(game / kJournalFile, journal);

    const Files outside = filesUnder(root);
    const auto untouched = [&](const char* step) {
        Files now = filesUnder(root);
        require(now == outside, step, "changed a file");
    };
    const auto outsideUntouched = [&](const char* step) {
        Files now = filesUnder(root), was = outside;
        std::erase_if(now, [&](const auto& f) { return f.first.starts_with(game.string() + "/"); });
        std::erase_if(was, [&](const auto& f) { return f.first.starts_with(game.string() + "/"); });
        require(now == was, step, "changed a file outside the game directory");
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
