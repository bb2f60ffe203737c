#pragma once
// minizip's wide-path file functions, over the host's stdio.
#include <minizip/ioapi.h>

void fill_win32_filefunc64W(zlib_filefunc64_def* functions);
