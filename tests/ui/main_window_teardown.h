#pragma once
// The end of a test that made a main window: its toasts and the window go, and
// the application window's quit message is dropped. The window is null when
// the test's set-up stopped before making it.

#include <windows.h>

#include <vector>

#include "message_pump.h"
#include "ui/global_message.h"
#include "ui/main_window.h"
#include "ui/singleton.h"

inline void CloseMainWindowAndToasts(ux::Main* window) {
  auto& toasts = SingletonT<ux::GlobalMessage>::self().toasts;
  for (ux::Message* toast : std::vector<ux::Message*>(toasts))
    toast->DestroyWindow();  // it leaves the list and deletes itself
  if (window != nullptr && IsWindow(window->GetHwnd()))
    window->DestroyWindow();
  PumpMessages(50);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}
