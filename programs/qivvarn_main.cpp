// QIVVARN: the nightly run that gives VARN its computer-controlled players.
#include "programs/qivvarn.hpp"

int main(int argc, char** argv) {
    return qiv::qivvarnMain(argc, argv);
}
