#pragma once
// Making the toolkit application: renderer, image decoder, window class,
// named control ids, the program's control and skin classes and the
// resource providers over the executable's own module.

#include <windows.h>

#include "toolkit/app.h"
#include "toolkit/components.h"

namespace ux {

// The window class of every host window and dialog of the program.
inline constexpr const wchar_t* kWindowClassName =
    L"morvane_vemo_{0E736E89-CA11-45C5-B631-6E477EAD862B}";

// The bootstrap: returns `souiApplication` at once when it is set; otherwise
// makes the application, stores it there and returns it, or leaves it null and
// returns null when a step fails.
tk::SApplication* CreateSouiApplication(HINSTANCE instance, tk::SApplication*& souiApplication);

// Its steps; each given a null application or loader fails.
bool CanCreateTranslator(const tk::ComponentLoader* loader);
tk::SApplication* CreateSApplication(const tk::ComponentLoader* loader, HINSTANCE instance,
                                     const wchar_t* windowClassName);
bool RegisterControls(tk::SApplication* app);
bool RegisterSkins(tk::SApplication* app);
bool LoadSystemResources(tk::SApplication* app, HINSTANCE instance);
bool AddAppResources(tk::SApplication* app, HINSTANCE instance);

}  // namespace ux
