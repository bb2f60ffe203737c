#pragma once
// Finding the window another test process shows.

#include <windows.h>

namespace process_window_detail {
struct FoundWindow {
  DWORD pid;
  HWND hwnd;
};

inline BOOL CALLBACK MatchProcessWindow(HWND hwnd, LPARAM param) {
  auto* found = reinterpret_cast<FoundWindow*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != found->pid || !IsWindowVisible(hwnd))
    return TRUE;
  found->hwnd = hwnd;
  return FALSE;
}
}  // namespace process_window_detail

// A visible top-level window of the process, waited for; null after the time.
inline HWND WaitForVisibleWindow(DWORD pid, DWORD timeoutMs) {
  using namespace process_window_detail;
  for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
    FoundWindow found{pid, nullptr};
    EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&found));
    if (found.hwnd)
      return found.hwnd;
    Sleep(100);
  }
  return nullptr;
}
