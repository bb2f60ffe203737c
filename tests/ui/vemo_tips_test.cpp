// The tips and error dialog: defaults, the caller's fields, and its buttons
// driven by clicks queued while the modal loop runs.
#include <gtest/gtest.h>

#include <deque>

#include "program_app.h"
#include "ui/vemo_tips.h"
#include "ui_named_ids.h"

namespace {

// Clicks the queued controls one by one from a thread timer inside the
// dialog's modal loop; an emptied queue ends the run with code 7.
struct ClickScript {
  ux::old::VemoTips* dialog = nullptr;
  std::deque<int> clicks;
  bool visibleAfterEachClick = true;
};
ClickScript* g_script = nullptr;

void CALLBACK NextClick(HWND, UINT, UINT_PTR timer, DWORD) {
  ClickScript& script = *g_script;
  if (script.clicks.empty()) {
    KillTimer(nullptr, timer);
    script.dialog->EndDialog(7);
    return;
  }
  int control = script.clicks.front();
  script.clicks.pop_front();
  script.dialog->GetRoot()->FindChildByID(control)->FireCommand();
  if (script.dialog->GetHwnd() && !IsWindowVisible(script.dialog->GetHwnd()))
    script.visibleAfterEachClick = false;
}

INT_PTR RunWithClicks(ux::old::VemoTips& dialog, std::deque<int> clicks, ClickScript& script) {
  script.dialog = &dialog;
  script.clicks = std::move(clicks);
  g_script = &script;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, NextClick);
  INT_PTR code = dialog.DoModal(nullptr);
  KillTimer(nullptr, timer);
  return code;
}

std::wstring TextOf(tk::SWindow* root, int id) {
  return root->FindChildByID(id)->GetWindowText();
}

TEST(VemoTips, DefaultsAndEveryButtonCloses) {
  ASSERT_NE(ProgramApp(), nullptr);
  for (int button : {ux::id::btn1, ux::id::btn2, ux::id::btn_close}) {
    ux::old::VemoTips dialog;
    std::wstring btn1, btn2, message;
    dialog.onInit = [&](tk::SWindow* root) {
      btn1 = TextOf(root, ux::id::btn1);
      btn2 = TextOf(root, ux::id::btn2);
      message = TextOf(root, ux::id::tx_1);
    };
    ClickScript script;
    EXPECT_EQ(RunWithClicks(dialog, {button}, script), 0) << button;
    EXPECT_EQ(btn1, L"立即重试");
    EXPECT_EQ(btn2, L"联系客服");
    EXPECT_EQ(message, L"很抱歉，更换背景色失败，建议您重试或者联系客服帮您处理。");
  }
}

TEST(VemoTips, FieldsApplyAtInitialisation) {
  ASSERT_NE(ProgramApp(), nullptr);
  ux::old::VemoTips dialog;
  dialog.btn1Text = L"打开文件夹";
  dialog.btn2Skin = L"#msgbtn3";  // only the look changes
  tk::SWindow* seenRoot = nullptr;
  dialog.onInit = [&](tk::SWindow* root) { seenRoot = root; };
  std::wstring btn1, btn2;
  dialog.onBtn2 = [&] {
    btn1 = TextOf(seenRoot, ux::id::btn1);
    btn2 = TextOf(seenRoot, ux::id::btn2);
    return true;
  };
  ClickScript script;
  EXPECT_EQ(RunWithClicks(dialog, {ux::id::btn2}, script), 0);
  EXPECT_EQ(btn1, L"打开文件夹");
  EXPECT_EQ(btn2, L"联系客服");
}

TEST(VemoTips, ActionAnsweringFalseKeepsTheDialogOpenAndShown) {
  ASSERT_NE(ProgramApp(), nullptr);
  ux::old::VemoTips dialog;
  int calls1 = 0, calls2 = 0;
  dialog.onBtn1 = [&] {
    ++calls1;
    dialog.ShowWindow(SW_HIDE);  // an action may hide the dialog
    return false;
  };
  dialog.onBtn2 = [&] { return ++calls2 > 1; };
  ClickScript script;
  // btn1 and btn2 keep it open; the second btn2 closes it; btn_close never runs.
  EXPECT_EQ(RunWithClicks(dialog, {ux::id::btn1, ux::id::btn2, ux::id::btn2}, script), 0);
  EXPECT_EQ(calls1, 1);
  EXPECT_EQ(calls2, 2);
  EXPECT_TRUE(script.visibleAfterEachClick);

  ux::old::VemoTips closing;
  bool ran = false;
  closing.onBtn1 = closing.onBtn2 = [&] { return ran = true; };
  EXPECT_EQ(RunWithClicks(closing, {ux::id::btn_close}, script), 0);
  EXPECT_FALSE(ran) << "the close button runs no action";
}

}  // namespace
