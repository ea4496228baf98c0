// The game directory as a run sees it: the files on disk with every change
// the run has made laid over them.
//
// A staged directory (the nightly run, QIVCOL) sends nothing to the disk
// before commit(): creating, writing, appending, cutting, renaming and
// deleting change only the view, every read sees the view, and commit()
// makes all of it current at once (platform/store/commit.hpp). A run that fails
// simply never commits. A write-through directory (the sample maker, the
// tests' fixtures) makes each change current as soon as it is made.
//
// Files are addressed by their exact names; a symbolic link leading out of
// the directory, or anything but a regular file, is refused as access denied
// where a file is opened (platform/os/open_beneath.hpp). The run holds the
// directory lock, so what was read of the disk once stays true for the run:
// nothing is looked at twice.
//
// Every read may change the directory object: the first look lists the
// names, the first read of a file opens it and keeps its bytes. So readers
// and writers alike take the directory by plain reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/commit.hpp"
#include "platform/os/descriptor.hpp"

namespace qiv {

class GameDir {
public:
    enum class Writes { Through, Staged };

    // Opens the directory; "." is the current directory.
    explicit GameDir(const std::string& path = ".", Writes writes = Writes::Through);
    GameDir(GameDir&) = delete;
    GameDir& operator=(GameDir&) = delete;
    ~GameDir();

    // The existence test: any kind of entry counts, directories included;
    // only "no such file" means absent, any other failure throws.
    bool exists(std::string_view name);
    // Size in bytes of a file as the run sees it (0 when absent).
    std::int64_t sizeOf(std::string_view name);
    void remove(std::string_view name);
    // Renames `from` over `to` in one step (the old `to`, if any, is replaced).
    void rename(std::string_view from, std::string_view to);
    // `to` gets the first `size` bytes of `from`, which the commit streams
    // from the disk rather than holds (a backup of a large file).
    void copy(std::string_view from, std::string_view to, std::int64_t size, std::size_t recordSize);

    bool isStaged() const { return writes_ == Writes::Staged; }
    // The view is never to be committed (a dry run): the disk need not take
    // writes, so a game on a read-only disk or in a directory the user may
    // not write is looked at all the same.
    void neverCommit() { neverCommits_ = true; }
    // What the commit would do now.
    CommitPlan plan();
    // Makes every staged change current, durably and at once; the view is
    // then the disk again.
    void commit();
    // Settles what an interrupted run left (see platform/store/commit.hpp); to be
    // called before anything is read. Throws JournalRefused or ChangedSince,
    // touching nothing.
    Recovery recover(Pending how = Pending::Undo, std::vector<std::string>* keptCopies = nullptr);
    // The files a pending journal's commit finds changed since (nullopt:
    // none pending). Throws JournalRefused.
    std::optional<std::vector<std::string>> pendingCommit();
    // Lays what the next start does about a pending journal over the view,
    // so a dry run sees the game as that start will leave it. False when
    // there is no pending journal.
    bool viewPendingCommit();

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

private:
    // A file up to this size is read whole at its first read and kept;
    // of a larger one (the news) each read takes what it needs.
    static constexpr std::int64_t kWholeFile = 1024 * 1024;
    // How much of a file's end appending looks at for a Ctrl-Z: the last
    // block, as DOS's own append does.
    static constexpr std::size_t kEndBlock = 128;

    friend class RecordFile;
    friend class TextReader;
    friend class TextWriter;
    friend std::string readFileStart(GameDir& dir, std::string_view name, std::size_t limit);

    // A file on disk the run has opened. Its bytes do not change while the
    // run holds the lock, so what was read of it is kept.
    struct DiskFile : std::enable_shared_from_this<DiskFile> {
        std::string name;
        Descriptor fd;
        bool writable = false;  // an open for writing succeeded: the run may write it
        bool fdWrites = false;  // `fd` was opened for writing (not opened again to read)
        std::int64_t size = 0;
        std::uint64_t links = 1;  // the names the file had when it was opened
        FileIdentity seen;        // the file at its first open
        bool whole = false;  // `window` holds the whole file
        ReadBuffer window;
    };
    // One name in the view. Its content is the first `baseLen` bytes of the
    // disk file `base` with `patches` laid over them, followed by `tail`.
    struct Entry {
        bool onDisk = false;  // the disk has an entry of this name
        bool diskIsFile = true;
        bool diskSurelyFile = false;  // the directory said so: no look needed after the open
        std::int64_t diskSize = -1;  // -1: not yet known
        std::shared_ptr<DiskFile> disk;  // the disk file of this name, once opened
        bool present = false;
        bool changed = false;
        std::shared_ptr<DiskFile> base;
        std::int64_t baseLen = 0;
        std::map<std::int64_t, std::string> patches;
        std::string tail;
        std::size_t recordSize = 0;
        // The last kEndBlock bytes hold no Ctrl-Z: appending need not look again.
        bool endHasNoCtrlZ = false;
        int users = 0;  // open readers and writers
        std::int64_t size() const { return baseLen + static_cast<std::int64_t>(tail.size()); }
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    Entry& entry(std::string_view name);
    // The entry of `name` through a reader's or writer's own pointer to it,
    // looked up again only after the view was forgotten (a commit).
    struct EntryCache {
        Entry* entry = nullptr;
        std::uint64_t generation = 0;
    };
    Entry& entry(std::string_view name, EntryCache& cache) {
        if (cache.entry == nullptr || cache.generation != generation_) cache = {&entry(name), generation_};
        return *cache.entry;
    }
    // The entry of `name` if the view has one (none is made), through the
    // cache while it holds.
    Entry* knownEntry(std::string_view name, const EntryCache& cache) {
        if (cache.entry != nullptr && cache.generation == generation_) return cache.entry;
        const auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }
    // Opens the disk file of `e` (for writing too when asked); refuses
    // anything but a regular file.
    DiskFile& openOnDisk(Entry& e, std::string_view name, bool forWriting, const char* operation);
    // The view's content of `e` from `offset`: `size` bytes or up to its end.
    std::size_t read(const Entry& e, std::int64_t offset, std::size_t size, char* out);
    std::string readAll(const Entry& e);
    // Bytes of a disk file, from the whole of it where it is kept.
    void readDisk(DiskFile& d, std::int64_t at, std::size_t want, char* out);
    // The whole of a disk file of at most kWholeFile bytes, read at the
    // first need and kept while the run holds the lock; empty for a larger one.
    std::string_view wholeDiskFile(DiskFile& d);
    void reopen(DiskFile& d);
    void write(Entry& e, std::int64_t offset, std::string_view bytes);
    void cut(Entry& e, std::int64_t size);
    // The content of `e` becomes empty (a file created or truncated).
    void clear(Entry& e);
    // Checks that `from` may be laid over `to`, and opens its disk file:
    // the entry of `from`.
    Entry& layOver(std::string_view from, std::string_view to, const char* operation);
    // Checks once per run that new files can be made in the directory.
    void requireWritableDirectory(std::string_view name, const char* operation);
    // In a write-through directory: makes the changes of `name` current.
    // A staged view has nothing to do (and is asked thousands of times).
    void settle(std::string_view name) {
        if (writes_ == Writes::Through) settleThrough(name);
    }
    void release(std::string_view name) {
        if (writes_ == Writes::Through) releaseThrough(name);
    }
    void settleThrough(std::string_view name);
    void releaseThrough(std::string_view name);
    // `take`: the bytes of the view move into the plan (the commit, after
    // which the view is forgotten); otherwise they are copied.
    CommitPlan plan(bool take);
    // `inPlaceLeft`: how many more old bytes of files written anew in place
    // the journal may keep.
    void plan(const std::string& name, Entry& e, CommitPlan& out, bool take, std::int64_t& inPlaceLeft);
    // A file written anew of at most so many bytes, old and new, is written
    // over in place, up to so many old bytes in all.
    static constexpr std::int64_t kMostRewrittenInPlace = std::int64_t{64} << 10;
    static constexpr std::int64_t kMostInPlaceBytes = std::int64_t{32} << 20;
    void forgetView();
    class ViewDisk;
    // A staged view lists the directory once, at its first look.
    void listOnce();

    Descriptor fd_;
    std::string path_;
    Writes writes_;
    std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries_;
    std::uint64_t generation_ = 1;  // counts the views forgotten
    bool listed_ = false;  // the names on disk are known (a staged view lists them once)
    struct Listed {
        bool mayBeFile, isFile;
    };
    std::unordered_map<std::string, Listed, NameHash, std::equal_to<>> listing_;
    // The disk files holding a descriptor, oldest first. Only so many stay
    // open (a roster may name thousands of mailboxes): half of what the
    // process may hold, 16 to 256. One closed is opened again by its name
    // when more of it is read, which the lock keeps the same file; one still
    // open is written through by the commit.
    std::size_t mostFilesOpen_ = 16;
    std::deque<std::weak_ptr<DiskFile>> openFiles_;
    void holdFewFiles(DiskFile& opened);
    bool neverCommits_ = false;
    int writable_ = -1;    // the directory takes new files: -1 not yet known
    int writableErrno_ = 0;
};

}  // namespace qiv
