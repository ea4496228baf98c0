// QIVCOL: colours or uncolours the player names in VARN's PLAYER.DAT.
#include "programs/qivcol.hpp"

int main(int argc, char** argv) {
    return qiv::qivcolMain(argc, argv);
}
