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

// Dispatches until `hwnd` is gone; gives the tick at which the message that
// ended it was taken from the queue. Under Wine a toast's end is later than
// its close: destroying it waits up to two seconds for a window manager.
DWORD PumpUntilGone(HWND hwnd) {
  DWORD taken = GetTickCount();
  const DWORD end = taken + 30000;
  MSG msg;
  while (IsWindow(hwnd) && static_cast<int>(end - GetTickCount()) > 0) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      taken = GetTickCount();
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      Sleep(5);
    }
  }
  return taken;
}

// The same text is refused while its toast is open, an empty text never; a
// toast closes after its 3000 ms and its text can then be shown again.
TEST_F(Toasts, SameTextRefusedUntilTheToastCloses) {
  const DWORD shownAt = GetTickCount();
  EXPECT_TRUE(Show(L"先打开照片再操作吧"));
  ASSERT_EQ(Manager().toasts.size(), 1u);
  HWND first = Manager().toasts[0]->GetHwnd();
  EXPECT_EQ(Manager().toasts[0]->lifetimeMs, 3000);
  EXPECT_FALSE(Show(L"先打开照片再操作吧"));
  EXPECT_GE(PumpUntilGone(first) - shownAt, 3000u) << "closed before its time";
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(Manager().toasts.empty());

  EXPECT_TRUE(Show(L"先打开照片再操作吧"));
  EXPECT_FALSE(Show(L"先打开照片再操作吧"));
  EXPECT_TRUE(Show(L"另一条消息"));
  EXPECT_TRUE(Show(L""));
  EXPECT_TRUE(Show(L""));
  EXPECT_EQ(Manager().toasts.size(), 4u);
}

// The unsupported-format toast replaces its predecessor and sits 48 dp below
// the anchor's top; ordinary toasts neither close it nor are closed by it.
TEST_F(Toasts, UnsupportedFormatToastReplacesTheEarlierOne) {
  ux::UnsupportedFormatText() = L"目前仅支持 JPG/JPEG/PNG/WEBP 格式的图片";
  ASSERT_TRUE(Show(L"先打开照片再操作吧"));
  ASSERT_TRUE(Manager().ShowUnique(L"#img_warn", host_.GetHwnd(), anchor_));
  HWND older = Manager().toasts.back()->GetHwnd();
  EXPECT_TRUE(Show(L"另一条消息"));
  EXPECT_TRUE(IsWindow(older));
  ASSERT_TRUE(Manager().ShowUnique(L"#img_warn", host_.GetHwnd(), anchor_));
  EXPECT_FALSE(IsWindow(older));
  ASSERT_EQ(Manager().toasts.size(), 3u);
  EXPECT_FALSE(Manager().toasts[0]->unique);
  EXPECT_FALSE(Manager().toasts[1]->unique);
  ux::Message* newer = Manager().toasts[2];
  EXPECT_TRUE(newer->unique);
  EXPECT_EQ(newer->group, ux::kUnsupportedFormatGroup);
  EXPECT_EQ(newer->text, ux::UnsupportedFormatText());
  RECT rc;
  GetWindowRect(newer->GetHwnd(), &rc);
  EXPECT_EQ(rc.top, AnchorOnScreen().top + 48);
}

// A replacing toast has a fresh life: it closes its whole lifetime after it
// showed, not when the one it replaced would have. Timed alone: other toasts'
// ends would delay the look at its end.
TEST_F(Toasts, TheReplacingToastLivesItsWholeTime) {
  ASSERT_TRUE(Manager().ShowUnique(L"#img_warn", host_.GetHwnd(), anchor_));
  PumpMessages(1000);
  ASSERT_TRUE(Manager().ShowUnique(L"#img_warn", host_.GetHwnd(), anchor_));
  const DWORD shownAt = GetTickCount();  // the replaced one's end came first
  ASSERT_EQ(Manager().toasts.size(), 1u);
  // Its time started before ShowUnique returned: some slack for that.
  EXPECT_GE(PumpUntilGone(Manager().toasts[0]->GetHwnd()) - shownAt, 2500u)
      << "closed with the replaced one's time";
}

}  // namespace
