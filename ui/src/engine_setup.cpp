/*
 * Makes sure the engine component named by Use64BitEngines is present and unpacked, showing a
 * download dialog when it is not. PrepareEngineComponent readies the loader and checks the files
 * on a detached thread. EnsureEngineComponent makes the same check and blocks on it; if it fails,
 * it runs the modal dialog. That dialog's failure hook swaps in support and retry buttons that
 * write the caller's retry flag.
 */
#include "ui/engine_setup.h"

#include "core/paths.h"
#include "core/process.h"
#include "core/worker_threads.h"
#include "engine/engine_archive.h"
#include "engine/engine_paths.h"
#include "engine/kdll.h"
#include "ui_named_ids.h"

namespace {

constexpr wchar_t kDisplayName[] = L"Lumidor";

std::wstring ComponentName() {
  return Use64BitEngines() ? L"vemo64" : L"vemo32";
}

std::wstring ComponentDir(const std::wstring& component) {
  std::wstring dir = GetExeDir();
  JoinPath(dir, component);
  return dir;
}

}  // namespace

bool OnContactSupport() {
  LaunchFeedback();
  return false;
}

bool OnRetryEngineInit(bool* retry) {
  if (retry)
    *retry = true;
  return true;
}

void OnEngineInitFailure(ux::old::Dl* dialog, ux::old::Dl::knotify code, bool* retry) {
  if (!dialog ||
      (code != ux::old::Dl::kNotifyInstallFailed && code != ux::old::Dl::kNotifyPostInstallFailed))
    return;
  dialog->SetText(ux::id::btn_left, L"联系客服");
  dialog->SetVisible(ux::id::btn_left, true);
  dialog->SetButtonHandler(true, OnContactSupport);
  dialog->SetText(ux::id::btn_right, L"立即重试");
  dialog->SetVisible(ux::id::btn_right, true);
  dialog->SetButtonHandler(false, [retry] { return OnRetryEngineInit(retry); });
}

void PrepareEngineComponent() {
  GetNyroDepend();
  RunDetached([dir = ComponentDir(ComponentName())] { IsEngineComponentComplete(dir); });
}

bool EnsureEngineComponent(HWND parent, bool* retry) {
  // Reset first, so the caller sees true only after the user picks retry in a failed install.
  if (retry)
    *retry = false;
  NyroDependDll& holder = GetNyroDepend();
  if (!holder.IsLoaded())
    InitNyroDepend(holder);  // the loader may have been put in place since
  const std::wstring component = ComponentName();
  holder.SelectComponent(component.c_str());
  const std::wstring componentDir = ComponentDir(component);
  // Files alone may be left from an unpack that was cut off.
  if (holder.IsComponentReady(component.c_str()) && IsEngineComponentComplete(componentDir))
    return true;
  // A copy, since JoinPath appends in place (as ComponentDir shows); componentDir must stay the
  // component root for the post-install extract.
  std::wstring models = componentDir;
  CreateDirectories(JoinPath(models, L"model"));

  ux::old::Dl dialog;
  dialog.SetTitle(kDisplayName);
  dialog.component = component;
  dialog.postInstall = [componentDir] { return ExtractEngineArchive(componentDir); };
  // retry is kept by pointer; DoModal blocks until the dialog ends, so the flag outlives every
  // call.
  dialog.onFailure = [retry](ux::old::Dl* dl, ux::old::Dl::knotify code) {
    OnEngineInitFailure(dl, code, retry);
  };
  dialog.DoModal(parent);
  return dialog.IsSucceeded();
}
