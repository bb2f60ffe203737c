/*
 * Finds the running copy's main window, checks that it answers, raises it and hands it a command
 * line. Both sends use SMTO_ABORTIFHUNG with a timeout, so a hung copy gives false instead of
 * blocking.
 */
#include "app/handover.h"

#include <cwchar>

HWND FindRunningMainWindow(const wchar_t* windowClass, const wchar_t* title) {
  HWND window = nullptr;
  // Each call resumes after the previous match, so every window with this class and title is tried
  // once until null.
  while ((window = FindWindowExW(nullptr, window, windowClass, title)) != nullptr) {
    bool toolWindow = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    if (!GetWindow(window, GW_OWNER) && !toolWindow)
      return window;
  }
  return nullptr;
}

bool WindowAnswers(HWND window, UINT timeoutMs) {
  DWORD_PTR result = 0;
  // WM_NULL itself does nothing; only whether it was handled in time counts.
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}

void BringRunningWindowToFront(HWND window) {
  if (!window)
    return;
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  else
    BringWindowToTop(window);
  SwitchToThisWindow(window, TRUE);
  FlashWindow(window, TRUE);
}

bool SendCommandLine(HWND window, const wchar_t* commandLine, UINT timeoutMs) {
  if (!window || !commandLine)
    return true;
  COPYDATASTRUCT data{};
  data.dwData = 0;
  // The zero is counted: "abc" gives 4 characters, so 8 bytes.
  data.cbData = static_cast<DWORD>((wcslen(commandLine) + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(commandLine);
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}
