// The night's commit: how the changes a run has staged reach the disk
// together, so that a kill or a power loss at any instant leaves the game
// directory either as it was before the run or as the run left it.
//
// The protocol, in order. "Flush" is one syncfs of the game's file system:
// every byte written and every name changed before it is on disk after it.
//  1. The journal, QIVVARN.JNL: what is to happen to each file, closed by a
//     checksum. Bytes to be written over what a file holds are in the
//     journal itself; of the bytes to be added past a file's end and of the
//     files to be replaced whole, it holds the length and a checksum.
//     Flush. No game file is touched before this flush.
//  2. What destroys nothing: the bytes added past the old ends, every new
//     file under its name, and every file replaced whole under a scratch
//     name (NAME.QIVNEW). Flush. This
//     is the moment the night becomes current: a start that finds the
//     journal and every one of these bytes as its checksums say finishes
//     the commit; one that finds any missing (or a journal cut short) cuts
//     the files back to their old ends and deletes the new files, the
//     scratch files and the journal, and the night is not saved.
//  3. What changes what the game held: ranges written over old bytes, files
//     cut, scratch files renamed over their names, files deleted. Flush. A
//     large file replaced or deleted is kept under NAME.QIVOLD meanwhile (a
//     small one's bytes are in the plan), and the plan holds the bytes each
//     written range had, so a failure here can put everything back and the
//     run still saves nothing.
//  4. QIVVARN.JNL is deleted (its handle, held since step 1, is let go
//     after the flush). Flush. The commit is through; the old copies are
//     deleted last (what is left of them is litter the next start deletes).
// A step with nothing to do is left out with its flush. Every action of
// step 3 can be carried out again with the same result, so finishing a
// journal that was already partly (or wholly) carried out is safe, and so
// is finishing it twice. Each byte a night adds is written once, into its
// file or its scratch file: the journal holds only what is written over old
// bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/io_batch.hpp"

namespace qiv {

inline constexpr const char* kJournalFile = "QIVVARN.JNL";
inline constexpr std::string_view kScratchSuffix = ".QIVNEW";
inline constexpr std::string_view kOldCopySuffix = ".QIVOLD";

// One change of the commit.
struct CommitAction {
    enum class Kind : std::uint8_t {
        Replace = 1,  // NAME gets `data` whole (through its scratch file)
        Patch = 2,    // NAME gets `ranges` written, `appended` added, and is cut to `finalSize`
        Delete = 3,   // NAME goes
    };
    // Bytes written over what the file held (journaled).
    struct Range {
        std::int64_t offset = 0;
        std::string bytes;
        std::string before;  // what the file held there (not journaled)
    };
    Kind kind = Kind::Replace;
    std::string name;
    // Replace: the new file. Its length and checksum are journaled, the
    // bytes go to the scratch file.
    std::string data;
    std::vector<Range> ranges;
    // Patch: what a cut to `finalSize` takes away (not journaled).
    std::string cut;
    // Patch: the bytes added at `oldSize`, the old end (length and checksum
    // journaled, the bytes written in place before the commit point).
    std::string appended;
    std::int64_t appendedSize = 0;
    std::uint64_t checksum = 0;  // of `data` or of `appended`
    // What a replaced or deleted file held, when it is small enough to hold
    // (not journaled): then no old copy is kept on disk.
    std::optional<std::string> old;
    std::int64_t finalSize = 0;
    // What the disk held (whether a replaced file is new is journaled), and
    // for the description of a dry run whether the file gets new content
    // whole (however it is written).
    bool existed = false;
    bool whole = false;
    std::int64_t oldSize = 0;
    std::size_t recordSize = 0;
};

struct CommitPlan {
    std::vector<CommitAction> actions;
    bool empty() const { return actions.empty(); }
};

// The system calls the commit makes, so a test can stand a model of a disk
// (one that forgets what was not flushed) in for the real one.
class CommitDisk {
public:
    virtual ~CommitDisk() = default;
    // Creates a new, empty file for writing (it must not exist).
    virtual int create(const std::string& name) = 0;
    // Opens an existing regular file for writing.
    virtual int openExisting(const std::string& name) = 0;
    virtual void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) = 0;
    virtual void truncate(int file, std::int64_t size, const std::string& name) = 0;
    virtual void close(int file, const std::string& name) = 0;
    // Lets go of a file the commit is through with, whatever the file
    // system says to it: its name is gone or its bytes are durable already.
    virtual void release(int file) = 0;
    // Cuts each file to its `cutTo` (where not -1) and closes it, as
    // truncate() and close() do; every file is closed whatever fails. The
    // real disk makes the calls side by side (platform/io_batch.hpp), or,
    // where the program closes handles late (platform/late_close.hpp), cuts
    // the files and leaves their closes to the end of the program; either
    // way it closes with them the files the run held of those the commit
    // deleted or replaced.
    virtual void endFiles(const std::vector<FileEnding>& files);
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // A second name for the file `from`.
    virtual void link(const std::string& from, const std::string& to) = 0;
    // Deletes `name`; false when there was nothing to delete.
    virtual bool remove(const std::string& name) = 0;
    // Makes everything written and every name changed so far durable.
    virtual void syncAll() = 0;
    // The whole file, or nullopt when there is none.
    virtual std::optional<std::string> read(const std::string& name) = 0;
    // Up to `size` bytes of the file from `offset` (fewer where it ends),
    // or nullopt when there is none.
    virtual std::optional<std::string> read(const std::string& name, std::int64_t offset, std::int64_t size) = 0;
    virtual bool exists(const std::string& name) = 0;
    virtual std::vector<std::string> list() = 0;
};

// The real disk: the directory behind `dirFd`. Files the run already holds
// open for writing can be handed over, so the commit need not open them again.
// `openForWriting` are such files (name and descriptor); the disk closes them.
// `closeAtEnd` are the run's handles of files the commit deletes or
// replaces, let go with the files ended in step 3 (or when the disk goes).
// Handles the commit is through with are closed late when the program
// allows it (platform/late_close.hpp): their last close may wait for the
// device, and nothing of the game depends on it.
// Every call passes the fault seam (platform/fault_injection.hpp) unless
// `seam` is false.
std::unique_ptr<CommitDisk> posixDisk(int dirFd, const std::string& dirPath,
                                      std::unordered_map<std::string, int> openForWriting = {}, bool seam = true,
                                      std::vector<int> closeAtEnd = {});

// A commit failed, and so did putting back what it had done: the journal
// stays, and the next start finishes the commit.
struct CommitLeftPending {
    int code = 0;        // the DOS number of the failure
    std::string report;  // its one-line report
};

// Carries out the protocol above for `plan` (nothing at all for an empty
// plan). On failure the directory is as it was (the failure is rethrown),
// or, when even that cannot be done, CommitLeftPending is thrown.
void executeCommit(const CommitPlan& plan, CommitDisk& disk, const std::vector<std::string>& scratchOnDisk = {});
// Writes the plan's changes straight into a copy of the game (no journal).
void applyDirectly(const CommitPlan& plan, CommitDisk& disk);

enum class Recovery { None, Finished, Undone };
// What a start does first: finishes a journal left by an interrupted commit,
// or deletes what an unfinished one left.
Recovery recoverInterruptedCommit(CommitDisk& disk);

// Whether the bytes of a journal's step 2 are on disk as its checksums say:
// then its commit is current and is finished, else undone.
bool journalIsCurrent(const CommitPlan& journal, CommitDisk& disk);

// The journal as bytes, and back (nullopt when it is not a whole journal).
std::string encodeJournal(const CommitPlan& plan);
std::optional<CommitPlan> decodeJournal(std::string_view bytes);
// The checksum the journal keeps of bytes it does not hold.
std::uint64_t contentChecksum(std::string_view bytes);

inline std::string scratchName(std::string_view name) { return std::string(name) + std::string(kScratchSuffix); }
inline std::string oldCopyName(std::string_view name) { return std::string(name) + std::string(kOldCopySuffix); }

}  // namespace qiv
