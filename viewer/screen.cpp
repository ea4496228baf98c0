#include <sstream>

#include "core/text_formats.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

namespace {

constexpr int kMarkerColour = 8;  // dark grey
constexpr int kNoteColour = 14;   // yellow

// The PC's glyphs for the two control bytes a terminal would act on.
constexpr std::string_view kBellGlyph = "\u2022";
constexpr std::string_view kReturnGlyph = "\u266A";
constexpr std::string_view kLineGlyph = "\u25D9";

// Codes whose meaning is VARN's own: the viewer shows them as they stand.
bool isGameCode(char c) { return c == '.' || c == 'c' || c == '(' || c == '`'; }

}  // namespace

Screen::Screen(std::ostream& out, Console::Mode mode, bool colour)
    : out_(out), console_(out, mode, colour), colourOn_(colour) {}

Screen::Screen(std::ostream& out, Html) : out_(out), console_(out, Console::Mode::Plain, false), html_(true) {}

Screen::~Screen() = default;

void Screen::resetTerminal() {
    console_.flush();
    if (writesColour()) out_ << "\x1b[0m";
}

void Screen::flush() {
    if (html_ && span_ >= 0) {
        out_ << "</span>";
        span_ = -1;
    }
    console_.flush();
}

std::string htmlEscape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Printable ASCII is itself in code page 437 and in UTF-8: a run of
        // it goes in whole.
        std::size_t run = i;
        while (run < bytes.size() && bytes[run] >= 0x20 && bytes[run] < 0x7F && bytes[run] != '&' && bytes[run] != '<' &&
               bytes[run] != '>' && bytes[run] != '"' && bytes[run] != '\'')
            ++run;
        if (run > i) {
            out.append(bytes.substr(i, run - i));
            i = run - 1;
            continue;
        }
        const char c = bytes[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\a': out += kBellGlyph; break;
        case '\r': out += kReturnGlyph; break;
        case '\n': out += ' '; break;  // never inside a line; no line break from a stored text
        default: out += cp437ToUtf8(static_cast<unsigned char>(c));
        }
    }
    return out;
}

// Light grey without blinking is the page's own colour: no span for it.
void Screen::htmlText(std::string_view bytes, int colour) {
    if (bytes.empty()) return;
    const int wanted = colour == 7 ? -1 : colour;
    if (wanted != span_) {
        if (span_ >= 0) out_ << "</span>";
        if (wanted >= 0) out_ << "<span class=\"c" << (wanted & 15) << (wanted > 15 ? " b" : "") << "\">";
        span_ = wanted;
    }
    out_ << htmlEscape(bytes);
}

void Screen::colour(int colour) {
    colour_ = colour;
    if (html_) return;  // the next text opens its span
    console_.setColour(colour);
}

void Screen::text(std::string_view bytes) {
    if (html_) {
        htmlText(bytes, colour_);
        return;
    }
    terminalText(bytes);
}

void Screen::terminalText(std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\a' && bytes[i] != '\r' && bytes[i] != '\n') continue;
        console_.write(bytes.substr(start, i - start));
        // The Console translates every other byte; these it passes on as
        // control characters, so their glyphs go straight to the stream.
        console_.flush();
        out_ << (bytes[i] == '\a' ? kBellGlyph : bytes[i] == '\r' ? kReturnGlyph : kLineGlyph);
        start = i + 1;
    }
    console_.write(bytes.substr(start));
}

void Screen::marker(std::string_view words) {
    if (html_) {
        htmlText(words, kMarkerColour);
        return;
    }
    const int before = colour_;
    console_.setColour(kMarkerColour);
    terminalText(words);
    console_.setColour(before);
}

void Screen::endLine() {
    if (html_) {
        flush();
        out_ << '\n';
        return;
    }
    console_.line();
}

void showNotes(Screen& screen, const Notes& notes) {
    for (const std::string& n : notes) {
        screen.colour(kNoteColour);
        screen.text("note: " + n);
        screen.endLine();
    }
}

std::string withoutColourCodes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`' && i + 1 < text.size() && (colourOfCode(text[i + 1]) >= 0 || text[i + 1] == ')')) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::size_t showInline(Screen& screen, std::string_view line) {
    std::size_t columns = 0;
    std::size_t start = 0;  // first byte not yet shown
    auto showUpTo = [&](std::size_t end) {
        screen.text(line.substr(start, end - start));
        columns += end - start;
    };
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] != '`') continue;
        const char c = line[i + 1];
        if (const int colour = colourOfCode(c); colour >= 0) {
            showUpTo(i);
            screen.colour(colour);
        } else if (c == ')') {
            showUpTo(i);
            screen.colour((screen.currentColour() & 15) + 16);
        } else if (isGameCode(c)) {
            showUpTo(i);
            if (screen.marks != Marks::Public) {
                screen.marker(line.substr(i, 2));
                columns += 2;
            }
        } else if (screen.marks == Marks::Public) {
            showUpTo(i);  // a lone backtick: the text after it stays
            start = i + 1;
            continue;
        } else {
            continue;  // ordinary text, backtick included
        }
        ++i;
        start = i + 1;
    }
    if (screen.marks == Marks::Public && line.ends_with('`') && start < line.size()) {
        showUpTo(line.size() - 1);  // a backtick at the end stands alone
        return columns;
    }
    showUpTo(line.size());
    return columns;
}

std::string htmlInline(std::string_view stored) {
    std::ostringstream out;
    Screen screen(out, Screen::Html{});
    showInline(screen, stored);
    screen.flush();
    return out.str();
}

}  // namespace qiv::view
