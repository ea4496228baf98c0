#include "core/texts.hpp"

namespace qiv {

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
