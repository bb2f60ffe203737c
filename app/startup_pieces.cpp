// The program's pieces of start-up.

#include "app/startup_pieces.h"

#include <memory>

#include "app/app_host.h"
#include "app/handover.h"

#include "engine/catalog_refresh.h"
#include "soui_app.h"
#include "telemetry/client_center.h"
#include "toolkit/app.h"
#include "ui/main_window.h"

void RunBackgroundTask(unsigned int bg) {
  if (bg == ux::kBackgroundCatalogRefresh) {
    ProgressFunction none;
    UpdateCatalog(&none);  // the run ends the same way whatever the result
  }
}

// StartServices is the telemetry layer's (telemetry/services.h).

void StopServices() {
  GetClientCenter()->Stop();
}

namespace {

// The running copy's main window: the program's window class and title.
HWND RunningMainWindow() {
  return FindRunningMainWindow(ux::kWindowClassName, L"Lumidor");
}

}  // namespace

bool RunningWindowFound() {
  return RunningMainWindow() != nullptr;
}

// Raising a window of another process waits for that process: a copy that
// does not answer is left alone.
bool ActivateRunningInstance() {
  HWND window = RunningMainWindow();
  if (window && !WindowAnswers(window, kHandOverTimeoutMs))
    return false;
  BringRunningWindowToFront(window);
  return true;
}

bool ForwardCommandLine(const wchar_t* commandLine) {
  return !commandLine || SendCommandLine(RunningMainWindow(), commandLine, kHandOverTimeoutMs);
}

SApplication* CreateToolkitApplication(HINSTANCE instance) {
  SApplication* application = nullptr;
  return ux::CreateSouiApplication(instance, application);
}

void DeleteToolkitApplication(SApplication* application) {
  delete application;
}

int RunMainWindow(SApplication& application) {
  auto window = std::make_unique<ux::Main>();
  // A window that cannot be made would never end the loop: end at once.
  HWND hwnd = window->Create(nullptr, 0, 0, 0, 0);
  if (!hwnd)
    return 1;
  SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
  window->CenterWindow();  // again: initialisation may have changed the size
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return application.Run(hwnd);
}
