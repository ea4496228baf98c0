// The pager that long output goes through on a terminal, as git and man
// use one.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

// Whether `program` is an executable file in a directory of PATH.
bool onPath(const std::string& program);

// Writes `text` through the pager `command`, run by /bin/sh -c as git and
// man run $PAGER, with LESS=FRX in its environment unless LESS is set (quit
// when the text fits on one screen, colours shown, the screen not cleared),
// and waits until the pager has ended. While it runs, Ctrl-C and Ctrl-\ are
// the pager's: the program waits on. False when no pager could be started;
// nothing was written then.
bool pageThrough(const std::string& command, std::string_view text);

}  // namespace qiv
