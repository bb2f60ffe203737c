#pragma once
// Walking a window's children and placing a dialog over a control.

#include <functional>

#include "toolkit/window.h"

namespace soui::helper {

// Calls `fn` with each child and its 1-based index (children missing by the
// time their index comes are skipped); the number of calls.
int ForEachChild(tk::SWindow* parent, const std::function<void(unsigned, tk::SWindow*)>& fn);

// Moves the host window of `window` (a dialog's root) so that the root is
// centred over `target` (a control of another window), then `dx`, `dy`
// pixels left and up.
void CenterWindowOver(tk::SWindow* window, tk::SWindow* target, int dx, int dy);

}  // namespace soui::helper
