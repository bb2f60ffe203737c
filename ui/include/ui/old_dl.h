#pragma once
// ux::old::Dl: the modal dialog that installs the engine component. It
// registers itself with the dependency loader, asks it to install the
// component, shows the loader's progress, runs the post-install step on a
// worker thread and closes by itself on success; on failure it shows an
// error and the buttons its failure handler set up. The loader calls the
// observer on threads of its own, which only post UM_TASK to the dialog.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/nyro_depend.h"
#include "toolkit/dialog.h"
#include "ui/dpi_handler.h"
#include "ui/helper_control.h"
#include "ui/task_message.h"

namespace ux::old {

class Dl : public tk::SHostDialog,
           public tk::SDpiHandler<Dl>,
           public soui::helper::Control,
           public nyro_depend::INyroDependObserver {
 public:
  // The UM_TASK codes the dialog receives.
  enum knotify : int {
    kNotifyProgress = 256,  // payload: new double, percent
    kNotifyInstallFailed = 257,
    kNotifyInstalled = 258,
    kNotifyPostInstallFailed = 259,
    kNotifyPostInstallDone = 260,
  };
  static constexpr unsigned kProgressWidthDp = 370;  // the bar at 100 %

  Dl();
  ~Dl() override;

  // content := "<displayName> 正在初始化引擎，请稍等..."
  void SetTitle(const std::wstring& displayName);
  void SetPostInstall(std::function<bool()> step) { postInstall = std::move(step); }
  void SetOnFailure(std::function<void(Dl*, knotify)> handler) { onFailure = std::move(handler); }
  // onLeft when `left`, else onRight.
  void SetButtonHandler(bool left, std::function<bool()> action);
  bool IsSucceeded() const { return succeeded; }

  // The loader's callbacks (its threads): post to the dialog, nothing else.
  void __stdcall OnProgress(const wchar_t* name, double percent) override;
  void __stdcall OnStateChanged(const wchar_t* name, int state) override;
  bool IsMyComponent(const wchar_t* name) const;

  bool OnEvent(tk::EventArgs& evt) override;
  LRESULT OnInitDialog();
  void OnTask(TaskMessage* task);  // frees the record and its payload
  // Unregisters from the loader, stops the installation and ends the
  // dialog; refused while the post-install step runs.
  void Close();
  void OnLeft();
  void OnRight();

  bool succeeded = false;
  // Non-zero while the post-install step runs; shared with its thread, which
  // may outlive a dialog ended from outside.
  std::shared_ptr<std::atomic<std::uint8_t>> busy;
  std::wstring content;
  std::wstring component;  // empty: no loader calls
  std::function<bool()> postInstall;
  std::function<void(Dl*, knotify)> onFailure;
  std::function<bool()> onLeft;
  std::function<bool()> onRight;

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnClose() override;  // WM_CLOSE goes through Close

 private:
  void SetProgress(double percent);
  void RunPostInstall();
  void ShowError(const std::wstring& text);
  void Unregister();

  bool observing_ = false;  // registered with the loader
  bool installReported_ = false;  // 258 arrived: later ones are ignored
};

}  // namespace ux::old
