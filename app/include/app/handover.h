#pragma once
// The hand-over from a second copy of the program to the running one: its main
// window is brought to the front and given the second copy's command line.

#include <windows.h>

// The running copy's main window: a window of the program's class and title
// that has no owner and is not a tool window (the busy dialog and the toasts
// share class and title but would ignore the command line). Null when none.
HWND FindRunningMainWindow(const wchar_t* windowClass, const wchar_t* title);

// Restores the window when minimised, otherwise raises it; then switches to it
// and flashes it once. Nothing for a null window.
void BringRunningWindowToFront(HWND window);

// Sends WM_COPYDATA (dwData 0) with the command line as UTF-16 text including
// its terminating zero; waits until the window has handled it. Nothing for a
// null window or command line.
void SendCommandLine(HWND window, const wchar_t* commandLine);
