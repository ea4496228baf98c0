// Every exit code of every program, in one place. The nightly run keeps the
// codes of the DOS program (0, 1, 2 and the DOS I/O error number of the
// failed file operation, see platform/io_error.hpp); the codes above 63
// follow the BSD sysexits convention.
#pragma once

namespace qiv::exit_code {

// The work is done; for qivvarn also "VARN's day counter has not moved".
inline constexpr int kDone = 0;
// qivvarn: there is no PLAYER.DAT in the current directory.
inline constexpr int kNoRoster = 1;
// qivvarn: already run today by the calendar date (QIVTIME.DAT). The same
// number is also DOS's "file not found" of a failed open.
inline constexpr int kAlreadyRunToday = 2;
// A command line the program does not take, or a malformed QIV_CLOCK or
// QIV_TEST_FAULT.
inline constexpr int kUsage = 64;
// PLAYER.DAT holds more records than VARN's 16-bit record links address.
inline constexpr int kRosterTooLong = 65;
// Another run holds the game directory's lock (QIVVARN.LCK).
inline constexpr int kLocked = 75;
// The texts file (QIV_TEXTS or QIVTEXTS.JSON) cannot be used.
inline constexpr int kTextsRefused = 78;
// The run ran out of memory and saved nothing: Turbo Pascal's runtime error
// 203, "heap overflow".
inline constexpr int kOutOfMemory = 203;
// What a process killed at an injected crash point ends with, as kill -9.
inline constexpr int kCrashed = 137;

}  // namespace qiv::exit_code
