#pragma once
// Test helpers: finding the program's dialogs among this thread's host
// windows, and acting on one once a modal loop has shown it; answering the
// tips dialogs over a window from a timer inside their modal loops; answering
// the dialog boxes (common dialogs, message boxes) a call shows, from a thread.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_app.h"
#include "run_later.h"
#include "toolkit/host.h"
#include "ui_named_ids.h"

// The first host window of this thread that is a T (hidden ones included).
template <class T>
BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM param) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  if (ProgramApp()->GetHostClassName() != name)
    return TRUE;  // only host windows keep their object in the user data
  auto* host = reinterpret_cast<tk::SHostWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto* dialog = dynamic_cast<T*>(host);
  if (!dialog)
    return TRUE;
  *reinterpret_cast<T**>(param) = dialog;
  return FALSE;
}

template <class T>
T* FindDialog() {
  T* found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), MatchDialog<T>, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Runs `fn` on the first T that shows up while a modal loop runs.
template <class T>
void WhenDialogOpens(std::function<void(T&)> fn, int triesLeft = 300) {
  RunLater(50, [fn, triesLeft] {
    if (T* dialog = FindDialog<T>())
      fn(*dialog);
    else if (triesLeft > 0)
      WhenDialogOpens<T>(fn, triesLeft - 1);
  });
}

struct HostSearch {
  HWND owner;
  int id;
  tk::SHostWnd* found;
};

inline BOOL CALLBACK MatchHost(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<HostSearch*>(lp);
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  if (GetWindow(hwnd, GW_OWNER) != search->owner || ProgramApp()->GetHostClassName() != name)
    return TRUE;  // only host windows keep their object in the user data
  auto* host = reinterpret_cast<tk::SHostWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!host || !host->GetRoot() || !host->GetRoot()->FindChildByID(search->id))
    return TRUE;
  search->found = host;
  return FALSE;
}

// A toolkit host of this thread owned by `owner` whose tree holds `id`
// (hidden ones included).
inline tk::SHostWnd* FindHost(HWND owner, int id) {
  HostSearch search{owner, id, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchHost, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What a tips dialog showed when it was answered.
struct TipsSeen {
  std::wstring text;
  std::wstring btn1, btn2;
  bool btn2Shown = false;
  std::wstring btn2Skin;
};

// Answers the tips dialogs (a tree holding tx_1) over `owner` from a thread
// timer of the constructing thread, which runs inside their modal loops: each
// shown gets the next queued button (its close button once the queue is empty; a
// button that keeps it open is followed by the next one), and what each
// showed is kept. `beforeTips`, when set, runs first on each tick and returns
// true when it has dealt with the tick (another dialog); `whileOpen` runs
// once, while the first tips dialog shows. One answerer at a time.
class TipsAnswerer {
 public:
  explicit TipsAnswerer(HWND owner) : owner_(owner), timer_(SetTimer(nullptr, 0, 50, Tick)) {
    current_ = this;
  }
  ~TipsAnswerer() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  TipsAnswerer(const TipsAnswerer&) = delete;
  TipsAnswerer& operator=(const TipsAnswerer&) = delete;

  std::deque<int> buttons;
  std::vector<TipsSeen> seen;
  std::function<bool()> beforeTips;
  std::function<void()> whileOpen;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_)
      current_->Answer();
  }
  void Answer() {
    if (beforeTips && beforeTips())
      return;
    tk::SHostWnd* tips = FindHost(owner_, ux::id::tx_1);
    if (!tips || !IsWindowVisible(tips->GetHwnd()))
      return;
    tk::SWindow* root = tips->GetRoot();
    tk::SWindow* btn2 = root->FindChildByID(ux::id::btn2);
    seen.push_back({root->FindChildByID(ux::id::tx_1)->GetWindowText(),
                    root->FindChildByID(ux::id::btn1)->GetWindowText(), btn2->GetWindowText(),
                    btn2->IsVisible(), btn2->GetSkin() ? btn2->GetSkin()->Name() : L""});
    if (std::function<void()> act = std::move(whileOpen)) {
      whileOpen = nullptr;
      act();
    }
    int button = ux::id::btn_close;
    if (!buttons.empty()) {
      button = buttons.front();
      buttons.pop_front();
    }
    root->FindChildByID(button)->FireCommand();
  }

  static inline TipsAnswerer* current_ = nullptr;
  HWND owner_;
  UINT_PTR timer_;
};

inline BOOL CALLBACK KeepDialogBox(HWND hwnd, LPARAM boxes) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(hwnd))
    reinterpret_cast<std::vector<HWND>*>(boxes)->push_back(hwnd);
  return TRUE;
}

// The visible dialog boxes ("#32770") of `thread`.
inline std::vector<HWND> DialogBoxesOf(DWORD thread) {
  std::vector<HWND> found;
  EnumThreadWindows(thread, KeepDialogBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A visible dialog box of `thread` other than `except`.
inline HWND FindDialogBox(DWORD thread, HWND except = nullptr) {
  for (HWND hwnd : DialogBoxesOf(thread))
    if (hwnd != except)
      return hwnd;
  return nullptr;
}

// Answers the next dialog box that the constructing thread shows: `answer`
// runs on a thread of its own with the dialog once its modal loop runs.
// There is no time limit for the dialog to come: the wait ends with Finish,
// called once the call that shows it has returned. A dialog still open
// kLeftOpenMs after its answer is cancelled and reported, so a test fails
// rather than hangs in the modal loop.
class DialogAnswerer {
 public:
  static constexpr int kLeftOpenMs = 20000;

  explicit DialogAnswerer(std::function<void(HWND dialog)> answer)
      : thread_([this, owner = GetCurrentThreadId(), answer = std::move(answer)] {
          Run(owner, answer);
        }) {}
  ~DialogAnswerer() { Finish(); }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // Ends the wait; true when the dialog showed.
  bool Finish() {
    finished_ = true;
    if (thread_.joinable()) {
      thread_.join();
      if (leftOpen_)
        ADD_FAILURE() << "a dialog stayed open after its answer and was cancelled";
    }
    return shown_;
  }

 private:
  void Run(DWORD owner, const std::function<void(HWND)>& answer) {
    HWND dialog = nullptr;
    while (!finished_ && !(dialog = FindDialogBox(owner)))
      Sleep(10);
    if (!dialog)
      return;
    // Returns once the owner's modal loop takes messages.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kLeftOpenMs, &ignored);
    shown_ = true;
    answer(dialog);
    for (int waited = 0; !finished_; waited += 10) {
      Sleep(10);
      if (waited < kLeftOpenMs)
        continue;
      for (HWND open : DialogBoxesOf(owner)) {
        leftOpen_ = true;
        PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
      }
      waited = kLeftOpenMs - 1000;  // cancels again a second later
    }
  }

  std::atomic<bool> finished_{false}, shown_{false}, leftOpen_{false};
  std::thread thread_;
};
