#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_pump.h"
#include "program_app.h"
#include "screen_capture.h"
#include "toolkit/host.h"
#include "ui/global_message.h"
#include "ui_named_ids.h"

namespace {

ux::GlobalMessage& Manager() {
  return SingletonT<ux::GlobalMessage>::self();
}

// A window with a control to place toasts over, and no toast open before or after.
class Toasts : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ProgramApp(), nullptr);
    ASSERT_NE(host_.Create(nullptr, 120, 90, 532, 454), nullptr);
    host_.ShowWindow(SW_SHOWNOACTIVATE);
    host_.UpdateNow();
    anchor_ = host_.GetRoot()->FindChildByID(ux::id::btn_cancel);
    ASSERT_NE(anchor_, nullptr);
  }
  void TearDown() override {
    for (ux::Message* toast : std::vector<ux::Message*>(Manager().toasts))
      toast->DestroyWindow();  // it leaves the list and deletes itself
    EXPECT_TRUE(Manager().toasts.empty());
    host_.DestroyWindow();
  }
  bool Show(const std::wstring& text) {
    return Manager().Show(L"#img_dis", text, host_.GetHwnd(), anchor_);
  }
  // The anchor's rectangle on the screen.
  RECT AnchorOnScreen() const {
    RECT rc = anchor_->GetWindowRect();
    MapWindowPoints(host_.GetHwnd(), nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  }

  tk::SHostWnd host_{L"LAYOUT:WND_SPECIFICATION"};
  tk::SWindow* anchor_ = nullptr;
};

TEST(ToastSize, IconPaddingAndTextAtEachScale) {
  struct Case {
    const char* name;
    int textWidth, scale;
    SIZE size;
  };
  const Case cases[] = {
      {"100 %", 200, 100, {240, 32}},
      {"150 %", 200, 150, {260, 48}},
      {"no text", 0, 100, {40, 32}},
      {"unset scale counts as 100 %", 200, 0, {240, 32}},
  };
  for (const Case& c : cases) {
    SIZE size = ux::ToastSize(c.textWidth, c.scale);
    EXPECT_EQ(size.cx, c.size.cx) << c.name;
    EXPECT_EQ(size.cy, c.size.cy) << c.name;
  }
}

// Placed over the anchor, centred, its top 8 dp above the anchor's top; topmost.
TEST_F(Toasts, CentredOverTheAnchor) {
  ASSERT_TRUE(Show(L"先打开照片再操作吧"));
  ASSERT_EQ(Manager().toasts.size(), 1u);
  ux::Message* toast = Manager().toasts[0];
  HWND hwnd = toast->GetHwnd();
  ASSERT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), host_.GetHwnd());

  RECT rc, anchor = AnchorOnScreen();
  GetWindowRect(hwnd, &rc);
  int textWidth = toast->GetRoot()->FindChildByID(ux::id::tx_tips)->GetDesiredSize(-1).cx;
  EXPECT_GT(textWidth, 50);
  SIZE size = ux::ToastSize(textWidth, 100);
  EXPECT_EQ(rc.right - rc.left, size.cx);
  EXPECT_EQ(rc.bottom - rc.top, 32);
  EXPECT_EQ(rc.left, anchor.left + ((anchor.right - anchor.left) - size.cx) / 2);
  EXPECT_EQ(rc.top, anchor.top - 8);

  // Icon and text, once on the screen.
  EXPECT_TRUE(PumpUntil([&] { return ScreenCapture(rc).CountDarker(0x80) > 30; }));
  EXPECT_TRUE(ScreenCapture(rc).Save(L"" LUMIDOR_SCREENSHOT_DIR L"/toast.png"));
}

// The same text is refused while its toast is open, an empty text never; a
// toast closes after its 3000 ms and its text can then be shown again.
TEST_F(Toasts, SameTextRefusedUntilTheToastCloses) {
  const DWORD shownAt = GetTickCount();
  EXPECT_TRUE(Show(L"先打开照片再操作吧"));
  EXPECT_FALSE(Show(L"先打开照片再操作吧"));
  EXPECT_TRUE(Show(L"另一条消息"));
  EXPECT_TRUE(Show(L""));
  EXPECT_TRUE(Show(L""));
  ASSERT_EQ(Manager().toasts.size(), 4u);
  HWND first = Manager().toasts[0]->GetHwnd();
  EXPECT_EQ(Manager().toasts[0]->lifetimeMs, 3000);

  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(first); }));
  EXPECT_GE(GetTickCount() - shownAt, 3000u) << "closed before its time";
  ASSERT_TRUE(PumpUntil([&] { return Manager().toasts.empty(); }));
  EXPECT_TRUE(Show(L"先打开照片再操作吧"));
}

// The unsupported-format toast replaces its predecessor and sits 48 dp below
// the anchor's top; ordinary toasts neither close it nor are closed by it.
TEST_F(Toasts, UnsupportedFormatToastReplacesTheEarlierOne) {
  ux::UnsupportedFormatText() = L"目前仅支持 JPG/JPEG/PNG/WEBP 格式的图片";
  ASSERT_TRUE(Show(L"先打开照片再操作吧"));
  ASSERT_TRUE(Manager().ShowUnique(L"#img_warn", host_.GetHwnd(), anchor_));
  ux::Message* older = Manager().toasts.back();
  HWND olderHwnd = older->GetHwnd();
  PumpMessages(1000);
  const DWORD replacedAt = GetTickCount();
  ASSERT_TRUE(Manager().ShowUnique(L"#img_warn", host_.GetHwnd(), anchor_));
  EXPECT_FALSE(IsWindow(olderHwnd));
  ASSERT_EQ(Manager().toasts.size(), 2u);
  ux::Message* newer = Manager().toasts[1];
  EXPECT_TRUE(newer->unique);
  EXPECT_EQ(newer->group, ux::kUnsupportedFormatGroup);
  EXPECT_EQ(newer->text, ux::UnsupportedFormatText());
  EXPECT_FALSE(Manager().toasts[0]->unique);

  RECT rc;
  GetWindowRect(newer->GetHwnd(), &rc);
  EXPECT_EQ(rc.top, AnchorOnScreen().top + 48);

  EXPECT_TRUE(Show(L"另一条消息"));
  EXPECT_TRUE(IsWindow(newer->GetHwnd()));
  // The newer one has a fresh life: it closes its whole lifetime after it showed.
  HWND newerHwnd = newer->GetHwnd();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(newerHwnd); }));
  EXPECT_GE(GetTickCount() - replacedAt, 3000u) << "closed with the older one's time";
}

}  // namespace
