#pragma once
// Test helpers: dispatching the thread's window messages for a while, or until
// something has happened.

#include <windows.h>

inline void DispatchPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Dispatches for about `ms` milliseconds, with a last look at the end: what
// is queued or due by then is dispatched however late this thread runs.
inline void PumpMessages(int ms) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    DispatchPendingMessages();
    if (static_cast<int>(end - GetTickCount()) <= 0)
      return;
    Sleep(5);
  }
}

// Dispatches until `done()` holds, looked at after each message; false when
// it still does not after `limitMs`, a bound for a test that would otherwise
// hang, far above the time it takes on a loaded machine.
template <class Done>
bool PumpUntil(Done done, int limitMs = 30000) {
  const DWORD end = GetTickCount() + limitMs;
  MSG msg;
  while (!done()) {
    if (static_cast<int>(end - GetTickCount()) <= 0)
      return false;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      Sleep(5);
    }
  }
  return true;
}
