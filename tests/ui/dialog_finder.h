#pragma once
// Test helpers: finding the program's dialogs among this thread's host
// windows, and acting on one once a modal loop has shown it.

#include <windows.h>

#include <functional>

#include "program_app.h"
#include "run_later.h"
#include "toolkit/host.h"

// The first host window of this thread that is a T (hidden ones included).
template <class T>
BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM param) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  if (ProgramApp()->GetHostClassName() != name)
    return TRUE;  // only host windows keep their object in the user data
  auto* host = reinterpret_cast<tk::SHostWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto* dialog = dynamic_cast<T*>(host);
  if (!dialog)
    return TRUE;
  *reinterpret_cast<T**>(param) = dialog;
  return FALSE;
}

template <class T>
T* FindDialog() {
  T* found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), MatchDialog<T>, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Runs `fn` on the first T that shows up while a modal loop runs.
template <class T>
void WhenDialogOpens(std::function<void(T&)> fn, int triesLeft = 300) {
  RunLater(50, [fn, triesLeft] {
    if (T* dialog = FindDialog<T>())
      fn(*dialog);
    else if (triesLeft > 0)
      WhenDialogOpens<T>(fn, triesLeft - 1);
  });
}
