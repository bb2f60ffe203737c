#pragma once
// ux::Loading: the busy dialog. It runs one work function on a detached worker
// thread while its modal loop blocks the calling window. It stays invisible
// for showDelayMs so that quick work never flashes it, then shows a status
// text and cycling dots; btn_close asks the work to stop through onCancel.
// The work reports through PostStatus and PostResult (UM_TASK) and the worker
// ends the dialog by posting WM_CLOSE; the caller then reads GetResult. The
// work starts as the modal loop is asked for, before the window is made: what
// it posts until the window exists is delivered, in order, once it does.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/dialog.h"
#include "ui/dpi_handler.h"
#include "ui/helper_control.h"
#include "ui/task_message.h"

namespace ux {

enum LoadingResult : int {
  LOADING_NOT_STARTED = 200,
  LOADING_RUNNING = 201,  // the work has not reported a result
  LOADING_SUCCEEDED = 202,
  LOADING_FAILED = 203,
  LOADING_CANCELLED = 204,
};

// UM_TASK codes the dialog takes.
inline constexpr int kLoadingTaskStatus = 201;  // std::wstring* status text
inline constexpr int kLoadingTaskResult = 202;  // int* 202 or 203

class Loading : public tk::SHostDialog,
                public soui::helper::Control,
                public tk::SDpiHandler<Loading> {
 public:
  Loading();
  // Waits for a work function that is still running: it may still reach this
  // object through PostStatus and PostResult.
  ~Loading() override;

  // Starts the work, then runs the toolkit's modal loop.
  INT_PTR DoModal(HWND owner);
  // 204 when the user cancelled, whatever the work reported; else the result.
  int GetResult() const;
  // Any thread: the status text (UM_TASK 201) and the result (UM_TASK 202).
  void PostStatus(const std::wstring& text);
  void PostResult(int code);
  // btn_close: asks the work to stop and closes once it has.
  void Cancel();

  bool OnEvent(tk::EventArgs& evt) override;

  bool initDone = false;
  bool hiddenUntilShown = true;  // every attempt to show the window is suppressed
  bool hideCloseButton = false;
  std::atomic<bool> cancelRequested{false};
  std::atomic<int> loadingResult{LOADING_NOT_STARTED};
  tk::SWindow* centreTarget = nullptr;  // not owned; a control of the calling window
  int centreDx = 0, centreDy = 0;
  int showDelayMs = 0;
  std::function<void()> workFunction;  // run on the worker thread
  std::wstring statusText;
  std::function<void()> onCancel;  // main thread; may only set flags the work polls

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnClose() override;

 private:
  struct Outbox;

  LRESULT OnInitDialog();
  void OnTimer(UINT_PTR timer);
  LRESULT OnTask(const TaskMessage* task);
  void StartWorker();
  bool WorkDone() const { return *workDone; }
  // Posts a heap payload; frees it when the post fails.
  template <class T>
  void Post(int code, T* payload);

  // Set when the work function has returned (or there is none). Shared with
  // the worker and watcher threads, which may still read it after this
  // object is gone.
  std::shared_ptr<std::atomic<bool>> workDone = std::make_shared<std::atomic<bool>>(false);
  bool workStarted_ = false;
  std::shared_ptr<Outbox> outbox_;  // shared with the worker
};

}  // namespace ux
