// QIVVARN: the nightly run that gives VARN its computer-controlled players.
#include "programs/qivvarn.hpp"
#include "platform/late_close.hpp"

int main(int argc, char** argv) {
    qiv::late_close::arm();
    const int code = qiv::qivvarnMain(argc, argv);
    qiv::late_close::finish();
    return code;
}
