/*
 * Shows a dialog that installs one named component through the loader library and reports its
 * progress. OnInitDialog registers the dialog as the loader's observer and starts the install. The
 * loader callbacks only post task messages, so every change to the dialog happens in OnTask on the
 * window's thread, where a report becomes progress text, an error view or a close. When the
 * install succeeds, an optional postInstall step runs on a detached thread, and a shared busy
 * counter holds off Close until that step ends. Close and the destructor both unregister the
 * observer, so the loader is never left calling a destroyed dialog.
 */
#include "ui/old_dl.h"

#include <system_error>
#include <thread>

#include "core/format.h"
#include "engine/kdll.h"
#include "ui_named_ids.h"

namespace ux::old {
namespace {

constexpr wchar_t kErrorText[] = L"很抱歉，初始化引擎失败，建议重试或联系客服帮您。";

constexpr int kCachedControls[] = {
    id::tx_content, id::tx_rate,  id::progress,  id::btn_ok,
    id::btn_cancel, id::btn_left, id::btn_right,
};

// Ownership of both the task and the payload passes with the message, and the receiver frees them.
// If there is no window or the post fails, they are freed here instead.
bool PostPayload(HWND window, int code, double* payload) {
  auto* task = new TaskMessage{code, reinterpret_cast<intptr_t>(payload)};
  if (window && PostMessageW(window, UM_TASK, reinterpret_cast<WPARAM>(task), 0))
    return true;
  delete payload;  // lost with its record
  delete task;
  return false;
}

}  // namespace

// The counter is shared so that the post-install thread can keep it alive even after the dialog is
// gone.
Dl::Dl()
    : tk::SHostDialog(L"LAYOUT:OLD_DL"), busy(std::make_shared<std::atomic<std::uint8_t>>(0)) {}

// A dialog ended from outside (its window destroyed, WM_QUIT) never passed
// through Close: the loader must not call a destroyed observer.
Dl::~Dl() {
  Unregister();
}

// This only stores the text. OnInitDialog shows it, so call this before the dialog starts.
void Dl::SetTitle(const std::wstring& displayName) {
  content = FormatString(L"{} 正在初始化引擎，请稍等...", displayName);
}

// The action returns false to keep the dialog open. When no action is set, a click on that button
// just closes the dialog.
void Dl::SetButtonHandler(bool left, std::function<bool()> action) {
  (left ? onLeft : onRight) = std::move(action);
}

// A null name never matches. With an empty component, only an empty name matches.
bool Dl::IsMyComponent(const wchar_t* name) const {
  return name && component == name;
}

// The percent travels as a pointer in the message, so it is heap-allocated here and freed by
// OnTask.
void __stdcall Dl::OnProgress(const wchar_t* name, double percent) {
  if (IsMyComponent(name) && GetHwnd())
    PostPayload(GetHwnd(), kNotifyProgress, new double(percent));
}

// Only the three end states are forwarded. Every other state is ignored.
void __stdcall Dl::OnStateChanged(const wchar_t* name, int state) {
  if (!IsMyComponent(name))
    return;
  switch (state) {
    case nyro_depend::kStateInstalled:
      PostTask(GetHwnd(), kNotifyInstalled, 0);
      break;
    case nyro_depend::kStateFailed:
      PostTask(GetHwnd(), kNotifyInstallFailed, 0);
      break;
    case nyro_depend::kStateFailedAfterInstall:
      PostTask(GetHwnd(), kNotifyPostInstallFailed, 0);
      break;
    default:
      break;
  }
}

bool Dl::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (ProcessDpiMessage(hwnd, msg, wp, lp, result))
    return true;
  // The cache and the loader need the built layout, so the work starts here. Returning false lets
  // the host go on with its own handling.
  if (msg == WM_INITDIALOG) {
    OnInitDialog();
    return false;  // the host's own handling goes on
  }
  if (msg == UM_TASK) {
    OnTask(reinterpret_cast<TaskMessage*>(wp));
    result = 0;
    return true;
  }
  return false;
}

LRESULT Dl::OnInitDialog() {
  root = GetRoot();
  for (int controlId : kCachedControls)
    Cache(controlId);
  SetText(id::tx_content, content);
  NyroDependDll& loader = GetNyroDepend();
  // When the component is empty or the loader is not loaded, nothing is observed or started. The
  // dialog then closes only through a button.
  if (!component.empty() && loader.IsLoaded()) {
    loader.iface->AddObserver(this);
    observing_ = true;
    loader.iface->StartInstall(component.c_str());
  }
  return 0;
}

void Dl::OnTask(TaskMessage* task) {
  if (!task)
    return;
  const int code = task->code;
  double percent = 0;
  // Only progress tasks carry a payload. Every other code is posted with 0.
  if (code == kNotifyProgress) {
    auto* payload = reinterpret_cast<double*>(task->payload);
    percent = payload ? *payload : 0;
    delete payload;
  }
  delete task;

  // The dialog closes only after the task has been freed and the switch is done.
  bool close = false;
  switch (code) {
    case kNotifyProgress:
      SetProgress(percent);
      break;
    case kNotifyInstallFailed:
    case kNotifyPostInstallFailed:
      if (onFailure)
        onFailure(this, static_cast<knotify>(code));
      ShowError(kErrorText);
      break;
    case kNotifyInstalled:
      // A repeated report would unpack a second time into the same folder.
      if (installReported_)
        break;
      installReported_ = true;
      SetProgress(100.0);
      if (postInstall) {
        RunPostInstall();
      } else {
        succeeded = true;
        close = true;
      }
      break;
    case kNotifyPostInstallDone:
      succeeded = true;
      close = true;
      break;
    default:
      break;
  }
  if (close)
    Close();
}

// Out-of-range reports (a negative or NaN percent has no unsigned value)
// are held to 0..100.
void Dl::SetProgress(double percent) {
  if (!(percent >= 0))
    percent = 0;
  if (percent > 100)
    percent = 100;
  SetText(id::tx_rate, FormatString(L"{}%", static_cast<unsigned>(percent)));
  // The shown percent is cut down to a whole number: 37.9 shows as 37%. The bar width is scaled to
  // the same fraction of kProgressWidthDp.
  const auto width = static_cast<unsigned>(percent * kProgressWidthDp / 100);
  SetAttribute(id::progress, L"width", FormatString(L"{}dp", width), true);
}

void Dl::RunPostInstall() {
  // Every close control is hidden while the post-install step runs, because Close would be refused
  // then anyway.
  tk::SWindow* closeButton = GetRoot()->FindChildByID(id::btn_close);
  if (closeButton)
    closeButton->SetVisible(false);
  SetVisible(id::btn_cancel, false);
  SetVisible(id::tx_rate, false);
  // Raised before the thread starts, so no Close slips in before it runs.
  ++*busy;
  try {
    // The thread keeps its own copies: it never touches the dialog object.
    std::thread([step = postInstall, counter = busy, window = GetHwnd()] {
      bool ok = step();
      --*counter;  // before the post, so the Close that follows 260 is not refused
      PostTask(window, ok ? kNotifyPostInstallDone : kNotifyPostInstallFailed, 0);
    }).detach();
  } catch (const std::system_error&) {
    // If the thread cannot start, the counter goes back down and a failure is posted. That failure
    // reaches onFailure and the error view like any other.
    --*busy;
    PostTask(GetHwnd(), kNotifyPostInstallFailed, 0);
  }
}

void Dl::ShowError(const std::wstring& text) {
  SetVisible(id::btn_cancel, false);
  SetText(id::tx_content, text);
  SetVisible(id::tx_rate, false);
  SetVisible(id::btn_ok, false);
}

void Dl::Unregister() {
  if (!observing_)
    return;
  observing_ = false;
  NyroDependDll& loader = GetNyroDepend();
  if (loader.IsLoaded()) {
    loader.iface->RemoveObserver(this);
    loader.iface->StopInstall(component.c_str(), 1000);
  }
}

void Dl::Close() {
  // Nothing retries a refused close. The kNotifyPostInstallDone or kNotifyPostInstallFailed post
  // that ends the step arrives after the counter has dropped.
  if (*busy != 0)
    return;
  Unregister();
  EndDialog(0);
}

void Dl::OnClose() {
  Close();
}

// A handler that returns false keeps the dialog open.
void Dl::OnLeft() {
  if (onLeft && !onLeft())
    return;
  Close();
}

void Dl::OnRight() {
  if (onRight && !onRight())
    return;
  Close();
}

bool Dl::OnEvent(tk::EventArgs& evt) {
  if (evt.id == tk::EVT_CMD) {
    const int from = evt.idFrom;
    if (from == id::btn_close || from == id::btn_cancel || from == id::btn_ok) {
      Close();
      return true;
    }
    if (from == id::btn_left) {
      OnLeft();
      return true;
    }
    if (from == id::btn_right) {
      OnRight();
      return true;
    }
  }
  return tk::SHostDialog::OnEvent(evt);
}

}  // namespace ux::old
