// A text file of the game directory read line by line or number by number,
// as it was when it was opened (lines the run appends to it meanwhile are not
// read). A line ends at CR LF or a bare LF; a CR anywhere else is a
// character of its line. A line keeps at most 255 characters, the rest is
// skipped; a Ctrl-Z ends the file. The file is read in pieces, so its size
// costs time, not memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/game_dir.hpp"

namespace qiv {

class TextReader {
public:
    static constexpr std::size_t kMaxLine = 255;

    TextReader() = default;
    TextReader(GameDir& dir, std::string name);
    ~TextReader();
    TextReader(TextReader&& other) noexcept;
    TextReader& operator=(TextReader&& other) noexcept;

    void open(GameDir& dir, std::string name);
    bool isOpen() const { return open_; }
    const std::string& name() const { return name_; }

    bool atEnd() {
        requireOpen("read");
        return peek() < 0;
    }
    // The next line as a view of the file's bytes, valid until the next read
    // or close; past the end, an empty line. Only a line that crosses from
    // one piece of the file into the next is put together in the reader.
    std::string_view nextLine() {
        requireOpen("read");
        if (peek() < 0) return {};
        const std::string_view rest = piece_.substr(at_);
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) return joinedLine();
        at_ += lf + 1;
        std::string_view line = rest.substr(0, lf);
        // CR LF ends the line; the CR is no character of it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line.substr(0, kMaxLine);
    }
    // The next line; past the end, an empty line.
    std::string readLine();
    // The same into `line`, which keeps its room from one line to the next.
    void readLine(std::string& line);
    // The next number, read as a counter is read: blanks, tabs and line ends
    // are skipped, the number ends at the next blank, tab or line end. It is
    // an optional sign and decimal digits, or "$" and hexadecimal digits, and
    // must fit 32 bits; anything else fails with 106. Past the end: 0.
    std::int32_t readNumber();
    // Skips the rest of the current line.
    void skipLine();
    void close();

private:
    void requireOpen(const char* operation) const {
        if (!open_) failNotOpen(operation);
    }
    [[noreturn]] void failNotOpen(const char* operation) const;
    void letGo();
    // The next byte, or -1 at the end of the file.
    int peek() { return at_ < piece_.size() ? static_cast<unsigned char>(piece_[at_]) : nextPiece(); }
    // The same once the piece in hand is used up: the next piece is taken.
    int nextPiece();
    // The rest of a line that runs past the end of the piece in hand.
    std::string_view joinedLine();

    bool open_ = false;
    std::string name_;
    GameDir* dir_ = nullptr;
    GameDir::Entry snapshot_;  // the file's content when it was opened
    std::int64_t next_ = 0;     // where the next piece is read from
    // The piece in hand: the file's bytes where the run already holds all of
    // them in one place (a disk file read whole, unchanged), else a copy in
    // `buffer_`.
    std::string_view piece_;
    ReadBuffer buffer_;
    std::string joined_;        // a line that crossed pieces
    std::size_t at_ = 0;        // the next byte in piece_
    bool ended_ = false;        // a Ctrl-Z was met: nothing follows
};

// Parses a number in the counter format (optional sign, decimal digits or "$"
// and hex digits, fitting 32 bits). Returns false when `text` is not such a
// number.
bool parseCounterNumber(std::string_view text, std::int32_t& value);

}  // namespace qiv
