#include "toolkit/dialog.h"

namespace tk {

INT_PTR SHostDialog::DoModal(HWND owner) {
  if (running_ || !Create(owner))
    return -1;
  HWND hwnd = GetHwnd();
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled)
    EnableWindow(owner, FALSE);
  running_ = true;
  ended_ = false;
  code_ = IDCANCEL;
  SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
  // Activated, so that the keyboard reaches it while its owner is disabled.
  if (!ended_ && IsWindow(hwnd))
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
  MSG msg;
  while (!ended_ && IsWindow(hwnd)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0)
        PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  running_ = false;
  // The owner comes back before this window goes, so activation returns to it.
  if (ownerWasEnabled)
    EnableWindow(owner, TRUE);
  if (IsWindow(hwnd))
    ::DestroyWindow(hwnd);
  // Disabling the owner took its keyboard focus; a dialog that never took the
  // activation hands none back, so the owner takes the focus again.
  if (ownerWasEnabled && GetActiveWindow() == owner && !GetFocus())
    ::SetFocus(owner);
  return code_;
}

void SHostDialog::EndDialog(INT_PTR code) {
  code_ = code;
  ended_ = true;
  if (GetHwnd())
    PostMessageW(GetHwnd(), WM_NULL, 0, 0);  // wakes the loop
}

bool SHostDialog::OnEvent(EventArgs& evt) {
  if (evt.id == EVT_CMD && (evt.idFrom == IDOK || evt.idFrom == IDCANCEL)) {
    EndDialog(evt.idFrom);
    return true;
  }
  return SHostWnd::OnEvent(evt);
}

void SHostDialog::OnClose() {
  EndDialog(IDCANCEL);
}

}  // namespace tk
