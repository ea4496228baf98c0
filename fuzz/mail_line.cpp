// One line of an NPC's mail, any bytes: how the intake sorts it, how it reads
// the line's argument, and, served at the end of a letter, whom it answers.
// The sorting must follow the twenty codes and the two separators, the
// argument must be the number the C library reads, and a quoted reply must go
// to exactly the real player the sender line names, or to nobody.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace qiv;
using qiv::fuzz::require;

namespace {

bool contains(std::string_view line, std::string_view code) { return line.find(code) != std::string_view::npos; }

// The counted codes that win over "`-" when a line holds both.
constexpr std::array<std::string_view, 14> kCountedBeforeSender{
    "`b", "`G", "`$", "`{", "`}", "`K", "`+", "`M", "`D", "`,", "`:", "`;", "`E", "`V",
};

bool isRealPlayer(std::int32_t i) {
    // The mail world's NPCs, King NPC and free slots.
    return i != 1 && i != 3 && i != 4 && i != 5 && i != 6;
}

// Whom the line's sender index names, when a reply is due; -1 for nobody.
std::int32_t expectedReplyTo(std::string_view line) {
    if (!contains(line, "`-")) return -1;
    for (std::string_view c : kCountedBeforeSender)
        if (contains(line, c)) return -1;
    std::string_view rest = line.substr(2);
    if (rest.substr(0, 2) == "00") rest.remove_prefix(2);
    else if (rest.substr(0, 1) == "0") rest.remove_prefix(1);
    std::int16_t i = 0;
    if (!fuzz::libraryMailArgument(rest, i)) return -1;
    if (i < 0 || i >= fuzz::kMailWorldRecords || !isRealPlayer(i)) return -1;
    return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    const bool hasCode =
        std::any_of(kMailCodes.begin(), kMailCodes.end(), [&](std::string_view c) { return contains(raw, c); });
    const MailLineKind kind = classifyMailLine(raw);
    require((kind == MailLineKind::Command) == hasCode, "a command line is one that holds a code");
    require((kind == MailLineKind::Separator) == (!hasCode && (raw == kMailSeparator || raw == kMailSeparatorAlt)),
            "a separator line is exactly a separator");

    std::int16_t ours = 0, library = 0;
    const bool parsed = parseMailArgument(raw, ours);
    require(parsed == fuzz::libraryMailArgument(raw, library) && (!parsed || ours == library),
            "the argument is the number the C library reads");

    static fuzz::ScratchDir scratch;
    GameDir& dir = scratch.dir();
    scratch.clear();
    fuzz::writeMailWorld(dir);
    const std::string line = fuzz::asReadLine(raw);
    sample::writeText(dir, mailboxName(fuzz::kServedNpc), {"Dear Nib,", "`4How are the pigs?", line});

    fuzz::Run run(dir);
    run.state.rng.setSeed(static_cast<std::uint32_t>(size) * 2654435761u);
    run.state.roster.open(dir);
    serveNpcMail(run.state);

    require(!dir.exists(mailboxName(fuzz::kServedNpc)), "the served mailbox is gone");
    require(!dir.exists("MAIL1.XXX"), "the quote buffer is gone");
    require(sample::readRoster(dir).size() == fuzz::kMailWorldRecords, "the roster keeps its records");

    const std::int32_t replyTo = expectedReplyTo(line);
    const std::string header = "  `0" + std::string(fuzz::kServedName) + "`2 sent you this...";
    for (std::int32_t i = 0; i < fuzz::kMailWorldRecords; ++i) {
        const std::string name = mailboxName(i);
        if (!dir.exists(name)) {
            require(i != replyTo, "the sender gets a reply", line);
            continue;
        }
        const std::string mail = readWholeFile(dir, name);
        require(fuzz::wholeLines(mail), "mail is whole lines", name);
        const bool replied = contains(mail, header);
        require(replied == (i == replyTo), "a reply goes to the sender the line names", line);
        if (replied) require(contains(mail, "`0>How are the pigs?\r\n"), "the reply quotes the letter");
    }
    return 0;
}
