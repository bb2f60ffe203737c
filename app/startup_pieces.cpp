// The program's pieces of start-up. The layers they call arrive later; until
// then each piece does the least its contract allows, and without a toolkit
// application the program ends at once with exit code 1.

#include "app/startup_pieces.h"

#include "engine/catalog_refresh.h"

void RunBackgroundTask(unsigned int bg) {
  if (bg == 1001) {
    ProgressFunction none;
    UpdateCatalog(&none);  // the run ends the same way whatever the result
  }
}

bool StartServices() {
  return true;
}

void StopServices() {}

void ActivateRunningInstance() {}

void ForwardCommandLine(const wchar_t*) {}

SApplication* CreateToolkitApplication(HINSTANCE) {
  return nullptr;
}

void DeleteToolkitApplication(SApplication*) {}

int RunMainWindow(SApplication&) {
  return 1;
}
