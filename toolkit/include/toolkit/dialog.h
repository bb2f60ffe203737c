#pragma once
// SHostDialog: a host run modally. DoModal disables the owner, sends
// WM_INITDIALOG, shows and activates the window and runs a nested message
// loop until EndDialog; a WM_QUIT met inside is posted again for the outer
// loop.

#include "toolkit/host.h"

namespace tk {

class SHostDialog : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;

  // The code given to EndDialog; -1 when the window cannot be made, IDCANCEL
  // when the loop ended by WM_QUIT or the window was destroyed from outside.
  INT_PTR DoModal(HWND owner = nullptr);
  void EndDialog(INT_PTR code);
  bool IsModalRunning() const { return running_; }

  // Clicks on the ids 1 (IDOK) and 2 (IDCANCEL) end the dialog with that id.
  bool OnEvent(EventArgs& evt) override;

 protected:
  void OnClose() override;  // ends the dialog with IDCANCEL

 private:
  bool running_ = false, ended_ = false;
  INT_PTR code_ = IDCANCEL;
};

}  // namespace tk
