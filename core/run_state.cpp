#include "core/run_state.hpp"

namespace qiv {

RunConfig RunConfig::fromBytes(const std::uint8_t (&b)[14]) {
    RunConfig c;
    bool* fields[14] = {&c.taxes,        &c.divineVisitation, &c.horseEvent,       &c.flirting,
                        &c.innComments,  &c.challenges,       &c.dirtyTricks,      &c.magicTricks,
                        &c.thieving,     &c.bankRobbery,      &c.innAttacks,       &c.forestEncounters,
                        &c.monsterReplacement, &c.useHostDayCounter};
    for (int i = 0; i < 14; ++i) *fields[i] = b[i] != 0;
    return c;
}

RunMode parseRunMode(std::string_view p) {
    if (p == "*") return RunMode::RebuildAndCreate;
    if (p == "/") return RunMode::DeleteAll;
    if (p == "!") return RunMode::Cleanup;
    return RunMode::Normal;
}

}  // namespace qiv
