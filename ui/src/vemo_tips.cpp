#include "ui/vemo_tips.h"

#include "ui_named_ids.h"

namespace ux::old {

VemoTips::VemoTips() : tk::SHostDialog(L"LAYOUT:OLD_VEMO_TIPS") {}

bool VemoTips::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  ProcessDpiMessage(hwnd, msg, wp, lp, result);  // never handles a message
  if (msg == WM_INITDIALOG)
    OnInitDialog();
  return false;  // the dialog's own handling follows
}

void VemoTips::OnInitDialog() {
  tk::SWindow* root = GetRoot();
  if (!iconSkin.empty())
    if (tk::SWindow* icon = root->FindChildByID(id::img_ic))
      icon->SetAttribute(L"skin", iconSkin);
  if (tk::SWindow* btn1 = root->FindChildByID(id::btn1)) {
    if (!btn1Text.empty())
      btn1->SetWindowText(btn1Text);
    if (!btn1ColorText.empty())
      btn1->SetAttribute(L"colorText", btn1ColorText);
  }
  if (tk::SWindow* btn2 = root->FindChildByID(id::btn2)) {
    if (!btn2Text.empty())
      btn2->SetWindowText(btn2Text);
    if (!btn2ColorText.empty())
      btn2->SetAttribute(L"colorText", btn2ColorText);
    if (!btn2Skin.empty())
      btn2->SetAttribute(L"skin", btn2Skin);
  }
  if (onInit)
    onInit(root);
}

bool VemoTips::OnEvent(tk::EventArgs& evt) {
  if (evt.id == tk::EVT_CMD) {
    if (evt.idFrom == id::btn_close) {
      EndDialog(0);
      return true;
    }
    if (evt.idFrom == id::btn1) {
      OnBtn1();
      return true;
    }
    if (evt.idFrom == id::btn2) {
      OnBtn2();
      return true;
    }
  }
  return tk::SHostDialog::OnEvent(evt);
}

void VemoTips::OnBtn1() {
  RunButton(onBtn1);
}

void VemoTips::OnBtn2() {
  RunButton(onBtn2);
}

void VemoTips::RunButton(const std::function<bool()>& action) {
  if (action && !action()) {
    ShowWindow(SW_SHOW);  // the action may have hidden the dialog
    return;
  }
  EndDialog(0);
}

void VemoTips::Close() {
  EndDialog(0);
}

}  // namespace ux::old
