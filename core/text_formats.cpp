#include "core/text_formats.hpp"

namespace qiv {

int colourOfCode(char code) {
    for (const ColourCode& c : kColourCodes)
        if (c.code == code) return c.colour;
    return -1;
}

std::string mailboxName(std::int32_t index) { return "MAIL" + std::to_string(index) + ".DAT"; }

std::string senderLineText(std::int32_t index) {
    std::string s = std::to_string(index);
    if (s.size() == 2) s = "0" + s;
    else if (s.size() == 1) s = "00" + s;
    return "`-" + s;
}

TextWriter openForAppend(const GameDir& dir, const std::string& name) {
    return TextWriter(dir, name, dir.exists(name) ? TextWriter::Mode::Append : TextWriter::Mode::Create);
}

void writeMailHeader(TextWriter& mailbox, std::string_view senderName) {
    mailbox.writeLine();
    std::string header = "  `0";
    header += senderName;
    header += "`2 sent you this...";
    mailbox.writeLine(header);
    mailbox.writeLine(kMailSeparator);
}

void writeNewsSeparator(TextWriter& news) { news.writeLine(kNewsSeparator); }

}  // namespace qiv
