/*
 * Drives the specification dialog in two ways. The first runs it modally over an owner window,
 * with RunLater timers that fire inside the modal loop: one clicks a button and records what it
 * sees into locals, and those locals are checked only after DoModal returns. The second sends
 * WM_DPICHANGED straight to the dialog and then walks its window tree to check which scale variant
 * the example images' skins took.
 */
#include "ui/specification.h"

#include <gtest/gtest.h>

#include <vector>

#include "program_app.h"
#include "run_later.h"
#include "toolkit/host.h"
#include "toolkit/skin.h"
#include "ui_named_ids.h"

namespace {

// The dialog runs modally over its owner and either button ends it with 0.
TEST(Specification, EitherButtonEndsTheModalDialogWithZero) {
  ASSERT_NE(ProgramApp(), nullptr);
  struct Case {
    const char* name;
    int button;
  };
  const Case cases[] = {{"close button", ux::id::btn_close}, {"got it", ux::id::btn_cancel}};
  for (const Case& c : cases) {
    tk::SHostWnd owner(L"LAYOUT:WND_LOADING");
    ASSERT_NE(owner.Create(nullptr), nullptr) << c.name;
    owner.ShowWindow(SW_SHOWNOACTIVATE);
    ux::Specification dialog;
    HWND seen = nullptr;
    bool visible = false, ownerDisabled = false;
    // After 300 ms, and inside DoModal's own loop, the dialog is shown and the owner is disabled,
    // so the callback can see both; it stores them in captured locals because the window is
    // destroyed by the time DoModal returns.
    RunLater(300, [&] {
      seen = dialog.GetHwnd();
      visible = IsWindowVisible(seen) != FALSE;
      ownerDisabled = !IsWindowEnabled(owner.GetHwnd());
      tk::SWindow* button = dialog.GetRoot()->FindChildByID(c.button);
      ASSERT_NE(button, nullptr);
      ClickAt(seen, button->GetWindowRect());
    });
    RunLater(3000, [&] { dialog.EndDialog(99); });  // a missed click does not hang the test
    EXPECT_EQ(dialog.DoModal(owner.GetHwnd()), 0) << c.name;
    // Removes the 3000 ms fallback when the click ended the dialog first; left queued, it would
    // later call EndDialog on a dialog object that has already gone out of scope.
    CancelPendingCalls();
    EXPECT_TRUE(visible) << c.name;
    EXPECT_TRUE(ownerDisabled) << c.name;
    EXPECT_TRUE(IsWindowEnabled(owner.GetHwnd())) << c.name;
    EXPECT_FALSE(IsWindow(seen)) << c.name;
    EXPECT_TRUE(dialog.byId.empty()) << c.name;  // nothing is cached
    owner.DestroyWindow();
  }
}

// A DPI change reaches the dialog's content: the example images take the
// variants of the new scale.
TEST(Specification, ExampleImagesFollowTheScale) {
  ASSERT_NE(ProgramApp(), nullptr);
  struct Case {
    const char* name;
    int dpi, imageScale;
  };
  // 216 dpi is 225 %, and the expected image scale there is 200, not 225.
  const Case cases[] = {
      {"125 %", 120, 125}, {"150 %", 144, 150}, {"225 % takes the 200 % images", 216, 200}};
  for (const Case& c : cases) {
    ux::Specification dialog;
    HWND hwnd = dialog.Create(nullptr);
    ASSERT_NE(hwnd, nullptr) << c.name;
    // This is the suggested window rectangle that WM_DPICHANGED carries, scaled from 532 x 454 at
    // 96 dpi; at 144 dpi it is 798 x 681.
    RECT rc{100, 100, 100 + 532 * c.dpi / 96, 100 + 454 * c.dpi / 96};
    SendMessageW(hwnd, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&rc));
    int examples = 0;
    // Visits every window under the root, depth first, using an explicit stack of raw pointers
    // owned by their parents.
    std::vector<tk::SWindow*> pending{dialog.GetRoot()};
    while (!pending.empty()) {
      tk::SWindow* w = pending.back();
      pending.pop_back();
      for (const auto& child : w->Children())
        pending.push_back(child.get());
      tk::SSkinObj* skin = w->GetSkin();
      // rfind with position 0 only matches at the start, so this is a prefix test on the skin
      // name.
      if (skin && skin->Name().rfind(L"specification_img_", 0) == 0) {
        EXPECT_EQ(skin->Scale(), c.imageScale) << c.name;
        ++examples;
      }
    }
    EXPECT_EQ(examples, 5) << c.name;
    dialog.DestroyWindow();
  }
}

}  // namespace
