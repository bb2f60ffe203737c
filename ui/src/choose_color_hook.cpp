// Stand-in until the common dialogs arrive: centres the colour dialog over
// its owner, else on the screen.
#include <windows.h>

UINT_PTR CALLBACK ChooseColorHookProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG)
    return 0;
  RECT rc, owner;
  GetWindowRect(dialog, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HWND parent = GetWindow(dialog, GW_OWNER);
  int x, y;
  if (parent && GetWindowRect(parent, &owner)) {
    x = owner.left + (owner.right - owner.left - w) / 2;
    y = owner.top + (owner.bottom - owner.top - h) / 2;
  } else {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  }
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}
