#include "ui/loading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "program_app.h"
#include "run_later.h"
#include "screen_capture.h"
#include "toolkit/host.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace {

// The busy dialog with what the tests watch: whether and when its window was
// first visible, and the dots and the visibility at each dot tick.
class ProbeLoading : public ux::Loading {
 public:
  bool everVisible = false;
  DWORD firstVisibleAt = 0;
  bool everActive = false;
  DWORD lastCloseAt = 0;  // when WM_CLOSE was last handled
  std::vector<std::wstring> dots;
  std::vector<bool> visibleAtTick;
  std::atomic<int> ticks{0};
  // Runs on the UI thread at each dot tick until it gives true.
  std::function<bool()> onTick;
  // Runs on the UI thread as the window is being made.
  std::function<void()> onCreate;

  // Safe to read from the worker: a plain query of the window's state.
  bool VisibleNow() { return IsWindowVisible(GetHwnd()) != FALSE; }
  // For the worker: waits for the `n`th dot tick (false after 20 s).
  bool WaitForTicks(int n) {
    for (int waited = 0; ticks < n; waited += 10) {
      if (waited >= 20000)
        return false;
      Sleep(10);
    }
    return true;
  }

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg == WM_NCCREATE && onCreate)
      std::exchange(onCreate, nullptr)();
    NoteVisible(hwnd);
    bool handled = ux::Loading::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    if (msg == WM_TIMER && wp == 203) {
      dots.push_back(GetText(ux::id::tx_advance));
      visibleAtTick.push_back(IsWindowVisible(hwnd) != FALSE);
      ++ticks;
      if (onTick && onTick())
        onTick = nullptr;
    }
    NoteVisible(hwnd);
    everActive = everActive || GetActiveWindow() == hwnd;
    if (msg == WM_CLOSE)
      lastCloseAt = GetTickCount();
    return handled;
  }

 private:
  void NoteVisible(HWND hwnd) {
    if (!everVisible && IsWindowVisible(hwnd)) {
      everVisible = true;
      firstVisibleAt = GetTickCount();
    }
  }
};

// A window to be busy over.
class Busy : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ProgramApp(), nullptr);
    ASSERT_NE(owner_.Create(nullptr, 100, 100, 532, 454), nullptr);
    owner_.ShowWindow(SW_SHOWNOACTIVATE);
    owner_.UpdateNow();
  }
  void TearDown() override {
    CancelPendingCalls();
    owner_.DestroyWindow();
  }
  // The settings every caller makes, then the modal loop.
  void Run(ProbeLoading& loading, std::function<void()> work, int delayMs = 600) {
    loading.centreTarget = owner_.GetRoot()->FindChildByID(ux::id::btn_cancel);
    loading.showDelayMs = delayMs;
    loading.statusText = L"正在处理图片";
    loading.workFunction = std::move(work);
    loading.onCancel = [this] {
      ++cancelCalls_;
      stop_ = true;
    };
    RunLater(30000, [&loading] { loading.EndDialog(99); });  // a hung dialog fails, not hangs
    startedAt_ = GetTickCount();
    loading.DoModal(owner_.GetHwnd());
    CancelPendingCalls();
  }
  // Work that runs until cancelled (at most 20 s), then reports success.
  std::function<void()> WorkUntilCancelled(ux::Loading& loading) {
    return [this, &loading] {
      for (int i = 0; i < 2000 && !stop_; ++i)
        Sleep(10);
      workSawStop_ = stop_.load();
      Sleep(300);
      workReturnedAt_ = GetTickCount();
      loading.PostResult(ux::LOADING_SUCCEEDED);
    };
  }

  tk::SHostWnd owner_{L"LAYOUT:WND_SPECIFICATION"};
  std::atomic<int> cancelCalls_{0};
  std::atomic<bool> stop_{false}, workSawStop_{false};
  std::atomic<DWORD> workReturnedAt_{0};
  DWORD startedAt_ = 0;
};

// Work quicker than the show delay: the window is never seen and the result
// is what the work reported (the test's fallback would give 99).
TEST_F(Busy, QuickWorkNeverShowsAndGivesItsResult) {
  struct Case {
    const char* name;
    std::function<void(ux::Loading&)> work;
    int result;
    const wchar_t* tips;
  };
  const Case cases[] = {
      {"succeeded", [](ux::Loading& l) { l.PostResult(ux::LOADING_SUCCEEDED); }, 202,
       L"正在处理图片"},
      {"failed", [](ux::Loading& l) { l.PostResult(ux::LOADING_FAILED); }, 203, L"正在处理图片"},
      {"no result reported", [](ux::Loading&) {}, 201, L"正在处理图片"},
      {"status texts, then the result",
       [](ux::Loading& l) {
         l.PostStatus(L"正在抠图");
         Sleep(50);
         l.PostStatus(L"正在裁剪");
         l.PostResult(ux::LOADING_SUCCEEDED);
       },
       202, L"正在裁剪"},
      {"unknown task code ignored",
       [](ux::Loading& l) {
         l.PostResult(ux::LOADING_FAILED);
         PostMessageW(l.GetHwnd(), UM_TASK, reinterpret_cast<WPARAM>(new TaskMessage{999, 0}), 0);
       },
       203, L"正在处理图片"},
      {"work that throws has failed", [](ux::Loading&) { throw std::runtime_error("lost"); }, 203,
       L"正在处理图片"},
  };
  for (const Case& c : cases) {
    ProbeLoading loading;
    bool visibleDuringWork = false;
    // A delay no run on a loaded machine reaches.
    Run(
        loading,
        [&] {
          for (int i = 0; i < 10; ++i, Sleep(10))
            visibleDuringWork = visibleDuringWork || loading.VisibleNow();
          c.work(loading);
        },
        20000);
    EXPECT_EQ(loading.GetResult(), c.result) << c.name;
    EXPECT_FALSE(visibleDuringWork) << c.name;
    EXPECT_FALSE(loading.everVisible) << c.name;
    EXPECT_EQ(loading.GetText(ux::id::tx_tips), c.tips) << c.name;
    EXPECT_EQ(cancelCalls_, 0) << c.name;
  }
}

// The work starts before the window is made; what it reports until the window
// exists, its end included, arrives once it does.
TEST_F(Busy, WorkStartsBeforeTheWindowAndItsReportsArrive) {
  ProbeLoading loading;
  HANDLE reported = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(reported, nullptr);
  bool reportedBeforeTheWindow = false;
  loading.onCreate = [&] {
    reportedBeforeTheWindow = WaitForSingleObject(reported, 10000) == WAIT_OBJECT_0;
  };
  Run(
      loading,
      [&] {
        loading.PostStatus(L"正在抠图");
        loading.PostResult(ux::LOADING_SUCCEEDED);
        SetEvent(reported);
      },
      20000);
  CloseHandle(reported);
  EXPECT_TRUE(reportedBeforeTheWindow);
  EXPECT_EQ(loading.GetResult(), ux::LOADING_SUCCEEDED);
  EXPECT_EQ(loading.GetText(ux::id::tx_tips), L"正在抠图");
  EXPECT_NE(loading.lastCloseAt, 0u);  // ended by the work's own WM_CLOSE
  EXPECT_FALSE(loading.everVisible);
}

// Slow work: visible after the 600 ms delay (so still hidden at the first dot
// tick, at 500 ms), centred over the target, with the status text and dots
// that cycle ".", "..", "..." across dialogs.
TEST_F(Busy, SlowWorkShowsAfterTheDelayWithCyclingDots) {
  ProbeLoading loading;
  loading.onTick = [&] {
    RECT rc;
    GetWindowRect(loading.GetHwnd(), &rc);
    RECT target = owner_.GetRoot()->FindChildByID(ux::id::btn_cancel)->GetWindowRect();
    MapWindowPoints(owner_.GetHwnd(), nullptr, reinterpret_cast<POINT*>(&target), 2);
    EXPECT_EQ(rc.right - rc.left, 200);
    EXPECT_EQ((rc.left + rc.right) / 2, (target.left + target.right) / 2);
    EXPECT_EQ((rc.top + rc.bottom) / 2, (target.top + target.bottom) / 2);
    return true;
  };
  Run(loading, [&] {
    loading.WaitForTicks(4);
    loading.PostResult(ux::LOADING_SUCCEEDED);
  });
  ASSERT_GE(loading.visibleAtTick.size(), 4u);
  EXPECT_FALSE(loading.visibleAtTick.front());
  EXPECT_TRUE(loading.visibleAtTick.back());
  EXPECT_GE(loading.firstVisibleAt - startedAt_, 600u);
  EXPECT_EQ(loading.GetResult(), 202);
  EXPECT_EQ(loading.GetText(ux::id::tx_tips), L"正在处理图片");
  ASSERT_GE(loading.dots.size(), 3u);
  for (size_t i = 1; i < loading.dots.size(); ++i)
    EXPECT_EQ(loading.dots[i].size(), loading.dots[i - 1].size() % 3 + 1) << i;

  // The next dialog continues the cycle.
  ProbeLoading next;
  Run(next, [&next] { next.WaitForTicks(1); });
  ASSERT_FALSE(next.dots.empty());
  EXPECT_EQ(next.dots[0].size(), loading.dots.back().size() % 3 + 1);
}

// Shown or not, the dialog never takes the activation: the owner stays the
// active window and has the keyboard focus again once the dialog has gone.
TEST_F(Busy, OwnerKeepsTheActivationAndGetsTheKeyboardBack) {
  HWND owner = owner_.GetHwnd();
  SetForegroundWindow(owner);
  SetFocus(owner);
  ASSERT_EQ(GetFocus(), owner);
  for (int delayMs : {100, 20000}) {
    ProbeLoading loading;
    Run(
        loading,
        [&loading] {
          loading.WaitForTicks(2);
          loading.PostResult(ux::LOADING_SUCCEEDED);
        },
        delayMs);
    EXPECT_EQ(loading.everVisible, delayMs == 100) << delayMs;
    EXPECT_FALSE(loading.everActive) << delayMs;
    EXPECT_EQ(GetActiveWindow(), owner) << delayMs;
    EXPECT_EQ(GetFocus(), owner) << delayMs;
  }
}

// The close button: the cancel function runs once at once, the dialog says it
// is cancelling, closes when the work returns and reports 204 whatever the
// work posted.
TEST_F(Busy, CloseButtonCancels) {
  ProbeLoading loading;
  loading.onTick = [&] {
    RECT rc;
    GetWindowRect(loading.GetHwnd(), &rc);
    ScreenCapture capture(rc);
    // Shown at 100 ms, on the screen a tick or two later.
    const int dark = capture.CountDarker(0x80);
    if (dark <= 40 && loading.ticks < 20)
      return false;
    EXPECT_TRUE(capture.Save(L"" LUMIDOR_SCREENSHOT_DIR L"/busy_dialog.png"));
    EXPECT_GT(dark, 40);
    tk::SWindow* close = loading.Get(ux::id::btn_close);
    EXPECT_NE(close, nullptr);
    if (close)
      ClickAt(loading.GetHwnd(), close->GetWindowRect());
    EXPECT_EQ(cancelCalls_, 1);
    return true;
  };
  Run(loading, WorkUntilCancelled(loading), 100);
  EXPECT_TRUE(workSawStop_);
  EXPECT_EQ(cancelCalls_, 1);
  EXPECT_TRUE(loading.cancelRequested);
  EXPECT_EQ(loading.GetResult(), 204);
  EXPECT_EQ(loading.GetText(ux::id::tx_tips), L"正在取消");
  EXPECT_FALSE(loading.Get(ux::id::btn_close)->IsVisible());
  EXPECT_FALSE(loading.Get(ux::id::tx_advance)->IsVisible());
  // Ended as the work returned, not before; generously soon after.
  EXPECT_GE(static_cast<int>(loading.lastCloseAt - workReturnedAt_), 0);
  EXPECT_LT(static_cast<int>(loading.lastCloseAt - workReturnedAt_), 2000);
}

// WM_CLOSE from the system waits for the work without cancelling it; a hidden
// close button offers no cancel.
TEST_F(Busy, SystemCloseWaitsForTheWork) {
  ProbeLoading loading;
  loading.hideCloseButton = true;
  bool stillRunning = false;
  loading.onTick = [&] {
    EXPECT_FALSE(loading.Get(ux::id::btn_close)->IsVisible());
    PostMessageW(loading.GetHwnd(), WM_CLOSE, 0, 0);
    RunLater(400, [&] {
      stillRunning = IsWindow(loading.GetHwnd()) != FALSE;
      stop_ = true;
    });
    return true;
  };
  Run(loading, WorkUntilCancelled(loading));
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(cancelCalls_, 0);
  EXPECT_FALSE(loading.cancelRequested);
  EXPECT_EQ(loading.GetResult(), 202);
  EXPECT_EQ(loading.GetText(ux::id::tx_tips), L"正在取消");
}

// Without a work function the dialog ends at once, not started (the test's
// fallback would give 99); without a delay it shows at once, before the first
// dot tick.
TEST_F(Busy, NoWorkAndNoDelay) {
  ProbeLoading idle;
  Run(idle, nullptr);
  EXPECT_EQ(idle.GetResult(), 200);

  ProbeLoading prompt;
  Run(
      prompt, [&] { prompt.WaitForTicks(1); }, 0);
  ASSERT_FALSE(prompt.visibleAtTick.empty());
  EXPECT_TRUE(prompt.visibleAtTick.front());
  EXPECT_EQ(prompt.GetResult(), 201);
}

}  // namespace
