#pragma once
// ux::Specification: the modal dialog that tells the user the photo does not
// meet the upload requirements and shows good and bad examples (all, or only
// the one that holds). It only closes.

#include <windows.h>

#include "toolkit/dialog.h"
#include "ui/dpi_handler.h"
#include "ui/helper_control.h"

namespace ux {

class Specification : public tk::SHostDialog,
                      public soui::helper::Control,
                      public tk::SDpiHandler<Specification> {
 public:
  Specification();

  // btn_close and btn_cancel end the dialog with 0.
  bool OnEvent(tk::EventArgs& evt) override;
  void Close() { EndDialog(0); }

  // Only the "no person" example of the bad ones is shown: the one that holds.
  bool noPersonOnly = false;

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  LRESULT OnInitDialog();
};

}  // namespace ux
