#include <gtest/gtest.h>

#include <functional>

#include "message_pump.h"
#include "test_app.h"
#include "toolkit/dialog.h"
#include "toolkit/host.h"

namespace {

LPARAM At(int x, int y) {
  return MAKELPARAM(x, y);
}

struct RecordingHost : tk::SHostWnd {
  RecordingHost() : tk::SHostWnd(L"LAYOUT:T_HOST") {}
  bool OnEvent(tk::EventArgs& evt) override {
    if (evt.id == tk::EVT_CMD) {
      clicks.push_back(evt.nameFrom);
      pushedAtClick = (evt.sender->GetState() & tk::kStatePushed) != 0;
    }
    return true;
  }
  std::vector<std::wstring> clicks;
  bool pushedAtClick = true;
};

TEST(Host, OpensFromLayoutRoutesMouseAndCloses) {
  TestApp();
  RecordingHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  wchar_t title[64];
  GetWindowTextW(hwnd, title, 64);
  EXPECT_EQ(std::wstring(title), L"测试窗口");
  RECT wr;
  GetWindowRect(hwnd, &wr);
  EXPECT_EQ(wr.right - wr.left, 200);
  EXPECT_EQ(wr.bottom - wr.top, 100);
  EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  host.ShowWindow(SW_SHOWNOACTIVATE);
  PumpMessages(50);

  // The tile lies at {110,40,150,80}: body padding 10 below the 30 px caption.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, At(130, 60));
  EXPECT_EQ(host.GetHover(), host.GetRoot()->FindChildByName(L"tile"));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(130, 60));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(130, 60));
  // Pressed outside, released outside the pressed control: no click.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(130, 60));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(20, 60));
  ASSERT_EQ(host.clicks.size(), 1u);
  EXPECT_EQ(host.clicks[0], L"tile");
  EXPECT_FALSE(host.pushedAtClick);

  auto hit = [&](int x, int y) {
    return SendMessageW(hwnd, WM_NCHITTEST, 0, At(wr.left + x, wr.top + y));
  };
  EXPECT_EQ(hit(20, 15), HTCAPTION);
  EXPECT_EQ(hit(170, 15), HTCLIENT);  // the button inside the caption
  EXPECT_EQ(hit(20, 60), HTCLIENT);

  host.DestroyWindow();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(host.GetHwnd(), nullptr);
}

struct ClickingDialog : tk::SHostDialog {
  ClickingDialog() : tk::SHostDialog(L"LAYOUT:T_HOST") {}
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg == WM_INITDIALOG) {
      initSeen = true;
      ownerDisabled = !IsWindowEnabled(GetWindow(hwnd, GW_OWNER));
      // Press and release over the id-1 button once the loop runs.
      PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(170, 15));
      PostMessageW(hwnd, WM_LBUTTONUP, 0, At(170, 15));
      result = 0;
      return false;  // the host sees it as well
    }
    return false;
  }
  bool initSeen = false, ownerDisabled = false;
};

TEST(Host, ModalDialogRunsNestedLoopAndEnds) {
  TestApp();
  RecordingHost owner;
  ASSERT_NE(owner.Create(nullptr), nullptr);
  ClickingDialog dialog;
  EXPECT_EQ(dialog.DoModal(owner.GetHwnd()), IDOK);
  EXPECT_TRUE(dialog.initSeen);
  EXPECT_TRUE(dialog.ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHwnd()));
  EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

// Looks at itself once its modal loop runs, then ends.
struct WatchingDialog : tk::SHostDialog {
  WatchingDialog() : tk::SHostDialog(L"LAYOUT:T_HOST") {}
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg == WM_INITDIALOG) {
      PostMessageW(hwnd, WM_APP, 0, 0);
    } else if (msg == WM_APP) {
      shown = IsWindowVisible(hwnd) != FALSE;
      active = GetActiveWindow() == hwnd;
      systemMenu = (GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU) != 0;
      EndDialog(IDOK);
      result = 0;
      return true;
    }
    return false;
  }
  bool shown = false, active = false, systemMenu = true;
};

// A tool window (T_HOST) is shown and activated by its modal loop, so the
// keyboard reaches it while its owner is disabled, and has no system menu; an
// application window (T_APP) has one.
TEST(Host, ModalToolWindowTakesTheActivationWithoutASystemMenu) {
  TestApp();
  {
    tk::SHostWnd owner(L"LAYOUT:T_APP");
    HWND hwnd = owner.Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    owner.ShowWindow(SW_SHOWNORMAL);
    EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU, 0);
    WatchingDialog dialog;
    EXPECT_EQ(dialog.DoModal(hwnd), IDOK);
    EXPECT_TRUE(dialog.shown);
    EXPECT_TRUE(dialog.active);
    EXPECT_FALSE(dialog.systemMenu);
  }
  MSG msg;  // the application window's end asked the loop to quit
  PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

struct QuittingDialog : tk::SHostDialog {
  QuittingDialog() : tk::SHostDialog(L"LAYOUT:T_HOST") {}
  bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT&) override {
    if (msg == WM_INITDIALOG)
      PostQuitMessage(5);
    return false;
  }
};

TEST(Host, QuitInsideModalLoopReachesOuterLoop) {
  TestApp();
  QuittingDialog dialog;
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
}

struct Frames final : tk::ITimelineHandler {
  void OnNextFrame() override {
    if (++count == 3)
      host->UnregisterTimelineHandler(this);  // safe inside the callback
  }
  tk::SHostWnd* host = nullptr;
  int count = 0;
};

TEST(Host, TimelineRunsUntilUnregistered) {
  TestApp();
  RecordingHost host;
  ASSERT_NE(host.Create(nullptr), nullptr);
  Frames frames;
  frames.host = &host;
  host.RegisterTimelineHandler(&frames);
  for (int i = 0; i < 100 && frames.count < 3; ++i)
    PumpMessages(20);
  PumpMessages(100);
  EXPECT_EQ(frames.count, 3);
}

TEST(Host, TimelineRunsInAWindowMadeAfterRegistering) {
  TestApp();
  RecordingHost host;
  Frames frames;
  frames.host = &host;
  host.RegisterTimelineHandler(&frames);  // before the window exists
  ASSERT_NE(host.Create(nullptr), nullptr);
  for (int i = 0; i < 100 && frames.count < 3; ++i)
    PumpMessages(20);
  EXPECT_EQ(frames.count, 3);
}

TEST(Host, DestroyedControlIsForgotten) {
  TestApp();
  RecordingHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, At(130, 60));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(130, 60));
  tk::SWindow* tile = host.GetRoot()->FindChildByName(L"tile");
  ASSERT_TRUE(tile->GetParent()->DestroyChild(tile));
  EXPECT_EQ(host.GetHover(), nullptr);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(130, 60));  // must not touch the destroyed control
  EXPECT_TRUE(host.clicks.empty());
}

struct PressCounter : tk::SWindow {
  PressCounter() { SetAttribute(L"focusable", L"1"); }
  void OnLButtonDown(POINT) override { ++presses; }
  static inline int presses = 0;
};

TEST(Host, FocusHandlerMayDestroyThePressedControl) {
  TestApp();
  RecordingHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  tk::SWindow* body = host.GetRoot()->FindChildByName(L"body");
  auto* pressed = body->InsertChild(std::make_unique<PressCounter>());
  ASSERT_TRUE(pressed->SetAttribute(L"pos", L"0,0,-0,-0"));
  host.UpdateNow();
  pressed->Subscribe(tk::EVT_SETFOCUS, [body, pressed](tk::EventArgs*) {
    body->DestroyChild(pressed);  // say, a row rebuilt when it takes the focus
    return true;
  });
  PressCounter::presses = 0;
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 60));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(20, 60));
  EXPECT_EQ(PressCounter::presses, 0);
  EXPECT_EQ(host.GetFocus(), nullptr);
  EXPECT_TRUE(host.clicks.empty());
}

struct WheelWindow : tk::SWindow {
  bool OnMouseWheel(int delta) override {
    wheel += delta;
    return true;
  }
  int wheel = 0;
};

TEST(Host, FocusKeysWheelAndQuitOnClose) {
  TestApp();
  tk::SHostWnd host(L"LAYOUT:T_APP");
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  host.UpdateNow();
  tk::SWindow* field = host.GetRoot()->FindChildByName(L"field");
  std::vector<int> seen;
  field->Subscribe(tk::EVT_SETFOCUS, [&](tk::EventArgs* e) {
    seen.push_back(e->id);
    return true;
  });
  field->Subscribe(tk::EVT_KEYDOWN, [&](tk::EventArgs* e) {
    seen.push_back(static_cast<int>(static_cast<tk::EventKeyDown*>(e)->key));
    return true;
  });
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(10, 10));
  EXPECT_EQ(host.GetFocus(), field);
  EXPECT_NE(field->GetState() & tk::kStateFocused, 0u);
  SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(seen, (std::vector<int>{tk::EVT_SETFOCUS, VK_RETURN}));
  // Clicking where neither the window hit nor a parent takes the focus leaves it.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 60));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(10, 60));
  EXPECT_EQ(host.GetFocus(), field);

  // Without sendWheel2Hover the wheel goes to the focused control and up.
  auto* wheel = static_cast<WheelWindow*>(field->InsertChild(std::make_unique<WheelWindow>()));
  host.SetFocus(wheel);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), At(10, 10));
  EXPECT_EQ(wheel->wheel, WHEEL_DELTA);

  // Closing the application window ends the loop with 1.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(TestApp().Run(hwnd), 1);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Host, ResizableFrameWithMinimumSize) {
  TestApp();
  tk::SHostWnd host(L"LAYOUT:T_APP");
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  struct Row {
    const char* name;
    int x, y;
    LRESULT code;
  } rows[] = {{"left edge", 1, 40, HTLEFT},       {"right edge", 118, 40, HTRIGHT},
              {"top edge", 60, 2, HTTOP},         {"bottom edge", 60, 78, HTBOTTOM},
              {"corner", 118, 78, HTBOTTOMRIGHT}, {"inside", 60, 40, HTCLIENT}};
  for (auto& r : rows)
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, At(wr.left + r.x, wr.top + r.y)), r.code)
        << r.name;
  for (int scale : {100, 150}) {
    host.SetScale(scale);
    MINMAXINFO info{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 100 * scale / 100) << scale;
    EXPECT_EQ(info.ptMinTrackSize.y, 60 * scale / 100) << scale;
  }
}

// A maximised window fills the work area of its monitor, never the taskbar,
// wherever the taskbar stands and whichever monitor the window is on.
TEST(Host, MaximisedWindowsFillTheWorkArea) {
  struct Row {
    const char* name;
    RECT monitor, work;
    POINT position, size;
  } rows[] = {
      {"taskbar below", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {0, 0}, {1920, 1040}},
      {"taskbar on the left", {0, 0, 1920, 1080}, {62, 0, 1920, 1080}, {62, 0}, {1858, 1080}},
      {"taskbar above", {0, 0, 1920, 1080}, {0, 48, 1920, 1080}, {0, 48}, {1920, 1032}},
      {"second monitor", {1920, -200, 3200, 824}, {1920, -200, 3200, 784}, {0, 0}, {1280, 984}},
      {"no taskbar", {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0}, {800, 600}},
  };
  for (const Row& r : rows) {
    MINMAXINFO info{};
    info.ptMaxSize = {r.monitor.right - r.monitor.left, r.monitor.bottom - r.monitor.top};
    tk::FitMaximisedToWorkArea(info, r.monitor, r.work);
    EXPECT_EQ(info.ptMaxPosition.x, r.position.x) << r.name;
    EXPECT_EQ(info.ptMaxPosition.y, r.position.y) << r.name;
    EXPECT_EQ(info.ptMaxSize.x, r.size.x) << r.name;
    EXPECT_EQ(info.ptMaxSize.y, r.size.y) << r.name;
  }

  TestApp();
  tk::SHostWnd host(L"LAYOUT:T_APP");
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  MONITORINFO mi{sizeof(mi)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
  MINMAXINFO info{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxSize.x, mi.rcWork.right - mi.rcWork.left);
  EXPECT_EQ(info.ptMaxSize.y, mi.rcWork.bottom - mi.rcWork.top);
  EXPECT_EQ(info.ptMaxPosition.x, mi.rcWork.left - mi.rcMonitor.left);
  EXPECT_EQ(info.ptMaxPosition.y, mi.rcWork.top - mi.rcMonitor.top);
}

struct CountingWindow : tk::SWindow {
  void OnPaint(tk::RenderTarget& rt) override {
    ++paints;
    tk::SWindow::OnPaint(rt);
  }
  int paints = 0;
};

// A counting window placed at `pos` in the host's body; null when the place
// is refused.
CountingWindow* AddCounter(tk::SHostWnd& host, const wchar_t* pos) {
  auto* window = static_cast<CountingWindow*>(
      host.GetRoot()->FindChildByName(L"body")->InsertChild(std::make_unique<CountingWindow>()));
  return window->SetAttribute(L"pos", pos) ? window : nullptr;
}

TEST(Host, InvalidationsAccumulateIntoOnePaintPerTurn) {
  TestApp();
  RecordingHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  CountingWindow* counter = AddCounter(host, L"0,0,10,10");
  ASSERT_NE(counter, nullptr);
  PumpMessages(50);
  counter->paints = 0;
  for (int i = 0; i < 5; ++i) {
    counter->Invalidate();
    ASSERT_TRUE(counter->SetAttribute(L"colorBkgnd", i % 2 ? L"#FF0000" : L"#00FF00"));
    ASSERT_TRUE(counter->SetAttribute(L"class", L".blue"));  // a style class applied live
  }
  EXPECT_EQ(counter->paints, 0);  // nothing drawn inside the handler
  PumpMessages(50);
  EXPECT_EQ(counter->paints, 1);
}

// After the first paint, only the windows that meet what was invalidated are
// drawn again.
TEST(Host, InvalidatedPartAloneIsPaintedAgain) {
  TestApp();
  RecordingHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  CountingWindow* changed = AddCounter(host, L"0,40,20,60");
  CountingWindow* beside = AddCounter(host, L"40,40,60,60");
  ASSERT_TRUE(changed && beside);
  PumpMessages(50);
  ASSERT_GT(beside->paints, 0);
  changed->paints = beside->paints = 0;

  changed->ModifyState(tk::kStateHover, 0);  // as the mouse comes over it
  PumpMessages(50);
  EXPECT_EQ(changed->paints, 1);
  EXPECT_EQ(beside->paints, 0);
  host.RequestLayout();  // a new layout draws everything
  PumpMessages(50);
  EXPECT_EQ(beside->paints, 1);
}

// A window that changes its own layout (place, text, visibility) is painted
// again where it was and where it is; windows elsewhere are not. Nor does the
// focus alone repaint a window that does not show it.
TEST(Host, OneWindowsNewLayoutPaintsOnlyWhatChanged) {
  TestApp();
  RecordingHost host;
  ASSERT_NE(host.Create(nullptr), nullptr);
  CountingWindow* changed = AddCounter(host, L"0,40,20,60");
  CountingWindow* beside = AddCounter(host, L"100,40,120,60");
  ASSERT_TRUE(changed && beside);
  PumpMessages(50);
  ASSERT_GT(beside->paints, 0);

  struct Step {
    const char* name;
    std::function<void()> change;
    int changedPaints;
  } steps[] = {
      {"moved", [&] { changed->SetAttribute(L"pos", L"30,40,50,60"); }, 1},
      {"new text", [&] { changed->SetWindowText(L"text"); }, 1},
      {"hidden", [&] { changed->SetVisible(false); }, 0},
      {"shown", [&] { changed->SetVisible(true); }, 1},
      {"focused", [&] { host.SetFocus(changed); }, 0},
  };
  for (auto& step : steps) {
    changed->paints = beside->paints = 0;
    step.change();
    PumpMessages(50);
    EXPECT_EQ(changed->paints, step.changedPaints) << step.name;
    EXPECT_EQ(beside->paints, 0) << step.name;
  }
}

// Parts invalidated apart are painted apart: a window between them is not
// painted again.
TEST(Host, PartsInvalidatedApartLeaveWhatLiesBetween) {
  TestApp();
  RecordingHost host;
  ASSERT_NE(host.Create(nullptr), nullptr);
  CountingWindow* windows[3];
  const wchar_t* places[3] = {L"0,40,20,60", L"60,40,80,60", L"120,40,140,60"};
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(windows[i] = AddCounter(host, places[i]), nullptr);
  PumpMessages(50);
  for (CountingWindow* w : windows)
    w->paints = 0;
  windows[0]->Invalidate();
  windows[2]->Invalidate();
  PumpMessages(50);
  EXPECT_EQ(windows[0]->paints, 1);
  EXPECT_EQ(windows[1]->paints, 0);
  EXPECT_EQ(windows[2]->paints, 1);
}

// A held window is laid out but not drawn, however often it is invalidated
// or laid out again; let go, it is drawn whole once.
TEST(Host, HeldPaintDrawsNothingUntilLetGo) {
  TestApp();
  RecordingHost host;
  ASSERT_NE(host.Create(nullptr), nullptr);
  host.HoldPaint(true);
  CountingWindow* counter = AddCounter(host, L"0,40,20,60");
  CountingWindow* beside = AddCounter(host, L"100,40,120,60");
  ASSERT_TRUE(counter && beside);
  host.UpdateNow();
  const RECT placed = counter->GetWindowRect();
  EXPECT_EQ(placed.right - placed.left, 20);  // laid out
  counter->Invalidate();
  host.RequestLayout();
  PumpMessages(50);
  EXPECT_EQ(counter->paints + beside->paints, 0);
  host.HoldPaint(false);
  PumpMessages(50);
  EXPECT_EQ(counter->paints, 1);
  EXPECT_EQ(beside->paints, 1);
}

TEST(Host, RecreatedWindowPaintsAgain) {
  TestApp();
  RecordingHost host;
  ASSERT_NE(host.Create(nullptr), nullptr);
  host.GetRoot()->Invalidate();  // work still queued when the window goes
  host.DestroyWindow();
  ASSERT_NE(host.Create(nullptr), nullptr);
  CountingWindow* counter = AddCounter(host, L"0,0,10,10");
  ASSERT_NE(counter, nullptr);
  PumpMessages(50);
  EXPECT_EQ(counter->paints, 1);
}

struct SelfDeletingHost : tk::SHostWnd {
  explicit SelfDeletingHost(bool* deleted) : tk::SHostWnd(L"LAYOUT:T_HOST"), deleted_(deleted) {}
  ~SelfDeletingHost() override { *deleted_ = true; }
  void OnFinalMessage(HWND) override { delete this; }
  bool* deleted_;
};

TEST(Host, WindowMayDeleteItselfInTheFinalMessage) {
  TestApp();
  bool deleted = false;
  auto* host = new SelfDeletingHost(&deleted);
  HWND hwnd = host->Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  DestroyWindow(hwnd);
  EXPECT_TRUE(deleted);
}

// Closes itself from inside a message and lets the host see the message too,
// as a toast does with its timer.
struct ClosingHost : tk::SHostWnd {
  ClosingHost(bool* deleted, bool* deletedTooEarly)
      : tk::SHostWnd(L"LAYOUT:T_HOST"), deleted_(deleted), early_(deletedTooEarly) {}
  ~ClosingHost() override { *deleted_ = true; }
  void OnFinalMessage(HWND) override { delete this; }
  bool ProcessWindowMessage(HWND, UINT msg, WPARAM wp, LPARAM, LRESULT&) override {
    if (msg != WM_TIMER || wp != 1)
      return false;
    bool *deleted = deleted_, *early = early_;
    DestroyWindow();
    *early = *deleted;  // the object must outlive the message that destroyed it
    return false;       // the host handles the message as well
  }
  bool *deleted_, *early_;
};

TEST(Host, FinalMessageWaitsForTheMessageThatDestroyedTheWindow) {
  TestApp();
  bool deleted = false, early = true;
  auto* host = new ClosingHost(&deleted, &early);
  HWND hwnd = host->Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  SendMessageW(hwnd, WM_TIMER, 1, 0);
  EXPECT_FALSE(early);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(hwnd));
}

// Deletes itself (and so its window) inside one of its own messages.
struct DeletedInsideHost : tk::SHostWnd {
  explicit DeletedInsideHost(bool* deleted) : tk::SHostWnd(L"LAYOUT:T_HOST"), deleted_(deleted) {}
  ~DeletedInsideHost() override { *deleted_ = true; }
  bool ProcessWindowMessage(HWND, UINT msg, WPARAM wp, LPARAM, LRESULT&) override {
    if (msg != WM_TIMER || wp != 2)
      return false;
    delete this;
    return true;
  }
  bool* deleted_;
};

TEST(Host, ObjectMayBeDeletedInsideItsOwnMessage) {
  TestApp();
  bool deleted = false;
  auto* host = new DeletedInsideHost(&deleted);
  HWND hwnd = host->Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  SendMessageW(hwnd, WM_TIMER, 2, 0);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Host, RescaleGrowsAboutTheCentre) {
  TestApp();
  RecordingHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  RECT before, after;
  GetWindowRect(hwnd, &before);
  host.SetScale(150);
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.right - after.left, 300);
  EXPECT_EQ(after.bottom - after.top, 150);
  EXPECT_NEAR((after.left + after.right) / 2, (before.left + before.right) / 2, 1);
  EXPECT_NEAR((after.top + after.bottom) / 2, (before.top + before.bottom) / 2, 1);
  host.UpdateNow();
  // Pixel sizes stay, dp sizes grow: the caption is 30 px at any scale.
  EXPECT_EQ(host.GetRoot()->FindChildByName(L"cap")->GetWindowRect().bottom, 30);
  EXPECT_EQ(host.GetRoot()->GetWindowRect().right, 300);
}

}  // namespace
