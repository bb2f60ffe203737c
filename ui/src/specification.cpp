#include "ui/specification.h"

#include "ui_named_ids.h"

namespace ux {

Specification::Specification() : tk::SHostDialog(L"LAYOUT:WND_SPECIFICATION") {}

bool Specification::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                                         LRESULT& result) {
  if (ProcessDpiMessage(hwnd, msg, wp, lp, result))
    return true;
  if (msg == WM_INITDIALOG)
    result = OnInitDialog();  // the host's own handling runs too
  return false;
}

LRESULT Specification::OnInitDialog() {
  if (noPersonOnly)
    for (int example : {id::bad_covered, id::bad_blurred, id::bad_tilted})
      if (tk::SWindow* column = GetRoot()->FindChildByID(example))
        column->SetVisible(false);
  return 0;
}

bool Specification::OnEvent(tk::EventArgs& evt) {
  if (evt.id == tk::EVT_CMD && (evt.idFrom == id::btn_close || evt.idFrom == id::btn_cancel)) {
    EndDialog(0);
    return true;
  }
  return tk::SHostDialog::OnEvent(evt);
}

}  // namespace ux
