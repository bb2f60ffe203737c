#pragma once
// The loader's interfaces are the program's own declaration: slot order and
// calling convention are the contract both sides build from.

#include "engine/nyro_depend.h"

namespace nyro_depend {

// The one loader object of the library.
INyroDepend* TheLoader();

}  // namespace nyro_depend
