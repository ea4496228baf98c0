// qivvarn --config: the switches of QIVVARN.CFG by name, and changing them.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "platform/store/files.hpp"

namespace qiv {

// What QIVVARN.CFG holds (its start: the switches and a line end after
// them); nullopt when it is not there.
using ConfigBytes = std::optional<std::string>;

// The text --config prints for the file of `fileSize` bytes (-1: the size
// of `file`): what the file is (missing, short, text digits, longer), the
// command that repairs a file the night cannot read as meant, and every
// switch with on or off as a night reads it.
std::string describeConfig(const ConfigBytes& file, std::int64_t fileSize = -1);

// The file after `assignments` (KEY=on|off|1|0): the named bytes set to 1 or
// 0, missing bytes up to the last switch on, every other byte kept. Returns
// nullopt with the reason in `error` for an unknown key or value.
std::optional<std::string> assignSwitches(const ConfigBytes& file, std::span<const std::string> assignments,
                                          std::string& error);

// Shows the switches; returns the exit code. Failures throw IoError.
int showConfigCommand(GameDir& dir, std::ostream& out);
// Writes the switches of QIVVARN.CFG after `assignments` over the start of
// the file in the staged view `staged` (the door commits it; the rest of the
// file is never read) and returns what it then holds in words; nullopt with
// the reason in `error` for an unknown key or value.
std::optional<std::string> setConfigIn(GameDir& staged, std::span<const std::string> assignments,
                                       std::string& error);

}  // namespace qiv
