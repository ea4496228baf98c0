// qivvarn --config: the switches of QIVVARN.CFG by name, and changing them.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "platform/files.hpp"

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

// The two commands; each returns the exit code. `set` takes the game
// directory's lock and writes the switches over the start of QIVVARN.CFG
// in one commit; the rest of the file is never read. Failures throw IoError.
int showConfigCommand(const GameDir& dir, std::ostream& out);
int setConfigCommand(const GameDir& dir, std::span<const std::string> assignments, std::ostream& out,
                     std::ostream& err);

}  // namespace qiv
