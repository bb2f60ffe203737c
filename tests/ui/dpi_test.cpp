/*
 * Tests the DPI helpers: choosing where the DPI is read from by Windows version, reading the scale
 * percent, growing a rectangle about its centre, and a host window whose DPI handler runs ahead of
 * its own message map. The handler test takes the window through WM_INITDIALOG and then a series
 * of WM_DPICHANGED messages, and each of those starts from the state the one before it left.
 */
#include <gtest/gtest.h>

#include "program_app.h"
#include "toolkit/host.h"
#include "ui/dpi.h"
#include "ui/dpi_handler.h"

namespace {

// Formats a rectangle as {left,top,right,bottom} for failure messages.
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

TEST(Dpi, SourceByWindowsVersion) {
  struct Row {
    const char* name;
    int major, minor, build;
    DpiSource expected;
  } rows[] = {
      {"XP", 5, 1, 2600, DpiSource::None},
      {"Vista", 6, 0, 6002, DpiSource::None},
      {"7 before release", 6, 1, 7599, DpiSource::None},
      {"7", 6, 1, 7601, DpiSource::DeviceCaps},
      {"8", 6, 2, 9200, DpiSource::DeviceCaps},
      {"8.1", 6, 3, 9600, DpiSource::Monitor},
      {"10 1607", 10, 0, 14393, DpiSource::Monitor},
      {"10 build 14955", 10, 0, 14955, DpiSource::Window},
      {"10.1", 10, 1, 0, DpiSource::Window},
      {"11 and later", 11, 0, 0, DpiSource::Window},
      {"unreadable version", 0, 0, 0, DpiSource::None},
  };
  for (auto& r : rows)
    EXPECT_EQ(PickDpiSource(r.major, r.minor, r.build), r.expected) << r.name;
}

// Both the desktop window and a null window must read 100.
TEST(Dpi, PercentUnderTheTestPrefix) {
  WORD major = 0, minor = 0, build = 0, revision = 0;
  ASSERT_TRUE(GetNtdllVersion(major, minor, build, revision));
  EXPECT_GE(major, 6);
  // The test prefix keeps 96 dots per inch.
  EXPECT_EQ(GetDpiScalePercent(GetDesktopWindow()), 100);
  EXPECT_EQ(GetDpiScalePercent(nullptr), 100);
}

TEST(Dpi, GrowAboutTheCentre) {
  struct Row {
    const char* name;
    RECT rc;
    int scale;
    RECT expected;
  } rows[] = {
      // 986 x 676 centred at (1000, 600).
      {"150 %", {507, 262, 1493, 938}, 150, {261, 93, 1740, 1107}},
      {"125 %: sizes truncated", {507, 262, 1493, 938}, 125, {384, 178, 1616, 1023}},
      {"100 % keeps the rectangle", {507, 262, 1493, 938}, 100, {507, 262, 1493, 938}},
      {"odd centre rounds toward zero", {0, 0, 11, 11}, 200, {-6, -6, 16, 16}},
  };
  // Worked 150 % row: 986 becomes 1479 and half of that truncates to 739, so left is 1000 - 739 =
  // 261 and right is 261 + 1479 = 1740. Height 676 becomes 1014, so top is 600 - 507 = 93.
  for (auto& r : rows) {
    RECT got = ScaleRectAboutCentre(r.rc, r.scale);
    EXPECT_TRUE(EqualRect(&got, &r.expected)) << r.name << ": " << Str(got);
  }
}

// A host with the DPI handler in front of its message map.
struct DpiHost : tk::SHostWnd, tk::SDpiHandler<DpiHost> {
  DpiHost() : tk::SHostWnd(L"LAYOUT:WND_LOADING") {}
  // Returning false passes every message on, so the initDialogs count shows that WM_INITDIALOG
  // still reaches the window's own map.
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    ProcessDpiMessage(hwnd, msg, wp, lp, result);
    if (msg == WM_INITDIALOG)
      ++initDialogs;  // the message goes on to the window's own map
    return false;
  }
  int initDialogs = 0;
};

RECT WindowRect(HWND hwnd) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  return rc;
}

TEST(DpiHandler, ScalesTheTreeAndMovesTheWindow) {
  ASSERT_NE(ProgramApp(), nullptr);
  DpiHost host;
  // The window is made with the same rectangle as the first GrowAboutTheCentre row.
  HWND hwnd = host.Create(nullptr, 507, 262, 986, 676);
  ASSERT_NE(hwnd, nullptr);
  // At 96 dots per inch WM_INITDIALOG changes nothing and goes on.
  SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
  EXPECT_EQ(host.initDialogs, 1);
  RECT rc = WindowRect(hwnd);
  RECT start{507, 262, 1493, 938};
  EXPECT_TRUE(EqualRect(&rc, &start)) << Str(rc);
  EXPECT_EQ(host.GetScale(), 100);

  // What WM_INITDIALOG does at 150 %: grow about the centre.
  host.OnScaleChanged(150, ScaleRectAboutCentre(rc, 150));
  rc = WindowRect(hwnd);
  RECT grown{261, 93, 1740, 1107};
  EXPECT_TRUE(EqualRect(&rc, &grown)) << Str(rc);
  EXPECT_EQ(host.GetScale(), 150);

  struct Row {
    const char* name;
    WORD dpi;
    RECT suggested, expected;
    int scale;
  } rows[] = {
      {"144 dpi at 150 %: nothing moves", 144, {0, 0, 500, 400}, grown, 150},
      {"96 dpi: back to 100 % in the suggested rectangle",
       96,
       {10, 20, 996, 696},
       {10, 20, 996, 696},
       100},
      {"144 dpi: 150 %", 144, {5, 5, 1484, 1019}, {5, 5, 1484, 1019}, 150},
      {"168 dpi (175 %) stays 150 %", 168, {0, 0, 100, 100}, {5, 5, 1484, 1019}, 150},
      {"216 dpi (225 %): 200 %", 216, {0, 0, 1972, 1352}, {0, 0, 1972, 1352}, 200},
  };
  // When the scale stays the same, the suggested rectangle is ignored: at 168 dpi the window keeps
  // the rectangle from the row before it. 175 % maps to 150 % and 225 % to 200 %.
  for (auto& r : rows) {
    RECT suggested = r.suggested;
    // 0x02E0 is WM_DPICHANGED: the x and y DPI travel in the two words of wParam, and lParam
    // points at the suggested rectangle.
    SendMessageW(hwnd, 0x02E0, MAKEWPARAM(r.dpi, r.dpi), reinterpret_cast<LPARAM>(&suggested));
    rc = WindowRect(hwnd);
    EXPECT_TRUE(EqualRect(&rc, &r.expected)) << r.name << ": " << Str(rc);
    EXPECT_EQ(host.GetScale(), r.scale) << r.name;
  }
  host.DestroyWindow();
}

}  // namespace
