// The text console. Two modes, chosen once at start:
// - terminal: colours as ANSI SGR sequences, clear screen, clear to end of
//   line, return to column 1, pauses (NO_COLOR suppresses colour only);
// - plain (output is not a terminal): text and line ends only; no escape
//   sequence, no pause, and no progress text that a terminal would overwrite.
// Every byte printed is translated from code page 437 to UTF-8.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace qiv {

// UTF-8 for one code page 437 byte, as the PC screen shows it. BEL, CR and
// LF stay control characters; the other control codes show their glyphs.
std::string_view cp437ToUtf8(unsigned char byte);
std::string cp437ToUtf8(std::string_view text);

class Console {
public:
    enum class Mode { Terminal, Plain };

    Console(std::ostream& out, Mode mode, bool colour = true);
    // Terminal mode when stdout is a terminal; NO_COLOR honoured. In plain
    // mode the text is gathered and written to standard output in pieces
    // of 120 KB (and at flush()), not line by line, and not copied once
    // more into the C library's buffer: a log takes it in large pieces
    // anyway.
    static Console forStandardOutput();
    Console(Console&& other) noexcept;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    // Hands the stream what is still gathered.
    ~Console();

    Mode mode() const { return mode_; }

    // Foreground 0..15 (above 15: that colour mod 16, blinking); background 0..7.
    void setColour(int foreground);
    void setBackground(int background);
    void clearScreen();
    void clearToEndOfLine();
    // Back to column 1 of the current row and clear it: used before a line
    // that replaces a progress text.
    void restartLine();
    // Text is code page 437: every byte shows its glyph, BEL, CR and LF
    // too; the console ends a line itself.
    void write(std::string_view text);
    void line(std::string_view text = {});
    // The terminal's bell (BEL), which no text rings.
    void bell();
    // One line of several pieces, translated one after another.
    void line(std::initializer_list<std::string_view> pieces);
    // A line translated once, for a line written many times over (an NPC's
    // progress line at each of its mail commands).
    class Translated {
        friend class Console;
        std::string bytes_;  // the UTF-8 and the line end
    };
    static Translated translate(std::initializer_list<std::string_view> pieces);
    void line(const Translated& translated) {
        const std::string& bytes = translated.bytes_;
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        used_ += bytes.size();
        emit();
    }
    // A progress text that the next line overwrites; not written in plain mode.
    void progress(std::string_view text);
    void pause(int milliseconds);
    void flush();

    // Hands the terminal back with its own colours (ESC[0m) when this
    // console has set any; the programs end every way out with it.
    void resetColours();
    // From now on a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
    // writes ESC[0m first when colours have been set, then ends the process
    // as the signal would have.
    static void resetColoursOnSignals();
    // Whether the text last handed to standard output ended without a line
    // end (a progress text): safe in a signal handler.
    static bool lineLeftOpen();

private:
    void sgr();
    // Room for `most` more bytes in the buffer; returns where they go.
    char* room(std::size_t most) {
        if (used_ + most > size_) grow(most);
        return scratch_.get() + used_;
    }
    void grow(std::size_t most);
    // Appends the UTF-8 of `text` at `to` (room for three bytes a character)
    // and returns the end.
    static char* put(char* to, std::string_view text);
    // Appends bytes that need no translation (escape sequences).
    void putRaw(std::string_view bytes);
    // Hands the translated text to the stream, at once or, when gathering,
    // once enough of it is there.
    void emit() {
        if (!gathers_ || used_ >= kGathered) emitGathered();
    }
    // How much text a gathering console holds before it is written: its
    // room stays below the 128 KB from which the allocator maps memory of
    // its own.
    static constexpr std::size_t kGathered = 120 * 1024;
    void emitGathered();

    std::ostream& out_;
    Mode mode_;
    bool colour_;
    int foreground_ = 7;
    int background_ = 0;
    bool coloured_ = false;  // an SGR sequence has been written
    bool gathers_ = false;  // lines are gathered before the stream takes them
    // Where gathered text goes instead of the stream: standard output's
    // descriptor (-1: the stream takes it). A failed write ends the
    // console's output, as a stream that failed writes no more.
    int fd_ = -1;
    bool fdFailed_ = false;
    // The console's one buffer: every line is translated into it once, and
    // the stream takes it from there (a terminal at each line, a log in
    // pieces of a few kilobytes).
    std::unique_ptr<char[]> scratch_;  // room not yet used is left as it was allocated
    std::size_t size_ = 0;
    std::size_t used_ = 0;  // the bytes of scratch_ gathered; the rest is room
};

// From here on std::cerr writes a control byte (other than a line end or a
// tab) as "\x1b", "\r" and the like: a report that carries outside input
// (an argument, a player's name, a file name) sends nothing to a terminal
// that it would act on.
void escapeControlsOnStandardError();

}  // namespace qiv
