/*
 * Maps the whole parameter to a run mode; an unknown one quietly means Normal.
 */
#include "core/run_state.hpp"

namespace qiv {

RunMode parseRunMode(std::string_view p) {
    if (p == "*") return RunMode::RebuildAndCreate;
    if (p == "/") return RunMode::DeleteAll;
    if (p == "!") return RunMode::Cleanup;
    return RunMode::Normal;
}

}  // namespace qiv
