// The program's pieces of start-up. The pieces whose layers have not arrived
// (the hand-over to a running instance, the main window) do the least their
// contract allows: without a main window the program ends at once with 1.

#include "app/startup_pieces.h"

#include "app/app_host.h"

#include "engine/catalog_refresh.h"
#include "soui_app.h"
#include "telemetry/client_center.h"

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

void ActivateRunningInstance() {}

void ForwardCommandLine(const wchar_t*) {}

SApplication* CreateToolkitApplication(HINSTANCE instance) {
  SApplication* application = nullptr;
  return ux::CreateSouiApplication(instance, application);
}

void DeleteToolkitApplication(SApplication* application) {
  delete application;
}

int RunMainWindow(SApplication&) {
  return 1;
}
