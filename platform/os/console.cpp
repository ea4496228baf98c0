#include "platform/os/console.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <utility>



namespace qiv {

namespace {

// Code points of code page 437; 0x00..0x1F and 0x7F are the PC's glyphs.
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x0007, 0x25D8, 0x25CB, 0x000A, 0x2642, 0x2640, 0x000D,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The PC's glyphs of the three control codes that code page 437 keeps as
// controls: what a console line shows of a BEL, CR or LF in a name.
constexpr char32_t kControlGlyph[3] = {0x2022, 0x25D9, 0x266A};  // 0x07, 0x0A, 0x0D

struct Utf8Table {
    char bytes[256][4]{};
    unsigned char length[256]{};
    explicit constexpr Utf8Table(bool glyphsForControls = false) {
        for (int i = 0; i < 256; ++i) {
            char32_t c = kCp437[i];
            if (glyphsForControls && (i == 0x07 || i == 0x0A || i == 0x0D)) c = kControlGlyph[i == 0x07 ? 0 : i == 0x0A ? 1 : 2];
            if (c < 0x80) {
                bytes[i][0] = static_cast<char>(c);
                length[i] = 1;
            } else if (c < 0x800) {
                bytes[i][0] = static_cast<char>(0xC0 | (c >> 6));
                bytes[i][1] = static_cast<char>(0x80 | (c & 0x3F));
                length[i] = 2;
            } else {
                bytes[i][0] = static_cast<char>(0xE0 | (c >> 12));
                bytes[i][1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[i][2] = static_cast<char>(0x80 | (c & 0x3F));
                length[i] = 3;
            }
        }
    }
};

// Made when the program is built.
constexpr Utf8Table kUtf8;
// A console line's: text from outside (a player's name, a line of mail)
// cannot move the cursor, ring the bell or end the line there.
constexpr Utf8Table kConsoleUtf8(true);

constexpr const Utf8Table& utf8Table() { return kUtf8; }

// Set once a console has written a colour to the terminal, for the signal
// handler.
volatile std::sig_atomic_t gColoursShown = 0;
// The text last handed to standard output ended without a line end.
volatile std::sig_atomic_t gLineOpen = 0;

constexpr char kResetColours[] = "\x1b[0m";

extern "C" void resetColoursAndDie(int signal) {
    if (gColoursShown) {
        const ssize_t written = ::write(STDOUT_FILENO, kResetColours, sizeof kResetColours - 1);
        static_cast<void>(written);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// PC colour number to ANSI foreground code.
constexpr int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kAnsiBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};

}  // namespace

std::string_view cp437ToUtf8(unsigned char byte) {
    const Utf8Table& t = utf8Table();
    return {t.bytes[byte], t.length[byte]};
}

std::string cp437ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) out.append(cp437ToUtf8(static_cast<unsigned char>(c)));
    return out;
}

Console::Console(std::ostream& out, Mode mode, bool colour) : out_(out), mode_(mode), colour_(colour) {}

Console::Console(Console&& other) noexcept
    : out_(other.out_),
      mode_(other.mode_),
      colour_(other.colour_),
      foreground_(other.foreground_),
      background_(other.background_),
      coloured_(other.coloured_),
      gathers_(std::exchange(other.gathers_, false)),
      fd_(std::exchange(other.fd_, -1)),
      fdFailed_(other.fdFailed_),
      scratch_(std::move(other.scratch_)),
      size_(std::exchange(other.size_, 0)),
      used_(std::exchange(other.used_, 0)) {}

Console::~Console() {
    if (gathers_) emitGathered();
}

Console Console::forStandardOutput() {
    bool terminal = ::isatty(STDOUT_FILENO) == 1;
    if (!terminal) {
        // What else the program prints (qivview's pages) goes to a log in
        // large pieces too, not in one write per 4 KB.
        static char buffer[128 * 1024];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    }
    const char* noColour = std::getenv("NO_COLOR");
    bool colour = noColour == nullptr || *noColour == '\0';
    Console console(std::cout, terminal ? Mode::Terminal : Mode::Plain, colour);
    console.gathers_ = !terminal;
    if (console.gathers_) {
        console.grow(kGathered + 1024);
        console.fd_ = STDOUT_FILENO;
    }
    return console;
}

void Console::emitGathered() {
    if (used_ == 0) return;
    if (fd_ < 0) {
        out_.write(scratch_.get(), static_cast<std::streamsize>(used_));
    } else if (!fdFailed_) {
        // Whatever the stream holds goes first (nothing, in a night).
        out_.flush();
        for (std::size_t done = 0; done < used_ && !fdFailed_;) {
            const ssize_t n = ::write(fd_, scratch_.get() + done, used_ - done);
            if (n > 0) done += static_cast<std::size_t>(n);
            else if (n == 0 || errno != EINTR) fdFailed_ = true;
        }
    }
    gLineOpen = scratch_[used_ - 1] != '\n';
    used_ = 0;
}

void Console::grow(std::size_t most) {
    size_ = std::max(used_ + most, 2 * size_);
    auto larger = std::make_unique_for_overwrite<char[]>(size_);
    if (used_ > 0) std::memcpy(larger.get(), scratch_.get(), used_);
    scratch_ = std::move(larger);
}

void Console::putRaw(std::string_view bytes) {
    // An escape sequence neither opens nor ends a line of text.
    const std::sig_atomic_t lineOpen = gLineOpen;
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
    emit();
    if (used_ == 0) gLineOpen = lineOpen;
}

void Console::sgr() {
    if (mode_ != Mode::Terminal || !colour_) return;
    int fg = foreground_ & 15;
    bool blink = foreground_ > 15;
    coloured_ = true;
    gColoursShown = 1;
    // ESC [ 0 ; fg ; bg [; 5] m, each colour two digits.
    char sequence[] = "\x1b[0;00;00;5m";
    std::to_chars(sequence + 4, sequence + 6, kAnsiForeground[fg]);
    std::to_chars(sequence + 7, sequence + 9, kAnsiBackground[background_ & 7]);
    if (blink) {
        putRaw({sequence, sizeof sequence - 1});
    } else {
        sequence[9] = 'm';
        putRaw({sequence, 10});
    }
}

void Console::setColour(int foreground) {
    foreground_ = foreground & 31;
    sgr();
}

void Console::setBackground(int background) {
    background_ = background & 7;
    sgr();
}

void Console::clearScreen() {
    if (mode_ != Mode::Terminal) return;
    putRaw("\x1b[2J\x1b[H");
}

void Console::clearToEndOfLine() {
    if (mode_ != Mode::Terminal) return;
    putRaw("\x1b[K");
}

void Console::restartLine() {
    if (mode_ != Mode::Terminal) return;
    putRaw("\r\x1b[K");
}

namespace {

bool isPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// How many bytes at the start of `text` are printable ASCII, which code page
// 437 and UTF-8 write alike. Eight bytes are looked at a time: a byte below
// 0x20 borrows into its top bit when 0x20 is taken from it, one of 0x7F or
// more has its top bit set itself or once 1 is added.
std::size_t printableAsciiPrefix(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
    const auto printable = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + at, sizeof w);
        return ((((w - 0x20 * kOnes) & ~w) | (w + kOnes) | w) & kTops) == 0;
    };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        if (!printable(i)) break;
    // The last bytes of a text of eight or more, as the eight that end it.
    if (i < text.size() && i + 8 > text.size() && text.size() >= 8 && printable(text.size() - 8)) return text.size();
    while (i < text.size() && isPrintableAscii(text[i])) ++i;
    return i;
}

}  // namespace

// Plain printable ASCII is copied as it stands.
char* Console::put(char* to, std::string_view text) {
    const Utf8Table& t = kConsoleUtf8;
    while (!text.empty()) {
        const std::size_t plain = printableAsciiPrefix(text);
        std::memcpy(to, text.data(), plain);
        to += plain;
        if (plain == text.size()) break;
        const auto b = static_cast<unsigned char>(text[plain]);
        std::memcpy(to, t.bytes[b], 4);
        to += t.length[b];
        text.remove_prefix(plain + 1);
    }
    return to;
}

void Console::write(std::string_view text) {
    // Translated whole, so the stream takes one piece per text, not per byte.
    char* const from = room(3 * text.size() + 1);
    used_ += static_cast<std::size_t>(put(from, text) - from);
    emit();
}

void Console::bell() { putRaw("\a"); }

void Console::line(std::string_view text) { line({text}); }

void Console::line(std::initializer_list<std::string_view> pieces) {
    std::size_t most = 2;  // a table entry is copied whole: one byte of slack
    for (std::string_view piece : pieces) most += 3 * piece.size();
    char* const from = room(most);
    char* to = from;
    for (std::string_view piece : pieces) to = put(to, piece);
    *to++ = '\n';
    used_ += static_cast<std::size_t>(to - from);
    emit();
}

Console::Translated Console::translate(std::initializer_list<std::string_view> pieces) {
    std::size_t most = 2;
    for (std::string_view piece : pieces) most += 3 * piece.size();
    Translated t;
    t.bytes_.resize(most);
    char* to = t.bytes_.data();
    for (std::string_view piece : pieces) to = put(to, piece);
    *to++ = '\n';
    t.bytes_.resize(static_cast<std::size_t>(to - t.bytes_.data()));
    return t;
}


void Console::progress(std::string_view text) {
    if (mode_ == Mode::Terminal) {
        write(text);
        out_.flush();
    }
}

void Console::pause(int milliseconds) {
    if (mode_ != Mode::Terminal) return;
    out_.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Console::flush() {
    emitGathered();
    out_.flush();
}

void Console::resetColours() {
    if (!coloured_) return;
    out_ << kResetColours;
    out_.flush();
}

bool Console::lineLeftOpen() { return gLineOpen != 0; }

void Console::resetColoursOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, resetColoursAndDie);
}

namespace {

class EscapingBuffer final : public std::streambuf {
public:
    explicit EscapingBuffer(std::streambuf* to) : to_(to) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const auto byte = static_cast<unsigned char>(traits_type::to_char_type(c));
        if ((byte >= 0x20 && byte != 0x7f) || byte == '\n' || byte == '\t')
            return traits_type::eq_int_type(to_->sputc(static_cast<char>(byte)), traits_type::eof()) ? traits_type::eof() : c;
        char shown[5];
        if (byte == '\r') std::memcpy(shown, "\\r", 3);
        else std::snprintf(shown, sizeof shown, "\\x%02x", byte);
        const std::streamsize size = byte == '\r' ? 2 : 4;
        return to_->sputn(shown, size) == size ? c : traits_type::eof();
    }
    int sync() override { return to_->pubsync(); }

private:
    std::streambuf* to_;
};

}  // namespace

void escapeControlsOnStandardError() {
    // Never destroyed: std::cerr is flushed through it after every static
    // object of the program has gone.
    static EscapingBuffer* const escaping = new EscapingBuffer(std::cerr.rdbuf());
    if (std::cerr.rdbuf() != escaping) std::cerr.rdbuf(escaping);
}

}  // namespace qiv
