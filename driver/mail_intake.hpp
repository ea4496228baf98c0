// How the mail intake sorts the lines of an NPC's mailbox.
#pragma once

#include <string_view>

namespace qiv {

enum class MailLineKind {
    Plain,      // letter text, kept in the quote buffer
    Separator,  // one of the two mail separators, exactly
    Command,    // holds one of the twenty mail codes anywhere
};

MailLineKind classifyMailLine(std::string_view line);

}  // namespace qiv
