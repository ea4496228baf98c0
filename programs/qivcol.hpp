// The command-line front of QIVCOL, callable from tests.
#pragma once

namespace qiv {

// Parses the command line and colours the names of PLAYER.DAT in the
// current directory. Returns the exit code.
int qivcolMain(int argc, char** argv);

}  // namespace qiv
