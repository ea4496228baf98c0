// An include against the layer order, for the check that refuses it.
#pragma once
#include "driver/driver.hpp"
