// The command-line front of QIVVIEW, callable from tests.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "programs/options.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

// qivview's command line read into what it asks to see. `help` and
// `version` are set for --help and --version; a refusal leaves the problem.
struct ViewCommandLine {
    ViewRequest request;
    bool help = false, version = false;
    OptionRefusal refused;
};
ViewCommandLine parseQivviewCommandLine(std::span<const std::string> args);

// The whole program: reads the arguments and shows what they name (see
// view::show), or answers --help and --version on `out`.
int qivviewMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                bool colour, ColourHook onColour = nullptr);

// qivviewMain on standard output and standard error, through the pager
// when pagerCommand chooses one.
int runQivview(const std::vector<std::string>& args, bool terminal, bool colour, ColourHook onColour);

}  // namespace qiv::view
