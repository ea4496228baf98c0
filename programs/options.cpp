#include "programs/options.hpp"

#include <algorithm>

namespace qiv {

namespace {

// The edit distance of two words, a swap of two neighbours counting one.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string_view withoutDashes(std::string_view word) {
    while (word.starts_with("-")) word.remove_prefix(1);
    return word;
}

}  // namespace

std::string OptionRefusal::line() const {
    return nearest.empty() ? problem : problem + "; did you mean " + nearest + "?";
}

std::string nearestName(std::string_view typed, std::span<const std::string_view> names) {
    // Near enough: at most two slips, and fewer than half the word's letters
    // ("--jsno" is --json; "--x" is nothing).
    const std::string_view word = withoutDashes(typed);
    std::string_view best;
    std::size_t bestDistance = 3;
    for (const std::string_view name : names) {
        const std::string_view bare = withoutDashes(name);
        const std::size_t d = distance(word, bare);
        if (d < bestDistance && 2 * d < bare.size()) {
            best = name;
            bestDistance = d;
        }
    }
    return std::string(best);
}

namespace options_detail {

std::size_t valueAt(std::string_view arg, std::string_view name) {
    return arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=' ? name.size() + 1 : 0;
}

}  // namespace options_detail

}  // namespace qiv
