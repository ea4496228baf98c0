// QIVVARN: the nightly run that gives VARN its computer-controlled players.
#include <iostream>
#include <string>

#include "core/banner.hpp"
#include "driver/driver.hpp"
#include "driver/program.hpp"

int main(int argc, char** argv) { return qiv::qivvarnMain(argc, argv); }
