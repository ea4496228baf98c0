// A text file of the game directory being written, with CR LF line ends,
// through the run's view of it (platform/store/game_dir.hpp). What is written is
// gathered in a buffer and laid into the view when the buffer fills, on
// flush and on close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/store/game_dir.hpp"

namespace qiv {

class TextWriter {
public:
    enum class Mode {
        Create,  // created empty (truncated when it exists)
        Append,  // existing file; writing starts at a Ctrl-Z among its last 128 bytes, if any
        AppendOrCreate,  // Append when the file exists, otherwise Create
    };
    // How much of a file's end appending looks at for a Ctrl-Z: the last
    // block, as DOS's own append does.
    static constexpr std::size_t kAppendBlock = GameDir::kEndBlock;

    TextWriter() = default;
    TextWriter(GameDir& dir, std::string name, Mode mode);
    ~TextWriter();
    TextWriter(TextWriter&& other) noexcept;
    TextWriter& operator=(TextWriter&& other) noexcept;

    void open(GameDir& dir, std::string name, Mode mode);
    bool isOpen() const { return dir_ != nullptr; }
    const std::string& name() const { return name_; }

    // Sets how many bytes are gathered before they go into the file.
    void setBufferSize(std::size_t bytes);
    // Makes room in the file for `bytes` more: a writer that knows how much
    // it will write spares the file the copies of growing step by step.
    void reserve(std::size_t bytes);

    // Written where the caller stands, so that the text the caller knows
    // at compile time (most of it) is copied without a call.
    void write(std::string_view text) {
        requireOpen("write");
        put(room(text.size()), text);
        if (used_ >= bufferSize_) writeOut();
    }
    void writeLine(std::string_view text = {}) {
        requireOpen("write");
        put(room(text.size() + 2), text);
        lineWritten();
    }
    // One line of several pieces, written one after another: the line is
    // never put together in a string of its own.
    void writeLine(std::initializer_list<std::string_view> pieces) {
        requireOpen("write");
        // Unrolled where the pieces are known, so that each literal piece is
        // copied by its size.
        std::size_t size = 2;
#pragma GCC unroll 8
        for (std::string_view piece : pieces) size += piece.size();
        char* to = room(size);
#pragma GCC unroll 8
        for (std::string_view piece : pieces) to = put(to, piece);
        lineWritten();
    }
    void flush();
    // A writer that appends goes on appending after whatever else was done
    // to its file meanwhile, as if it were opened for appending again: it
    // starts at a Ctrl-Z among the file's last 128 bytes, and a file deleted
    // meanwhile is made anew. What it had gathered goes first.
    void resumeAppending();
    void close();

private:
    void requireOpen(const char* operation) const {
        if (dir_ == nullptr) failNotOpen(operation);
    }
    [[noreturn]] void failNotOpen(const char* operation) const;
    // Room for `more` bytes after those gathered; returns where they go.
    char* room(std::size_t more) {
        if (more > room_ - used_) grow(more);
        char* at = buffer_.get() + used_;
        used_ += more;
        return at;
    }
    void grow(std::size_t more);
    // The buffer holds `size` bytes, those gathered kept.
    void makeRoom(std::size_t size);
    // Appending starts at a Ctrl-Z among the last block of `e`.
    static void dropEndMarker(GameDir& dir, GameDir::Entry& e);
    void writeOut();
    // Copies `piece` to `to` and returns the end of the copy.
    static char* put(char* to, std::string_view piece) {
        if (!piece.empty()) std::memcpy(to, piece.data(), piece.size());
        return to + piece.size();
    }
    // After a full line, whose room ends with two bytes for CR LF: the
    // buffer goes into the file when it is full.
    void lineWritten() {
        buffer_[used_ - 2] = '\r';
        buffer_[used_ - 1] = '\n';
        if (used_ >= bufferSize_) writeOut();
    }

    GameDir* dir_ = nullptr;
    std::string name_;
    mutable GameDir::EntryCache entry_;
    // The bytes gathered are the first `used_` of `buffer_`; the rest is
    // room.
    std::unique_ptr<char[]> buffer_;
    std::size_t room_ = 0;
    std::size_t used_ = 0;
    std::size_t bufferSize_ = 128;
};

}  // namespace qiv
