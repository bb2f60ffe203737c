/*
 * Tests that the host asks the hovered window for its tooltip. The cases are a tips attribute, a
 * window that splits itself into two tips told apart by cookie, a window without tips, and the
 * mouse leaving. The host's tooltip info is checked after each message. The native tooltip control
 * shows up only once pending messages are dispatched, and it is found through its owner window.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "message_pump.h"
#include "test_app.h"
#include "toolkit/host.h"

namespace {

// A window whose halves have tooltips of their own; it asks the host to
// update while the mouse moves over it.
struct Halves : tk::SWindow {
  // Left of the horizontal midpoint gives cookie 1 and "left", otherwise cookie 2 and "right".
  // Both use the whole window as their rectangle, so only the cookie tells the halves apart.
  bool OnUpdateToolTip(POINT pt, tk::ToolTipInfo& info) override {
    RECT rc = GetWindowRect();
    bool left = pt.x < (rc.left + rc.right) / 2;
    info = {this, left ? 1 : 2, rc, left ? L"left" : L"right"};
    return true;
  }
  // Moving between the halves stays within one window, so each move asks the host to query
  // OnUpdateToolTip again.
  void OnMouseMove(POINT) override { GetContainer()->UpdateTooltip(); }
};

TEST(Tooltip, HoveredWindowGivesTheTooltip) {
  TestApp();
  tk::SHostWnd host(L"LAYOUT:T_HOST");
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  auto tooltipWindow = [hwnd] {
    // Tooltip controls are top-level windows, so they are walked one by one and only the one owned
    // by this host is kept.
    HWND tooltip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
    while (tooltip && GetWindow(tooltip, GW_OWNER) != hwnd)
      tooltip = FindWindowExW(nullptr, tooltip, TOOLTIPS_CLASSW, nullptr);
    return tooltip;
  };
  EXPECT_EQ(tooltipWindow(), nullptr) << "no tooltip window before the first tip";
  tk::SWindow* body = host.GetRoot()->FindChildByName(L"body");
  tk::SWindow* tile = body->FindChildByName(L"tile");
  ASSERT_TRUE(tile->SetAttribute(L"tips", L"a tile"));
  tk::SWindow* halves = body->InsertChild(std::make_unique<Halves>());
  ASSERT_TRUE(halves->SetAttribute(L"pos", L"0,40,80,60"));
  host.UpdateNow();  // tile {110,40,150,80}; halves {10,80,90,100}
  struct Step {
    const char* name;
    POINT pt;  // {-1,-1}: the mouse leaves the window
    const wchar_t* text;
    tk::SWindow* owner;
    LPARAM cookie;
  } steps[] = {
      {"the tile's tips", {130, 60}, L"a tile", tile, 0},
      {"a window without tips", {20, 40}, L"", nullptr, 0},
      {"left half", {20, 90}, L"left", halves, 1},
      {"right half of the same window", {80, 90}, L"right", halves, 2},
      {"the tile again", {130, 60}, L"a tile", tile, 0},
      {"leaving the window", {-1, -1}, L"", nullptr, 0},
  };
  for (auto& s : steps) {
    if (s.pt.x < 0)
      SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    else
      SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(s.pt.x, s.pt.y));
    const tk::ToolTipInfo& tip = host.GetToolTip();
    EXPECT_EQ(tip.text, s.text) << s.name;
    EXPECT_EQ(tip.owner, s.owner) << s.name;
    EXPECT_EQ(tip.cookie, s.cookie) << s.name;
  }
  EXPECT_EQ(tooltipWindow(), nullptr) << "made after the message that asked for it";
  // Multi-line tooltips need a widest line, or Windows runs their lines
  // together.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(130, 60));
  // The tooltip control exists only after pending messages are dispatched.
  DispatchPendingMessages();
  HWND tooltip = tooltipWindow();
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0),
            tk::DpToPx(tk::kToolTipMaxWidthDp, host.GetScale()));
  // A window that goes while its tooltip shows is forgotten.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(130, 60));
  // Destroying the owner while its tip shows clears both the owner and the text.
  body->DestroyChild(tile);
  EXPECT_EQ(host.GetToolTip().owner, nullptr);
  EXPECT_EQ(host.GetToolTip().text, L"");
}

}  // namespace
