// The floor of the night benchmark: the least any program must do to carry
// out a night's changes. It reads every file of a game directory, makes the
// directory what a reference copy of the same night left (the tails added,
// what was cut, new and rewritten files, the bytes of changed records, the
// files that went) and makes all of it durable with one syncfs.
//
// Undoable, it adds what a commit that a power loss cannot tear must do,
// plainly, in place: first a journal of what puts every file back (each file's old size,
// the old bytes of what it writes over or cuts, a second name for each file
// that goes), made durable; then the changes, made durable; then the
// journal's deletion, the commit point, made durable; then the second
// names go.
#pragma once

#include <cstdint>
#include <string>

namespace qiv::bench {

// Turns the game directory `game` into the directory `after` (the same game
// after the night). Only reading `game`, changing it and the flush are
// timed; comparing with `after` is done before. Returns the microseconds
// taken. Throws std::runtime_error when a system call fails.
std::int64_t runFloor(const std::string& game, const std::string& after, bool undoable = false);

}  // namespace qiv::bench
