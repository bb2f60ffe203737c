#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_pump.h"
#include "program_app.h"
#include "screen_capture.h"
#include "toolkit/host.h"
#include "ui_named_ids.h"

namespace {

struct Shot {
  const wchar_t* layout;
  int scale;
  const wchar_t* file;
  POINT white;  // a point of the white panel, in window pixels
  int minDark;  // text and icons: pixels darker than mid-grey
};

// Layouts in real windows on the X display with Chinese text; each screen
// capture is saved as a PNG for a look and checked at known points.
TEST(Screenshot, WindowsOnTheDisplay) {
  ASSERT_NE(ProgramApp(), nullptr);
  const Shot shots[] = {
      {L"LAYOUT:WND_LOADING", 200, L"wnd_loading.png", {200, 20}, 200},
      {L"LAYOUT:WND_SPECIFICATION", 150, L"wnd_specification.png", {40, 640}, 2000},
      {L"LAYOUT:OLD_DL", 100, L"old_dl.png", {40, 160}, 100},
  };
  for (const Shot& shot : shots) {
    std::string name = testing::PrintToString(std::wstring(shot.layout));
    tk::SHostWnd host(shot.layout);
    HWND hwnd = host.Create(nullptr);
    ASSERT_NE(hwnd, nullptr) << name;
    host.SetScale(shot.scale);
    if (auto* tips = host.GetRoot()->FindChildByID(ux::id::tx_tips)) {
      tips->SetWindowText(L"正在处理照片，请稍候");
      host.GetRoot()->FindChildByID(ux::id::tx_advance)->SetWindowText(L"···");
    }
    host.ShowWindow(SW_SHOWNORMAL);
    MoveToCaptureCorner(hwnd);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    auto painted = [&](const ScreenCapture& capture) {
      return capture.Pixel(shot.white.x, shot.white.y) == RGB(255, 255, 255) &&
             capture.CountDarker(0x80) > shot.minDark;
    };
    PumpUntil([&] { return painted(ScreenCapture(wr)); });
    ScreenCapture capture(wr);
    EXPECT_TRUE(capture.Save(std::wstring(L"" LUMIDOR_SCREENSHOT_DIR) + L"/" + shot.file));
    EXPECT_EQ(capture.Pixel(shot.white.x, shot.white.y), RGB(255, 255, 255)) << name;
    EXPECT_GT(capture.CountDarker(0x80), shot.minDark) << name;
    host.DestroyWindow();
  }
}

}  // namespace
