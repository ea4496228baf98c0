#include "core/texts.hpp"

#include <algorithm>

namespace qiv {

std::string expandEntry(std::string_view text, std::string_view name, std::string_view number) {
    std::string out;
    out.reserve(text.size() + name.size());
    std::size_t i = 0;
    // The next opening and closing brace at or after i (npos: none).
    std::size_t open = text.find('{'), close = text.find('}');
    while (i < text.size()) {
        // Everything up to the next brace stands as it is.
        if (open < i) open = text.find('{', i);
        if (close < i) close = text.find('}', i);
        const std::size_t brace = std::min({open, close, text.size()});
        out.append(text.substr(i, brace - i));
        if (brace == text.size()) break;
        const std::string_view rest = text.substr(brace);
        if (rest.starts_with("{{")) {
            out += '{';
            i = brace + 2;
        } else if (rest.starts_with("}}")) {
            out += '}';
            i = brace + 2;
        } else if (rest.starts_with("{name}")) {
            out += name;
            i = brace + 6;
        } else if (rest.starts_with("{number}")) {
            out += number;
            i = brace + 8;
        } else {
            out += text[brace];
            i = brace + 1;
        }
    }
    return out;
}

}  // namespace qiv
