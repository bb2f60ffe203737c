// The hand-over to a running copy: which window is chosen, how it is brought
// to the front and what WM_COPYDATA carries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/handover.h"
#include "message_pump.h"

namespace {

constexpr wchar_t kClass[] = L"LumidorHandoverTest";
constexpr wchar_t kTitle[] = L"Lumidor";

struct Received {
  int count = 0;
  // Starts at 99 rather than 0, so an expected 0 proves the sender set dwData to 0 and not that
  // the field kept its start; resetting with {} brings back 99.
  ULONG_PTR dwData = 99;
  DWORD cbData = 0;
  std::wstring text;
};
Received g_received;

LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto* data = reinterpret_cast<COPYDATASTRUCT*>(lp);
    ++g_received.count;
    g_received.dwData = data->dwData;
    g_received.cbData = data->cbData;
    // Reads up to the first zero; the sender includes that zero in cbData, so the text ends there.
    g_received.text.assign(static_cast<const wchar_t*>(data->lpData));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class Handover : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  }
  HWND Make(DWORD exStyle, HWND owner) {
    HWND hwnd = CreateWindowExW(exStyle, kClass, kTitle, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }
  void TearDown() override {
    // Destroys the windows in the reverse order they were made, so owned windows go before their
    // owners.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
      DestroyWindow(*it);
  }
  std::vector<HWND> windows_;
};

TEST_F(Handover, TheMainWindowIsTheOneWithoutOwnerOrToolStyle) {
  HWND toolWindow = Make(WS_EX_TOOLWINDOW, nullptr);
  // With only a tool window of the class present, no window qualifies.
  EXPECT_EQ(FindRunningMainWindow(kClass, kTitle), nullptr) << "a toast is never chosen";
  HWND main = Make(0, nullptr);
  Make(0, main);  // a dialog owned by the main window
  Make(WS_EX_TOOLWINDOW, toolWindow);
  // The owned dialog and the owned tool window have the same class and title, but only the
  // unowned, non-tool window is returned.
  EXPECT_EQ(FindRunningMainWindow(kClass, kTitle), main);
  EXPECT_EQ(FindRunningMainWindow(kClass, L"Other"), nullptr);
}

TEST_F(Handover, CommandLineTravelsWithItsTerminatingZero) {
  HWND main = Make(0, nullptr);
  struct Row {
    const wchar_t* commandLine;
    DWORD cbData;
  } rows[] = {{L"-i C:\\a.jpg", 24}, {L"", 2}, {L"--input \"D:\\照片 1.png\"", 44}};
  for (const Row& r : rows) {
    g_received = {};
    EXPECT_TRUE(SendCommandLine(main, r.commandLine, kHandOverTimeoutMs));
    EXPECT_EQ(g_received.count, 1);
    EXPECT_EQ(g_received.dwData, 0u);
    EXPECT_EQ(g_received.cbData, r.cbData);
    EXPECT_EQ(g_received.text, r.commandLine);
  }
  g_received = {};
  // A null line or a null window sends nothing yet still reports true, as the zero count checked
  // below shows.
  EXPECT_TRUE(SendCommandLine(main, nullptr, kHandOverTimeoutMs));
  EXPECT_TRUE(SendCommandLine(nullptr, L"-i C:\\a.jpg", kHandOverTimeoutMs));
  EXPECT_EQ(g_received.count, 0);
}

// A copy whose window thread is stuck: the hand-over gives up after its time
// instead of waiting with it.
TEST_F(Handover, HungWindowIsGivenUpAfterTheTimeout) {
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND hung = nullptr;
  // The window is created on a thread that then blocks without pumping, so messages sent to it
  // stay unhandled until release is set.
  std::thread owner([&] {
    hung = CreateWindowExW(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    SetEvent(created);
    WaitForSingleObject(release, 30000);  // handles no message meanwhile
    DestroyWindow(hung);
  });
  WaitForSingleObject(created, 10000);
  ASSERT_NE(hung, nullptr);
  HWND answering = Make(0, nullptr);
  // A window created on this thread answers within 500 ms, the baseline that the hung window is
  // compared against.
  EXPECT_TRUE(WindowAnswers(answering, 500));
  g_received = {};
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(WindowAnswers(hung, 500));
  EXPECT_FALSE(SendCommandLine(hung, L"-i C:\\a.jpg", 500));
  // The two 500 ms calls should take about one second; the 5-second bound only catches a call that
  // waits out the owner thread's 30-second block.
  EXPECT_LT(GetTickCount64() - start, 5000u);
  // Releasing the owner thread lets it destroy its window on its own thread before the join.
  SetEvent(release);
  owner.join();
  CloseHandle(created);
  CloseHandle(release);
}

TEST_F(Handover, MinimisedWindowIsRestored) {
  HWND main = Make(0, nullptr);
  ShowWindow(main, SW_MINIMIZE);
  // Minimising goes through window messages, so they are dispatched before the state is checked;
  // the same holds after restoring.
  PumpMessages(50);
  ASSERT_TRUE(IsIconic(main));
  BringRunningWindowToFront(main);
  PumpMessages(50);
  EXPECT_FALSE(IsIconic(main));
  BringRunningWindowToFront(nullptr);  // nothing
}

}  // namespace
