// Asks for the engine component as processing does, from its own folder (the
// loader and the component folders beside it), asking again after each retry.
// Given the name of an event, it signals it each time a set-up dialog shows
// its failed state, so that the test acts on that state without guessing
// when it comes.
// Exit code: 1 when the component is ready, plus 2 when the dialog's retry
// button was pressed; 100 when the toolkit application cannot be made.
#include <windows.h>

#include "soui_app.h"
#include "toolkit/host.h"
#include "ui/engine_setup.h"
#include "ui_named_ids.h"

namespace {

HANDLE failedEvent = nullptr;
HWND lastFailed = nullptr;  // the dialog already reported

BOOL CALLBACK ReportFailedDialog(HWND hwnd, LPARAM) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  if (!IsWindowVisible(hwnd) || hwnd == lastFailed ||
      tk::SApplication::Get()->GetHostClassName() != name)
    return TRUE;
  auto* dialog = dynamic_cast<ux::old::Dl*>(
      reinterpret_cast<tk::SHostWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
  tk::SWindow* root = dialog ? dialog->GetRoot() : nullptr;
  if (!root)
    return TRUE;
  tk::SWindow* left = root->FindChildByID(ux::id::btn_left);
  tk::SWindow* right = root->FindChildByID(ux::id::btn_right);
  if (!left || !right || !left->IsVisible() || !right->IsVisible())
    return TRUE;
  lastFailed = hwnd;
  SetEvent(failedEvent);
  return FALSE;
}

// A thread timer: it runs inside the dialogs' modal loops.
void CALLBACK WatchDialogs(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), ReportFailedDialog, 0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  tk::SApplication* app = nullptr;
  if (!ux::CreateSouiApplication(instance, app))
    return 100;
  if (commandLine && *commandLine) {
    failedEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, commandLine);
    if (failedEvent)
      SetTimer(nullptr, 0, 50, WatchDialogs);
  }
  bool retry = false, retried = false;
  bool ready = false;
  while (!(ready = EnsureEngineComponent(nullptr, &retry)) && retry)
    retried = true;
  return (ready ? 1 : 0) | (retried ? 2 : 0);
}
