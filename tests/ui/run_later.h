#pragma once
// Test helper: runs a function once on this thread's message loop (a nested
// modal loop included) after a delay.

#include <windows.h>

#include <functional>
#include <map>
#include <utility>

inline std::map<UINT_PTR, std::function<void()>>& PendingCalls() {
  static std::map<UINT_PTR, std::function<void()>> calls;
  return calls;
}

inline void CALLBACK RunPendingCall(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto it = PendingCalls().find(timer);
  if (it == PendingCalls().end())
    return;
  std::function<void()> fn = std::move(it->second);
  PendingCalls().erase(it);
  fn();
}

inline void RunLater(UINT ms, std::function<void()> fn) {
  UINT_PTR timer = SetTimer(nullptr, 0, ms, RunPendingCall);
  if (timer)
    PendingCalls()[timer] = std::move(fn);
}

// Drops the calls that have not run yet.
inline void CancelPendingCalls() {
  for (auto& call : PendingCalls())
    KillTimer(nullptr, call.first);
  PendingCalls().clear();
}

// A click (move, press, release) at the centre of a control of a host window.
inline void ClickAt(HWND hwnd, const RECT& rc) {
  LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}
