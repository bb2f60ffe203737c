// The program's entry point: start-up, the main window's life, shut-down.

#include <windows.h>

#include "app/app_host.h"
#include "app/startup_pieces.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  ux::AppHost host;
  int exitCode = 1;  // a refused start
  if (host.Startup(commandLine)) {
    if (SApplication* application = host.CreateSouiApplication(instance))
      exitCode = RunMainWindow(*application);
  }
  host.Shutdown();
  return exitCode;
}
