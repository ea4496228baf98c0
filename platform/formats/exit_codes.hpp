// Every exit code of every program, in one place. The nightly run keeps the
// codes of the DOS program (0, 1, 2 and the DOS I/O error number of the
// failed file operation, below); the codes above 63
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
// An interrupted run left a journal, but files it names were changed since
// (by VARN): nothing was touched; --recover=undo or --recover=discard.
inline constexpr int kChangedSince = 65;
// qivvarn-sample: the directory named cannot take a sample game (not empty
// without --force, or holding a VARN game that is not a sample made there);
// qivview --into: a file in the web directory that qivview did not write is
// in the way (EX_CANTCREAT).
inline constexpr int kCannotCreate = 73;
// Another run holds the game directory's lock (QIVVARN.LCK), or another
// program (VARN) wrote a file the run was to change while it worked, and
// nothing was saved; qivview --into: an interrupted run left a commit
// pending (QIVVARN.JNL), so nothing is published until qivvarn has settled
// it. Trying again later is the way out (EX_TEMPFAIL).
inline constexpr int kLocked = 75;
// The texts file (QIV_TEXTS or QIVTEXTS.JSON) cannot be used.
inline constexpr int kTextsRefused = 78;
// PLAYER.DAT holds more records than VARN's 16-bit record links address;
// nothing was touched. The first code after those of sysexits.
inline constexpr int kRosterTooLong = 79;
// The run ran out of memory and saved nothing: Turbo Pascal's runtime error
// 203, "heap overflow".
inline constexpr int kOutOfMemory = 203;
// What a process killed at an injected crash point ends with, as kill -9.
inline constexpr int kCrashed = 137;

}  // namespace qiv::exit_code

// The DOS I/O error numbers a failed file operation reports (IoError) and a
// run ends with.
namespace qiv::dos {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kWriteFault = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumber = 106;
inline constexpr int kWriteDeviceFault = 160;
inline constexpr int kReadFault = 161;
inline constexpr int kDeviceFault = 162;
}  // namespace qiv::dos

