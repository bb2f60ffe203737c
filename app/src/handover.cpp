#include "app/handover.h"

#include <cwchar>

HWND FindRunningMainWindow(const wchar_t* windowClass, const wchar_t* title) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, windowClass, title)) != nullptr) {
    bool toolWindow = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    if (!GetWindow(window, GW_OWNER) && !toolWindow)
      return window;
  }
  return nullptr;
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

void SendCommandLine(HWND window, const wchar_t* commandLine) {
  if (!window || !commandLine)
    return;
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>((wcslen(commandLine) + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(commandLine);
  SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}
