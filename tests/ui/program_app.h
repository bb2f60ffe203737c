#pragma once
// The program's toolkit application, made once per test process by the
// program's own bootstrap over this executable's resources.

#include "toolkit/app.h"

tk::SApplication* ProgramApp();
