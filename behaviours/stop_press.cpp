// The stop-press headline: once a run, one joke headline under a banner in
// the daily news, some naming a player drawn from the roster.
#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"

namespace qiv {

namespace {
constexpr int kChildrenHeadline = 78;  // the headline with a drawn number
}

void writeStopPress(RunState& s) {
    const std::int32_t r = s.rng.random(s.roster.recordCount(), "stop press: featured record");
    s.roster.seek(r);
    s.roster.readNext(s.target);
    const std::string featured = s.target.name();

    TextWriter news = openForAppend(s.dir, kNewsFile);
    ++s.counted.newsEntries;
    news.writeLine("`#  STOP PRESS!");
    news.write("`2  ");
    const Pool& headlines = s.texts.stopPressHeadlines;
    const int k = s.rng.random(static_cast<std::int32_t>(headlines.size()), "stop press: headline") + 1;
    std::string number;
    // The number is drawn whenever this headline is chosen, whatever its text.
    if (k == kChildrenHeadline) number = std::to_string(s.rng.random(10, "stop press: missing children") + 1);
    news.writeLine(expandEntry(entry(headlines, k), featured, number));
    writeNewsSeparator(news);
    news.close();
}

}  // namespace qiv
