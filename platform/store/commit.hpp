// The commit: how the changes a run has staged reach the disk together, so
// that a kill or a power loss at any instant leaves the game either as it
// was before the run or as the run left it. "Flush" is one syncfs.
//  1. QIVVARN.JNL, closed by a checksum, holds what puts every file back and
//     what tells it from a file changed since: its inode, old and new size
//     (and when its old bytes last changed, which a rollback puts back),
//     the old bytes of each range written over (and checksums of the new, a
//     sector at a time, as a power loss may write part of a range),
//     the old bytes past a shorter new end, and checksums of the bytes left
//     untouched and of the added tail or new content.
//  2. The k-th file of the journal, replaced, gets its new content under
//     QIVVARN.NEW.k; replaced or deleted, it keeps its old content under
//     QIVVARN.OLD.k (a second link, else a copy). Flush. Before step 1
//     and again here, a file not as the run saw it (VARN wrote it while
//     the run worked) stops the commit with nothing changed.
//  3. Ranges written, files cut and grown, scratch files renamed over their
//     names, files deleted. Flush.
//  4. QIVVARN.JNL is renamed QIVVARN.DON, the one commit point. Flush. The
//     old copies go, then QIVVARN.DON.
// A start that finds QIVVARN.JNL rolls back, as a failed commit does,
// through the same code (a journal cut short was written before the first
// flush, so nothing else was done). Scratch files are named as the run's
// own: with no journal that needs them they are litter, which every start
// deletes, so a power loss before the first flush or after the commit
// point leaves nothing behind.
//
// VARN knows nothing of the journal and may have run since. A file whose
// inode, untouched bytes or size (neither old nor new) changed, or whose
// ranges or tail hold bytes neither old nor new, is not the run's to put
// back: recovery touches nothing and names it (ChangedSince), and the sysop
// decides (Pending::UndoUnchanged, Pending::Discard). In a game moved to
// another disk or copied since (the directory is another), every inode is
// new: the bytes alone tell, a replaced or deleted file's by its old copy. The untouched bytes
// summed are the last kUntouchedWindow below both ends: VARN appends to its
// text files or writes them anew, never in their middle; a rollback writes
// only the ranges of a record file, so the records VARN wrote elsewhere
// stay; and a news file or mailbox that grows all year must cost a night
// no more than a small one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qiv {

inline constexpr const char* kJournalFile = "QIVVARN.JNL";
inline constexpr const char* kDoneJournalFile = "QIVVARN.DON";
inline constexpr std::string_view kNewCopyPrefix = "QIVVARN.NEW.";
inline constexpr std::string_view kOldCopyPrefix = "QIVVARN.OLD.";

// The changes of one file.
// A range lies within the file as it was; the commit reads what the file
// held there into the journal.
struct Range {
    std::int64_t offset = 0;
    std::string bytes;  // the new bytes
};
struct Replace {
    std::string data;  // the new content, after what `from` gives
    // With a name: the content starts with the first `fromSize` bytes of
    // that file as the disk holds it, streamed rather than held.
    std::string from = {};
    std::int64_t fromSize = 0;
};
struct Patch {
    std::vector<Range> ranges;  // written over old bytes
    std::string appended;       // added at the old end
    std::int64_t finalSize = 0;
};
struct Delete {};

// A file's inode, size and last change of its bytes or inode (0: not
// known), by which the commit tells a file another program wrote while the
// run worked.
struct FileIdentity {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t changed = 0;
    std::int64_t modified = 0;  // the last change of its bytes, which a rollback puts back
};

struct CommitAction {
    std::string name;
    std::variant<Replace, Patch, Delete> change;
    bool existed = false;
    std::int64_t oldSize = 0;
    // For the words of a dry run only: the records of the file, and a
    // Patch that writes the whole file anew (said as a replaced file).
    std::size_t recordSize = 0;
    bool writtenAnew = false;
    // The file as the run saw it, when it looked (inode 0: it did not).
    FileIdentity seen = {};
};

struct CommitPlan {
    std::vector<CommitAction> actions;
    bool empty() const { return actions.empty(); }
};

// What the journal holds of one file.
struct JournalRange {
    std::int64_t offset = 0;
    std::string before;
    // Checksums of the new bytes, a sector at a time (sectorsOf; 0 for one
    // written over with its own bytes): a power loss may leave any old.
    std::vector<std::uint64_t> afterSums;
};
struct JournalFile {
    enum class How : std::uint8_t { Patch = 1, Replace = 2, Delete = 3 };
    How how = How::Patch;
    std::string name;
    bool existed = false;
    std::uint64_t inode = 0;
    std::int64_t oldSize = 0, newSize = 0;
    std::vector<JournalRange> ranges;
    std::string cut;                 // Patch: the old bytes past a shorter new end
    std::uint64_t untouchedSum = 0;  // Patch: of the old bytes from untouchedFrom no range or cut covers
    std::int64_t untouchedFrom = 0;  // Patch: where those bytes begin
    std::uint64_t newSum = 0;        // Patch: of the added tail; Replace: of the new content
    std::vector<std::uint64_t> tailSums;  // Patch: of the added tail, a kTailBlock at a time (sectorsOf)
    std::int64_t modified = 0;       // Patch: when its bytes last changed, put back with them
};
struct Journal {
    std::vector<JournalFile> files;
    // The game directory's own identity (0: not known): a game moved to
    // another disk or copied with its journal gives its files new inodes.
    std::uint64_t directory = 0;
};

// The system calls of the commit, so a test can stand a model of a disk
// (one that forgets what was not flushed) in for the real one. Names are
// plain names of the directory.
class CommitDisk {
public:
    virtual ~CommitDisk() = default;
    // Creates a new, empty file for writing (it must not exist), with the
    // owner and mode of the file `like` when there is one, else as the
    // directory's files are made.
    virtual int create(const std::string& name, const std::string& like = {}) = 0;
    virtual int openExisting(const std::string& name) = 0;
    virtual void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) = 0;
    virtual void truncate(int file, std::int64_t size, const std::string& name) = 0;
    // Sets the time the file's bytes last changed (nanoseconds).
    virtual void setModified(int file, std::int64_t at, const std::string& name) = 0;
    virtual void close(int file, const std::string& name) = 0;
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // A second name for `from`; false where the file system has none.
    virtual bool link(const std::string& from, const std::string& to) = 0;
    // Deletes `name`; false when there was nothing to delete.
    virtual bool remove(const std::string& name) = 0;
    // Makes everything written and every name changed so far durable.
    virtual void syncAll() = 0;
    using Identity = FileIdentity;
    // nullopt when there is no such file.
    virtual std::optional<Identity> identify(const std::string& name) = 0;
    // The directory's own identity.
    virtual std::uint64_t directoryIdentity() = 0;
    // Opens the file once and hands its bytes from `from` up to `limit`
    // (-1: its end) to `each` in order, a piece at a time; false when there
    // is no such file.
    using Pieces = std::function<void(std::int64_t at, std::span<char> piece)>;
    virtual bool readPieces(const std::string& name, std::int64_t from, std::int64_t limit, const Pieces& each,
                            Identity* seen) = 0;
    // The whole file, or nullopt when there is none.
    std::optional<std::string> read(const std::string& name);
    // The scratch names in the directory (isScratchName).
    virtual std::vector<std::string> scratchNames() = 0;
};

// Files the caller holds open for writing, by name: the real disk reads and
// writes them through those descriptors, which stay the caller's to close.
using HeldFiles = std::unordered_map<std::string, int>;
// The real disk: the directory behind `dirFd`. Every call passes the fault
// seam (platform/os/fault_injection.hpp) unless `seam` is false.
std::unique_ptr<CommitDisk> posixDisk(int dirFd, const std::string& dirPath, bool seam = true, HeldFiles held = {});

// A commit failed, and so did putting back what it had done: the journal
// stays for the next start.
struct CommitLeftPending {
    int code = 0;        // the DOS number of the failure
    std::string report;  // its one-line report
};
// A file the commit was to change is not as the run saw it: another
// program (VARN) wrote it while the run worked. Nothing was written.
struct ChangedWhileRunning {
    std::string name;
};
// The journal refused as untrusted (a name that is no game file's, a size
// or offset out of bounds, another version's): nothing was touched.
struct JournalRefused {
    std::string problem;
};
// Files changed since the journal was written: nothing was touched.
struct ChangedSince {
    std::vector<std::string> names;
};

// Carries out the protocol above for `plan`. On failure the directory is
// rolled back (the failure is rethrown), or, when even that fails,
// CommitLeftPending is thrown. ChangedWhileRunning comes before anything
// is written.
void executeCommit(const CommitPlan& plan, CommitDisk& disk);
// Writes the plan's changes straight into a copy of the game (no journal).
void applyDirectly(const CommitPlan& plan, CommitDisk& disk);

// What a start does about a journal: roll it back (stopping on files changed
// since), roll back what did not change since, or drop it.
enum class Pending { Undo, UndoUnchanged, Discard };
// Tidied: a commit's litter deleted (its old copies, QIVVARN.DON).
enum class Recovery { None, Undone, Discarded, Tidied };
// Throws JournalRefused or ChangedSince, touching nothing. `keptCopies`
// gets the copies an undo kept of files changed since (keptCopyName).
Recovery recoverInterruptedCommit(CommitDisk& disk, Pending how = Pending::Undo,
                                  std::vector<std::string>* keptCopies = nullptr);
// A pending journal's files changed since (nullopt: no journal). Throws
// JournalRefused.
std::optional<std::vector<std::string>> pendingChangedSince(CommitDisk& disk);

// The journal as bytes, and back: nullopt when a power loss tore it while
// it was written (nothing else was done then); JournalRefused when damaged
// since, or whole but not to be trusted.
std::string encodeJournal(const Journal& journal);
std::optional<Journal> decodeJournal(std::string_view bytes);
// The checksum the journal keeps of bytes it does not hold; add() bytes
// that come in pieces in order, and finish() gives the checksum of them all.
class ChecksumStream {
public:
    void add(std::string_view bytes);
    std::uint64_t finish() const;

private:
    static constexpr std::size_t kBlock = 64;
    std::uint64_t first_[8] = {}, second_[8] = {};
    char held_[kBlock] = {};  // the bytes of a block not yet whole
    std::uint64_t size_ = 0;
};
std::uint64_t contentChecksum(std::string_view bytes);
// The checksum the journal keeps of the bytes of one sector written (see
// sectorsOf): a word changed or moved changes it, at a few instructions a
// word and no more for the sum's end.
std::uint64_t sectorChecksum(std::string_view bytes);
// What a power loss writes or leaves whole: a write over a file's bytes
// may reach the disk in part, in pieces that begin at a multiple of a
// sector; a file's end grows by whole blocks of its file system.
inline constexpr std::size_t kSector = 512;
inline constexpr std::size_t kTailBlock = 4096;
// The bytes of a range written at `offset`, cut where a piece of `unit`
// begins.
template <typename Each>
void sectorsOf(std::int64_t offset, std::string_view bytes, const Each& each, std::size_t unit = kSector) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), unit - static_cast<std::size_t>(offset) % unit);
        each(bytes.substr(0, n));
        bytes.remove_prefix(n);
        offset += static_cast<std::int64_t>(n);
    }
}
// How many pieces sectorsOf cuts them into (`offset` not negative).
inline std::size_t sectorCount(std::int64_t offset, std::size_t size, std::size_t unit = kSector) {
    if (size == 0) return 0;
    const auto piece = static_cast<std::int64_t>(unit);
    return static_cast<std::size_t>((offset + static_cast<std::int64_t>(size) - 1) / piece - offset / piece + 1);
}
// The most bytes of one file the journal may speak of: what a run may hold.
inline constexpr std::int64_t kMostFileBytes = std::int64_t{1} << 30;
// The most bytes of a game file a journal may name, as its size: a file the
// run appends to or checks a piece at a time may be larger than it holds.
inline constexpr std::int64_t kMostGameFileBytes = std::int64_t{1} << 50;
// How many of a patched file's untouched bytes, below both its ends, the
// journal sums: every mailbox and roster of a usual game whole.
inline constexpr std::int64_t kUntouchedWindow = std::int64_t{64} << 10;
// A plain game file name: no path, at most DOS's 8.3.
bool isPlainGameName(std::string_view name);

// The scratch names of the k-th file of a commit.
inline std::string newCopyName(std::size_t k) { return std::string(kNewCopyPrefix) + std::to_string(k); }
inline std::string oldCopyName(std::size_t k) { return std::string(kOldCopyPrefix) + std::to_string(k); }
bool isScratchName(std::string_view name);
// Where an undo that keeps a replaced or deleted file changed since (VARN
// wrote it anew) keeps what it held before the interrupted run: NAME.BEFORE,
// or NAME.BEFORE2 ... when an earlier undo's copy is there.
inline std::string keptCopyName(const std::string& name, int n = 1) {
    return name + ".BEFORE" + (n == 1 ? std::string() : std::to_string(n));
}

}  // namespace qiv
