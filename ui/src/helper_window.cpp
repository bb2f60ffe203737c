/*
 * Helpers over the toolkit's window tree: one calls a function for each child, the other moves a
 * control's host window so it is centred over another control on screen.
 */
#include "ui/helper_window.h"

#include "toolkit/host.h"

namespace soui::helper {

int ForEachChild(tk::SWindow* parent, const std::function<void(unsigned, tk::SWindow*)>& fn) {
  if (!parent)
    return 0;
  const size_t count = parent->GetChildrenCount();
  int calls = 0;
  // Children are numbered from 1; null children are skipped and not counted in the return.
  for (size_t index = 1; index <= count; ++index) {
    if (tk::SWindow* child = parent->GetChild(index)) {
      fn(static_cast<unsigned>(index), child);
      ++calls;
    }
  }
  return calls;
}

void CenterWindowOver(tk::SWindow* window, tk::SWindow* target, int dx, int dy) {
  if (!window || !target)
    return;
  RECT t = target->GetWindowRect();
  POINT origin{t.left, t.top};
  if (tk::SHostWnd* host = target->GetContainer(); host && host->GetHwnd())
    ClientToScreen(host->GetHwnd(), &origin);
  // Moves t to screen coordinates when its host has a window, then shifts it dx left and dy up.
  OffsetRect(&t, origin.x - t.left - dx, origin.y - t.top - dy);
  tk::SHostWnd* host = window->GetContainer();
  if (!host || !host->GetHwnd())
    return;
  RECT w = window->GetWindowRect();
  // A dialog just made is laid out on its first turn of the message loop:
  // until then its root takes the window's size.
  if (IsRectEmpty(&w) && window == host->GetRoot())
    GetClientRect(host->GetHwnd(), &w);
  // Target at screen (100,100), 400 by 300, window 200 by 100: x = 100 + 100 = 200, y = 100 + 100
  // = 200.
  int x = t.left + ((t.right - t.left) - (w.right - w.left)) / 2;
  int y = t.top + ((t.bottom - t.top) - (w.bottom - w.top)) / 2;
  SetWindowPos(host->GetHwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace soui::helper
