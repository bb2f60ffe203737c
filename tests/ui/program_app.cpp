/*
 * Returns the application the program's bootstrap builds over this executable's module.
 */
#include "program_app.h"

#include "soui_app.h"

tk::SApplication* ProgramApp() {
  static tk::SApplication* app = nullptr;
  return ux::CreateSouiApplication(GetModuleHandleW(nullptr), app);
}
