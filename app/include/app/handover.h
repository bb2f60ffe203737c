#pragma once
// The hand-over from a second copy of the program to the running one: its main
// window is brought to the front and given the second copy's command line.

#include <windows.h>

// The running copy's main window: a window of the program's class and title
// that has no owner and is not a tool window (the busy dialog and the toasts
// share class and title but would ignore the command line). Null when none.
HWND FindRunningMainWindow(const wchar_t* windowClass, const wchar_t* title);

// How long a running copy may take to answer before it counts as hung.
inline constexpr UINT kHandOverTimeoutMs = 5000;

// True when the window's thread handles a message within timeoutMs.
bool WindowAnswers(HWND window, UINT timeoutMs);

// Restores the window when minimised, otherwise raises it; then switches to it
// and flashes it once. Nothing for a null window.
void BringRunningWindowToFront(HWND window);

// Sends WM_COPYDATA (dwData 0) with the command line as UTF-16 text including
// its terminating zero; waits until the window has handled it, at most
// timeoutMs. False when it was not handled in that time; nothing (true) for a
// null window or command line.
bool SendCommandLine(HWND window, const wchar_t* commandLine, UINT timeoutMs);
