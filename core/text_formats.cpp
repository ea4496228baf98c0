#include "core/text_formats.hpp"

#include <charconv>
#include <cstring>

#include "core/banner.hpp"
#include "core/record_bytes.hpp"

namespace qiv {

int colourOfCode(char code) {
    for (const ColourCode& c : kColourCodes)
        if (c.code == code) return c.colour;
    return -1;
}

std::string mailboxName(std::int32_t index) {
    // Put together in place: a night names a mailbox for every letter it
    // answers.
    char name[4 + 11 + 4] = "MAIL";  // the prefix, a 32-bit number, ".DAT"
    char* end = std::to_chars(name + 4, name + 4 + 11, index).ptr;
    std::memcpy(end, ".DAT", 4);
    return std::string(name, static_cast<std::size_t>(end + 4 - name));
}

std::string senderLineText(std::int32_t index) {
    // "`-" and the index, given leading zeros up to three digits.
    char digits[11];
    const auto size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
    std::string line = "`-";
    if (size < 3) line.append(3 - size, '0');
    return line.append(digits, size);
}

TextWriter openForAppend(GameDir& dir, const std::string& name) {
    return TextWriter(dir, name, TextWriter::Mode::AppendOrCreate);
}

namespace {
// What an answer gathers before it goes into the view: a whole answer, as it
// is flushed at its end anyway.
constexpr std::size_t kAnswerBuffer = 4096;
}  // namespace

TextWriter& AppendingWriters::opened(TextWriter& writer, const std::string& name) {
    writer = openForAppend(dir_, name);
    writer.setBufferSize(kAnswerBuffer);
    return writer;
}

TextWriter& AppendingWriters::mailbox(std::int32_t index) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= mailboxes_.size()) mailboxes_.resize(at + 1);
    TextWriter& writer = mailboxes_[at];
    if (!writer.isOpen()) return opened(writer, mailboxName(index));
    writer.resumeAppending();
    return writer;
}

TextWriter& AppendingWriters::news() {
    if (!news_.isOpen()) return opened(news_, kNewsFile);
    news_.resumeAppending();
    return news_;
}

void AppendingWriters::close() {
    for (TextWriter& w : mailboxes_) w.close();
    news_.close();
}

void writeMailHeader(TextWriter& mailbox, std::string_view senderName) {
    mailbox.writeLine();
    mailbox.writeLine({"  `0", senderName, "`2 sent you this..."});
    mailbox.writeLine(kMailSeparator);
}

void writeNewsSeparator(TextWriter& news) { news.writeLine(kNewsSeparator); }

void appendNewsEntry(GameDir& dir, std::initializer_list<std::string_view> lines) {
    TextWriter news = openForAppend(dir, kNewsFile);
    useSharedTextBuffer(news);
    for (std::string_view l : lines) news.writeLine(l);
    news.close();
}

MailLineKind classifyMailLine(std::string_view line) { return classifyMailLine(line, CodesInLine(line)); }


bool hasNonBlank(std::string_view line) { return line.find_first_not_of(' ') != std::string_view::npos; }

bool parseMailArgument(std::string_view text, std::int16_t& value) {
    std::size_t start = 0;  // (a loop: find_first_not_of looks for each character in turn)
    while (start < text.size() && text[start] == ' ') ++start;
    if (start == text.size()) return false;
    std::int32_t wide = 0;
    if (!parseCounterNumber(text.substr(start), wide)) return false;
    value = wrap16(wide);
    return true;
}

}  // namespace qiv
