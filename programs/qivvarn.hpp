// The command-line front of QIVVARN, callable from tests.
#pragma once

namespace qiv {

// Parses the command line, builds the run's state in the current directory
// and runs the night. Returns the exit code.
int qivvarnMain(int argc, char** argv);

}  // namespace qiv
