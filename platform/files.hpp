// Files with DOS semantics in the game directory.
//
// Every file is addressed by its exact name inside one directory (the game
// directory, normally the current one). Every failure throws IoError with the
// DOS error number; nothing here reports failure any other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qiv {

class GameDir {
public:
    // Opens the directory; "." is the current directory.
    explicit GameDir(const std::string& path = ".");
    ~GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    // The existence test: a lookup of the exact name that succeeds for any
    // kind of entry, directories included.
    bool exists(std::string_view name) const;
    // Size in bytes of an existing file (0 when it cannot be read).
    std::int64_t sizeOf(std::string_view name) const;
    void remove(std::string_view name) const;
    // Renames `from` over `to` in one step (the old `to`, if any, is replaced).
    void rename(std::string_view from, std::string_view to) const;
    // Flushes the directory entry itself, so a rename survives a crash.
    void syncEntries() const;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // What a look at a file finds, enough to tell whether it has changed.
    struct FileState {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modified = 0, changed = 0;  // times in nanoseconds
        bool operator==(const FileState&) const = default;
    };

private:
    friend class TextWriter;
    friend class TextReader;
    friend class RecordFile;

    // A text file the run has written and closed stays open here, so the
    // next message appended to it costs one write: no open, no look for a
    // Ctrl-Z, no close. The run holds the directory lock, so nobody else
    // writes the file meanwhile; still, a handle is used again only while
    // the file keeps the length the run left it with, and it is closed when
    // the run deletes, renames or recreates the file.
    struct KeptText {
        int fd = -1;            // -1: not kept
        std::int64_t size = 0;  // where the next text goes
        std::string tail;       // the file's last bytes, as many as appending looks at
        std::uint64_t lastUse = 0;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    bool takeKept(const std::string& name, KeptText& out) const;
    void keep(const std::string& name, KeptText kept) const;
    // Closes the kept handle of `name`, if there is one, and forgets what
    // was read of it: the run is about to change the file.
    void drop(std::string_view name) const;

    // A small file the run has read, with the state it was read in: reading
    // it again while it is unchanged (a special marriage file looked up for
    // every proposal, a say file for every remark) costs a look at its
    // state, not a read.
    static constexpr std::int64_t kReadKeptLimit = 64 * 1024;
    struct ReadText {
        FileState state;
        std::string text;
    };
    // The state of `name` as the existence test just found it, if that was
    // the directory's last operation.
    bool lookedUp(std::string_view name, FileState& state) const;
    // Forgets what the last existence test saw.
    void forgetLooks() const;

    int fd_ = -1;
    std::string path_;
    std::size_t keptLimit_ = 0;
    mutable std::unordered_map<std::string, KeptText, NameHash, std::equal_to<>> kept_;
    mutable std::size_t keptCount_ = 0;
    mutable std::uint64_t uses_ = 0;
    // The kept file whose handle the last existence test looked at; the
    // open that follows such a test needs no second look.
    mutable const KeptText* checked_ = nullptr;
    mutable std::unordered_map<std::string, ReadText, NameHash, std::equal_to<>> read_;
    mutable std::string lookedUpName_;  // the last existence test that found a file
    mutable FileState lookedUpState_;
    // The storage of the last text buffer closed, for the next writer.
    mutable std::string spareBuffer_;
};

// Writing waits for the next thing anybody could see. A record written, or
// a text buffer that has filled, goes to the file just before the run's next
// operation that shows outside the program or that could fail: any other
// file operation, a write to another file, a console line, a line of the
// draw trace. Only the program's own reckoning and reads of what it already
// holds run in between, so every file, every console line and every failure
// are exactly what an immediate write would give, while the lines of one
// message, or records written one after another, go out in one write.
// At most one file has a write waiting at any time.
void writeOutWaitingWrites();

// A file of fixed-size records. The whole file is read once when it is
// opened; reads come from that copy, and every write goes into the copy and
// through to the file (see writeOutWaitingWrites for when). A trailing
// partial record is invisible.
class RecordFile {
public:
    enum class Mode {
        Read,       // existing file, read only
        ReadWrite,  // existing file, read and write
        Create,     // created empty (truncated when it exists), read and write
    };

    RecordFile() = default;
    RecordFile(const GameDir& dir, std::string name, std::size_t recordSize, Mode mode);
    ~RecordFile();
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;

    void open(const GameDir& dir, std::string name, std::size_t recordSize, Mode mode);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }

    std::int32_t recordCount() const;
    std::int32_t position() const;
    bool atEnd() const;
    // Any index may be set; reading beyond the last record fails with 100.
    void seek(std::int32_t index);
    // Reads the record at the position into `out` (recordSize bytes) and
    // advances the position.
    void read(std::span<std::uint8_t> out);
    // Writes the record at the position (appending at recordCount) and
    // advances the position.
    void write(std::span<const std::uint8_t> record);
    // Forces the written records to disk.
    void sync();
    void close();

private:
    friend void writeOutWaitingWrites();

    void requireOpen(const char* operation) const;
    void writeOutWaiting();

    int fd_ = -1;
    std::string name_;
    std::size_t recordSize_ = 0;
    std::int32_t position_ = 0;
    std::vector<std::uint8_t> data_;  // whole records only
    std::size_t waitFrom_ = 0;        // the bytes of data_ waiting to be written
    std::size_t waitTo_ = 0;
};

// A text file read as it was when it was opened. A line ends at CR LF or a
// bare LF, keeps at most 255 characters (the rest is skipped), and a Ctrl-Z
// ends the file.
class TextReader {
public:
    static constexpr std::size_t kMaxLine = 255;

    TextReader() = default;
    TextReader(const GameDir& dir, std::string name);

    void open(const GameDir& dir, std::string name);
    bool isOpen() const { return open_; }
    const std::string& name() const { return name_; }

    bool atEnd() const;
    // The next line; past the end, an empty line.
    std::string readLine();
    // The next number, read as a counter is read: blanks and line ends are
    // skipped, the number ends at the next blank or line end. It is an
    // optional sign and decimal digits, or "$" and hexadecimal digits, and
    // must fit 32 bits; anything else fails with 106. Past the end: 0.
    std::int32_t readNumber();
    // Skips the rest of the current line.
    void skipLine();
    void close();

private:
    void requireOpen(const char* operation) const;

    bool open_ = false;
    std::string name_;
    std::string text_;
    std::size_t pos_ = 0;
};

// A text file being written, with CR LF line ends. Output is buffered; the
// buffer is written out when full (see writeOutWaitingWrites for when), on
// close and, if the run stops with an error, when the writer is destroyed
// (text already written is kept).
class TextWriter {
public:
    enum class Mode {
        Create,  // created empty (truncated when it exists)
        Append,  // existing file; writing starts at a Ctrl-Z among its last 128 bytes, if any
    };
    // How much of a file's end appending looks at for a Ctrl-Z: the last
    // block, as DOS's own append does.
    static constexpr std::size_t kAppendBlock = 128;

    TextWriter() = default;
    TextWriter(const GameDir& dir, std::string name, Mode mode);
    ~TextWriter();
    TextWriter(TextWriter&& other) noexcept;
    TextWriter& operator=(TextWriter&& other) noexcept;

    void open(const GameDir& dir, std::string name, Mode mode);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }

    // Sets how many bytes are gathered before they are written out.
    void setBufferSize(std::size_t bytes);

    void write(std::string_view text);
    void writeLine(std::string_view text = {});
    void flush();
    // Flushes and forces the file to disk.
    void sync();
    void close();

private:
    friend void writeOutWaitingWrites();

    void requireOpen(const char* operation) const;
    // Writes the first `bytes` of the buffer at the end of the file.
    void writeOut(std::size_t bytes);
    void writeOutDue();

    int fd_ = -1;
    const GameDir* dir_ = nullptr;
    std::string name_;
    std::string buffer_;
    std::size_t bufferSize_ = 128;
    std::size_t due_ = 0;    // bytes at the buffer's start waiting to be written out
    std::int64_t size_ = 0;  // the file's length: where the next write goes
    std::string tail_;       // the file's last bytes, at most kAppendBlock
};

// Reads a whole file as bytes.
std::string readWholeFile(const GameDir& dir, std::string_view name);
// Reads the first `limit` bytes of a file (all of it when it is shorter), so
// a file of unknown size can be read without reading all of it.
std::string readFileStart(const GameDir& dir, std::string_view name, std::size_t limit);

// Parses a number in the counter format (optional sign, decimal digits or "$"
// and hex digits, fitting 32 bits). Returns false when `text` is not such a
// number.
bool parseCounterNumber(std::string_view text, std::int32_t& value);

}  // namespace qiv

namespace qiv {

// Directory helpers for the sample maker and tests.
void makeDirectory(const std::string& path);  // no error when it exists
std::string makeTempDirectory(const std::string& prefix);
void removeTree(const std::string& path);
std::vector<std::string> listDirectory(const GameDir& dir);  // sorted names

}  // namespace qiv
