// The program's pieces of start-up. The layers they call arrive later; until
// then each piece does the least its contract allows, and without a toolkit
// application the program ends at once with exit code 1.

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
