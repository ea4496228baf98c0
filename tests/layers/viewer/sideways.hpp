// An include of a layer beside this one, which it does not stand on, for
// the check that refuses it.
#pragma once
#include "colour/colouring.hpp"
