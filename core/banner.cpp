/*
 * Draws the start-up screen, a title bar on blue between two rules in alternating blues, and
 * leaves light grey on black for the text that follows.
 */
#include "core/banner.hpp"

#include <string>

namespace qiv {

namespace {

void rule(Console& c) {
    // Seven runs of the single horizontal line (code page 437 byte 196).
    static constexpr struct {
        int length;
        int colour;
    } kRuns[] = {{6, 1}, {4, 9}, {3, 1}, {7, 9}, {28, 1}, {5, 9}, {26, 1}};
    // The lengths add up to 6 + 4 + 3 + 7 + 28 + 5 + 26 = 79 columns.
    for (const auto& run : kRuns) {
        c.setColour(run.colour);
        c.write(std::string(static_cast<std::size_t>(run.length), '\xC4'));
    }
    c.clearToEndOfLine();
    c.line();
}

}  // namespace

void printBanner(Console& c) {
    c.setColour(7);
    c.setBackground(0);
    c.clearScreen();
    rule(c);
    c.setColour(11);
    c.setBackground(1);
    c.write("            QIV VARN : The BEST NPC Generator For VARN 3.25 Or Better!");
    // Pads the 70-character title to the 79 columns of the rules.
    c.write("         ");
    c.setBackground(0);
    c.line();
    rule(c);
    c.setColour(7);
}

void useSharedTextBuffer(TextWriter& file) { file.setBufferSize(kSharedTextBufferSize); }

}  // namespace qiv
