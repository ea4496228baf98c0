#include "core/texts.hpp"

#include "core/text_pools.hpp"

namespace qiv {

namespace {

template <std::size_t N>
Pool toPool(const std::array<std::string_view, N>& entries) {
    return Pool(entries.begin(), entries.end());
}

}  // namespace

Texts Texts::builtIn() {
    Texts t;
    t.femaleFirstNames = toPool(pools::femaleFirstNames);
    t.maleFirstNames = toPool(pools::maleFirstNames);
    t.femaleMiddlePieces = toPool(pools::femaleMiddlePieces);
    t.maleMiddlePieces = toPool(pools::maleMiddlePieces);
    t.surnames = toPool(pools::surnames);
    t.lovePhrases = toPool(pools::lovePhrases);
    t.coldPhrases = toPool(pools::coldPhrases);
    t.stopPressHeadlines = toPool(pools::stopPressHeadlines);
    t.barRemarks = toPool(pools::barRemarks);
    t.pickUpBed = toPool(pools::pickUpBed);
    t.pickUpDinner = toPool(pools::pickUpDinner);
    t.pickUpKiss = toPool(pools::pickUpKiss);
    t.pickUpFlirt = toPool(pools::pickUpFlirt);
    t.pickUpProposal = toPool(pools::pickUpProposal);
    t.challengeLines = toPool(pools::challengeLines);
    t.levelMasters = toPool(pools::levelMasters);
    t.titleCredit = "- NPCs that live in your VARN while you sleep";
    t.closingCredit1 = "Thank you for letting the NPC's of QIV VARN loose in your realm!";
    t.closingCredit2 = "QIV VARN for Linux - written and kept by the QIV VARN team.";
    t.extraName = "Quentin Ivarson";
    return t;
}

std::string expandEntry(std::string_view text, std::string_view name, std::string_view number) {
    std::string out;
    out.reserve(text.size() + name.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with("{{")) {
            out += '{';
            ++i;
        } else if (rest.starts_with("}}")) {
            out += '}';
            ++i;
        } else if (rest.starts_with("{name}")) {
            out += name;
            i += 5;
        } else if (rest.starts_with("{number}")) {
            out += number;
            i += 7;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace qiv
