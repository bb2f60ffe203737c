#include "ui/specification.h"

#include <gtest/gtest.h>

#include "program_app.h"
#include "run_later.h"
#include "toolkit/host.h"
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
    CancelPendingCalls();
    EXPECT_TRUE(visible) << c.name;
    EXPECT_TRUE(ownerDisabled) << c.name;
    EXPECT_TRUE(IsWindowEnabled(owner.GetHwnd())) << c.name;
    EXPECT_FALSE(IsWindow(seen)) << c.name;
    EXPECT_TRUE(dialog.byId.empty()) << c.name;  // nothing is cached
    owner.DestroyWindow();
  }
}

}  // namespace
