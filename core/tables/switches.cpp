/*
 * Decodes switch bytes and looks switches up by key, both through kSwitches.
 */
#include "core/tables/switches.hpp"

namespace qiv {

RunConfig RunConfig::fromBytes(std::span<const std::uint8_t> bytes) {
    RunConfig c;
    for (const SwitchRow& row : kSwitches) {
        const std::size_t at = static_cast<std::size_t>(row.position - 1);
        // Given 13 bytes, position 14 (index 13) keeps its default, true.
        if (at < bytes.size()) c.*row.member = bytes[at] != 0;
    }
    return c;
}

std::optional<SwitchRow> findSwitch(std::string_view key) {
    // Keys match exactly, case included.
    for (const SwitchRow& row : kSwitches)
        if (row.key == key) return row;
    return std::nullopt;
}

}  // namespace qiv
