#pragma once
// A window's DPI scale in per cent (100 = 96 dots per inch), asked the way the
// running Windows supports: none before Windows 7, the screen's LOGPIXELSX on
// Windows 7 and 8, the monitor's effective DPI from Windows 8.1, the window's
// own DPI from Windows 10 build 14955.

#include <windows.h>

// The file version of the system's ntdll.dll; false when it cannot be read.
bool GetNtdllVersion(WORD& major, WORD& minor, WORD& build, WORD& revision);

enum class DpiSource { None, DeviceCaps, Monitor, Window };
DpiSource PickDpiSource(int major, int minor, int build);

// 100 whenever the library, the function or the call fails.
int GetDpiScalePercent(HWND window);

// `rc` grown (or shrunk) to scale / 100 about its centre.
RECT ScaleRectAboutCentre(const RECT& rc, int scale);
