// Asks for the engine component as processing does, from its own folder (the
// loader and the component folders beside it), asking again after each retry.
// Exit code: 1 when the component is ready, plus 2 when the dialog's retry
// button was pressed; 100 when the toolkit application cannot be made.
#include <windows.h>

#include "soui_app.h"
#include "ui/engine_setup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  tk::SApplication* app = nullptr;
  if (!ux::CreateSouiApplication(instance, app))
    return 100;
  bool retry = false, retried = false;
  bool ready = false;
  while (!(ready = EnsureEngineComponent(nullptr, &retry)) && retry)
    retried = true;
  return (ready ? 1 : 0) | (retried ? 2 : 0);
}
