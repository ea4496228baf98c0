// A whole mailbox of any bytes, served for an NPC in a small game: letters,
// separators, counted codes, sender lines and romantic gestures in any order
// and shape. Serving must finish without an error, consume the mailbox and
// its quote buffer, keep every record in place, and leave every mailbox and
// the news in whole CR LF lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace qiv;
using qiv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch;
    GameDir& dir = scratch.dir();
    scratch.clear();
    fuzz::writeMailWorld(dir);
    sample::writeBytes(dir, mailboxName(fuzz::kServedNpc), std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<PlayerRecord> before = sample::readRoster(dir);

    fuzz::Run run(dir);
    run.state.rng.setSeed(static_cast<std::uint32_t>(size) * 2246822519u + 1u);
    run.state.roster.open(dir);
    serveNpcMail(run.state);

    require(!dir.exists(mailboxName(fuzz::kServedNpc)), "the served mailbox is gone");
    require(!dir.exists("MAIL1.XXX"), "the quote buffer is gone");
    const std::vector<PlayerRecord> after = sample::readRoster(dir);
    require(after.size() == before.size(), "the roster keeps its records");
    for (std::size_t i = 0; i < after.size(); ++i)
        require(after[i].name() == before[i].name() && after[i].realName() == before[i].realName(),
                "every record stays in its slot");
    require(after[fuzz::kServedNpc].experience() >= 2, "mail never leaves less than 2 experience");
    for (std::int32_t i = 0; i < fuzz::kMailWorldRecords; ++i)
        if (dir.exists(mailboxName(i)))
            require(fuzz::wholeLines(readWholeFile(dir, mailboxName(i))), "mail is whole lines", mailboxName(i));
    if (dir.exists(kNewsFile)) require(fuzz::wholeLines(readWholeFile(dir, kNewsFile)), "the news is whole lines");
    return 0;
}
