// Files with DOS semantics in the game directory.
//
// Every file is addressed by its exact name inside one directory (the game
// directory, normally the current one). Every failure throws IoError with the
// DOS error number; nothing here reports failure any other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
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

    // What the run knows of its text files: the length up to which a file
    // (identified by device and inode) holds no Ctrl-Z, so appending to a
    // long news file scans it once per run, not once per entry.
    struct CleanExtent {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t length = 0;
    };
    std::int64_t knownCleanLength(const std::string& name, std::uint64_t device, std::uint64_t inode) const;
    void noteCleanLength(const std::string& name, std::uint64_t device, std::uint64_t inode, std::int64_t length) const;
    void forgetCleanLength(const std::string& name) const;

private:
    int fd_ = -1;
    std::string path_;
    mutable std::map<std::string, CleanExtent, std::less<>> cleanText_;
};

// A file of fixed-size records. The whole file is read once when it is
// opened; reads come from that copy and every write goes straight through to
// the file and into the copy. A trailing partial record is invisible.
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
    void requireOpen(const char* operation) const;

    int fd_ = -1;
    std::string name_;
    std::size_t recordSize_ = 0;
    std::int32_t position_ = 0;
    std::vector<std::uint8_t> data_;  // whole records only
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
// buffer is written out when full, on close and, if the run stops with an
// error, when the writer is destroyed (text already written is kept).
class TextWriter {
public:
    enum class Mode {
        Create,  // created empty (truncated when it exists)
        Append,  // existing file; writing starts at its first Ctrl-Z, if any
    };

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
    void requireOpen(const char* operation) const;

    void noteWritten();

    int fd_ = -1;
    const GameDir* dir_ = nullptr;
    std::string name_;
    std::string buffer_;
    std::size_t bufferSize_ = 128;
    bool clean_ = true;  // nothing written holds a Ctrl-Z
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
