// Handles whose last close is left to the end of the process.
//
// The last close of a file that was deleted, replaced or cut gives its
// blocks back, and on a file system mounted to discard freed blocks each such
// close waits for the device: a night's deleted mailboxes, its journal and
// its lock file would cost milliseconds of waiting, although nothing of the
// game depends on when they go. The commit and the directory lock hand such
// handles here once nothing depends on them any more. A program that arms
// the facility ends with finish(): a small helper process, sharing the run's
// memory and handles, waits for the run to exit and then closes them, so that
// whoever waits for qivvarn does not wait for the device. Where no helper can
// be made, the handles are closed there and then, side by side.
#pragma once

namespace qiv::late_close {

// Lets handles wait for finish(); the program's main does this first.
void arm();
bool armed();

// Closes `fd` now, or, armed, at finish(). Errors are of no interest: the
// handle's file is through with.
void keep(int fd);

// The end of the program, after its last output: leaves the closing of every
// handle the process still holds to a helper that outlives it, or closes the
// kept ones.
void finish();

}  // namespace qiv::late_close
