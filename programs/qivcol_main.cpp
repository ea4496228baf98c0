// QIVCOL: colours or uncolours the player names in VARN's PLAYER.DAT.
#include "programs/qivcol.hpp"
#include "platform/late_close.hpp"

int main(int argc, char** argv) {
    qiv::late_close::arm();
    const int code = qiv::qivcolMain(argc, argv);
    qiv::late_close::finish();
    return code;
}
