#pragma once
// ux::old::VemoTips: the small modal dialog through which the main window
// reports a failure or a finished save: an icon, a rich-text message and up to
// two buttons whose actions the caller supplies. Empty fields keep the
// layout's defaults.

#include <functional>
#include <string>

#include "toolkit/dialog.h"
#include "ui/dpi_handler.h"

namespace ux::old {

class VemoTips : public tk::SHostDialog, public tk::SDpiHandler<VemoTips> {
 public:
  VemoTips();

  bool OnEvent(tk::EventArgs& evt) override;
  void OnBtn1();
  void OnBtn2();
  void Close();

  std::wstring iconSkin;
  std::wstring btn1Text;
  std::wstring btn1ColorText;
  std::wstring btn2Text;
  std::wstring btn2ColorText;
  std::wstring btn2Skin;
  // Called last at WM_INITDIALOG with the dialog's root: writes the message.
  std::function<void(tk::SWindow* root)> onInit;
  // A button action returning false keeps the dialog open.
  std::function<bool()> onBtn1;
  std::function<bool()> onBtn2;

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void OnInitDialog();
  void RunButton(const std::function<bool()>& action);
};

}  // namespace ux::old
