// Precompiled for the program's libraries and tests: the Windows and GDI+
// headers that nearly every translation unit reaches through its own headers.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
