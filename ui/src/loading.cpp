#include "ui/loading.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "core/worker_threads.h"
#include "ui/helper_window.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr UINT_PTR kShowTimer = 202;
constexpr UINT_PTR kDotsTimer = 203;
constexpr UINT kDotsIntervalMs = 500;
constexpr DWORD kWatchIntervalMs = 100;

// One dot cycle (".", "..", "...") for every busy dialog of the process; UI
// thread only.
std::uint8_t dotCounter = 1;

// Frees a UM_TASK record with its payload, as the code names it.
void Discard(const TaskMessage* task) {
  if (task->code == kLoadingTaskStatus)
    delete reinterpret_cast<std::wstring*>(task->payload);
  else if (task->code == kLoadingTaskResult)
    delete reinterpret_cast<int*>(task->payload);
  delete task;
}

// Posts WM_CLOSE once the work has returned.
void WatchUntilDone(std::shared_ptr<std::atomic<bool>> done, HWND hwnd) {
  while (!*done)
    Sleep(kWatchIntervalMs);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace

// The worker's posts to the dialog. Until the window exists they wait here;
// once the dialog has ended they are refused. Shared with the worker, whose
// last post may come after the dialog object has gone.
struct Loading::Outbox {
  std::mutex mutex;
  HWND window = nullptr;
  bool ended = false;
  std::vector<std::pair<UINT, WPARAM>> waiting;

  ~Outbox() {
    for (const auto& [msg, wp] : waiting)
      if (msg == UM_TASK)
        Discard(reinterpret_cast<const TaskMessage*>(wp));
  }

  // False when the message was not taken: the caller still owns what it holds.
  bool Post(UINT msg, WPARAM wp) {
    std::lock_guard<std::mutex> lock(mutex);
    if (ended)
      return false;
    if (!window) {
      waiting.emplace_back(msg, wp);
      return true;
    }
    return PostMessageW(window, msg, wp, 0) != FALSE;
  }

  void Open(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex);
    window = hwnd;
    for (const auto& [msg, wp] : waiting)
      if (!PostMessageW(window, msg, wp, 0) && msg == UM_TASK)
        Discard(reinterpret_cast<const TaskMessage*>(wp));
    waiting.clear();
  }

  void End() {
    std::lock_guard<std::mutex> lock(mutex);
    window = nullptr;
    ended = true;
  }
};

Loading::Loading() : tk::SHostDialog(L"LAYOUT:WND_LOADING"), outbox_(std::make_shared<Outbox>()) {}

Loading::~Loading() {
  while (workStarted_ && !WorkDone())
    Sleep(10);
}

// The work need not wait for the window: making it is a good part of a
// short run.
INT_PTR Loading::DoModal(HWND owner) {
  if (workFunction && !workStarted_)
    StartWorker();
  return SHostDialog::DoModal(owner);
}

int Loading::GetResult() const {
  return cancelRequested ? LOADING_CANCELLED : loadingResult.load();
}

template <class T>
void Loading::Post(int code, T* payload) {
  auto* task = new TaskMessage{code, reinterpret_cast<intptr_t>(payload)};
  if (!outbox_->Post(UM_TASK, reinterpret_cast<WPARAM>(task))) {
    delete payload;
    delete task;
  }
}

void Loading::PostStatus(const std::wstring& text) {
  Post(kLoadingTaskStatus, new std::wstring(text));
}

void Loading::PostResult(int code) {
  Post(kLoadingTaskResult, new int(code));
}

bool Loading::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (ProcessDpiMessage(hwnd, msg, wp, lp, result))
    return true;
  switch (msg) {
    case WM_INITDIALOG:
      result = OnInitDialog();
      return false;  // the host's own handling runs too
    case WM_WINDOWPOSCHANGING: {
      // Never activated, the modal loop's show included: the owner stays the
      // active window (its keyboard focus comes back when the loop ends), and
      // under Wine a window that was once active waits up to 2 s for a window
      // manager when it goes.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      pos->flags |= SWP_NOACTIVATE;
      if (!hiddenUntilShown)
        return false;
      pos->flags &= ~SWP_SHOWWINDOW;
      result = 0;
      return true;
    }
    case WM_CLOSE:
      OnClose();
      result = 0;
      return true;
    case WM_TIMER:
      OnTimer(wp);
      return false;
    case UM_TASK:
      result = OnTask(reinterpret_cast<const TaskMessage*>(wp));
      return true;
    default:
      return false;
  }
}

LRESULT Loading::OnInitDialog() {
  root = GetRoot();
  // Drawn once it is to be seen: a short run never shows it, and drawing it
  // meanwhile would only slow the run's first step.
  if (workFunction && showDelayMs != 0)
    HoldPaint(true);
  if (workFunction && !workStarted_)
    StartWorker();
  // What the work reported so far is handled once this message has returned.
  outbox_->Open(GetHwnd());
  Cache(id::btn_close);
  Cache(id::tx_tips);
  Cache(id::tx_advance);
  if (hideCloseButton)
    SetVisible(id::btn_close, false);
  if (!statusText.empty())
    SetText(id::tx_tips, statusText);
  UpdateNow();  // centring needs the root's laid-out size
  soui::helper::CenterWindowOver(GetRoot(), centreTarget, centreDx, centreDy);
  if (workFunction) {
    if (showDelayMs != 0)
      SetTimer(GetHwnd(), kShowTimer, showDelayMs, nullptr);
    else
      hiddenUntilShown = false;  // no delay: the dialog shows at once
    SetTimer(GetHwnd(), kDotsTimer, kDotsIntervalMs, nullptr);
  } else {
    *workDone = true;
    PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);  // nothing to wait for
  }
  initDone = true;
  return 0;
}

void Loading::StartWorker() {
  loadingResult = LOADING_RUNNING;
  workStarted_ = true;
  // The worker never touches this object after the work returns: the dialog
  // may end and go as soon as the done flag is set.
  RunDetached([work = workFunction, done = workDone, outbox = outbox_, self = this] {
    try {
      work();
    } catch (...) {
      self->PostResult(LOADING_FAILED);  // a work function that throws has failed
    }
    *done = true;
    outbox->Post(WM_CLOSE, 0);
  });
}

void Loading::OnTimer(UINT_PTR timer) {
  if (!initDone)
    return;
  if (timer == kShowTimer) {
    KillTimer(GetHwnd(), kShowTimer);
    hiddenUntilShown = false;
    HoldPaint(false);
    ShowWindow(SW_SHOWNA);
  } else if (timer == kDotsTimer) {
    SetText(id::tx_advance, std::wstring(dotCounter, L'.'));
    dotCounter = dotCounter + 1 > 3 ? 1 : dotCounter + 1;
  }
}

void Loading::Cancel() {
  cancelRequested = true;
  if (onCancel)
    onCancel();
  PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
}

void Loading::OnClose() {
  KillTimer(GetHwnd(), kShowTimer);
  KillTimer(GetHwnd(), kDotsTimer);
  if (WorkDone()) {
    outbox_->End();
    EndDialog(0);
    return;
  }
  SetVisible(id::btn_close, false);
  SetText(id::tx_tips, L"正在取消");
  SetVisible(id::tx_advance, false);
  RunDetached([done = workDone, window = GetHwnd()] { WatchUntilDone(done, window); });
}

LRESULT Loading::OnTask(const TaskMessage* task) {
  if (!task)
    return 0;
  if (task->code == kLoadingTaskStatus)
    SetText(id::tx_tips, *reinterpret_cast<const std::wstring*>(task->payload));
  else if (task->code == kLoadingTaskResult)
    loadingResult = *reinterpret_cast<const int*>(task->payload);
  Discard(task);
  return 0;
}

bool Loading::OnEvent(tk::EventArgs& evt) {
  if (evt.id == tk::EVT_CMD && evt.idFrom == id::btn_close) {
    Cancel();
    return true;
  }
  return tk::SHostDialog::OnEvent(evt);
}

}  // namespace ux
