// Saving the document photo: due processing first, a default name in the
// Desktop folder "Lumidor", the save-file dialog, then a copy of the result
// (or of the opened photo, when no run has touched it) or, for JPEG from a
// transparent result, a white background composed within the size limit on
// the busy dialog's worker; a file is always in the format its name says. A
// tips dialog reports the outcome. After a run that failed, was cancelled or
// declined nothing is written: the user is told and offered the retry, or,
// after a refusal, told the refusal again.
//
// A save never replaces a file the user did not confirm: the dialog asks
// about the name chosen, so when the proposed extension changes that name
// onto an existing file, the next free numbered name is taken instead. The
// composition is moved onto the target only once it has succeeded.

#include "ui/main_window.h"

#include <shellapi.h>

#include <functional>
#include <iterator>

#include "core/format.h"
#include "core/paths.h"
#include "core/process.h"
#include "telemetry/events.h"
#include "ui/catalog_view.h"
#include "ui/file_dialogs.h"
#include "ui/global_message.h"
#include "ui/loading.h"
#include "ui/richedit2.h"
#include "ui/singleton.h"
#include "ui/task_message.h"
#include "ui/vemo_tips.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr wchar_t kSaveFolderName[] = L"Lumidor";
constexpr wchar_t kDefaultStem[] = L"证件照";
constexpr int kSaveFunction = 2;  // ReportMainFunc: the save button
constexpr int kSaveShowDelayMs = 600;
constexpr std::uint64_t kFallbackLimitKb = 50;
constexpr wchar_t kWhite[] = L"ffffff";
constexpr std::uint16_t kComposeDpi = 300;

constexpr wchar_t kCodeUnusableComposition[] = L"0x19CE";
constexpr wchar_t kCodeCompositionFailed[] = L"0x20CE";
constexpr wchar_t kCodeCopyFailed[] = L"0x21CE";

constexpr wchar_t kFailureText[] = L"保存证件照失败，建议您重试或者联系客服帮您处理。";
constexpr wchar_t kNotProcessedText[] =
    L"照片尚未处理成功，无法保存，建议您重试或者联系客服帮您处理。";
constexpr wchar_t kStampedText[] =
    L"<msg>\n\t<color value=\"#FF9100\">照片已通过审核并保存，</color>\n\t<color "
    L"value=\"#444444\">请上传至报考网站；若上传失败重新登录网站后重试即可。</color>\n</msg>";
constexpr wchar_t kUnstampedText[] =
    L"<msg>\n\t<color value=\"#444444\">照片保存成功，若您是考试网报名，请先使用</color>\n\t<color "
    L"value=\"#FF9100\">报考网站证件照审核工具审核</color>\n\t<color "
    L"value=\"#444444\">后再上传。</color>\n</msg>";

bool IsSeparator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void FillSaveFailureText(tk::SWindow* root, const std::wstring& code) {
  auto* text = dynamic_cast<SRichEdit2*>(root->FindChildByID(id::tx_1));
  if (!text)
    return;
  std::wstring message = kFailureText;
  if (!code.empty())
    message += FormatString(L"({})", code);
  text->SetWindowText(message);
}

void FillSaveSuccessText(tk::SWindow* root, bool stamped) {
  if (stamped)
    if (tk::SWindow* review = root->FindChildByID(id::btn2))
      review->SetVisible(false);
  auto* text = dynamic_cast<SRichEdit2*>(root->FindChildByID(id::tx_1));
  if (!text)
    return;
  text->SetWindowText(L"");
  text->SetMsgText(stamped ? kStampedText : kUnstampedText);
}

bool PostSaveAgain(HWND window) {
  PostMessageW(window, UM_SAVE, 1, 0);
  return true;
}

bool RevealInExplorer(const std::wstring& target) {
  ShellExecuteW(nullptr, L"open", L"explorer.exe", FormatString(L"/select,\"{}\"", target).c_str(),
                nullptr, SW_SHOWNORMAL);
  return false;
}

void ShowSaveSucceeded(HWND owner, const std::wstring& target, bool stamped) {
  old::VemoTips tips;
  tips.btn1Text = L"查看证件照";
  tips.onBtn1 = [target] { return RevealInExplorer(target); };
  tips.btn2Text = L"证件照审核";
  tips.btn2ColorText = L"#FFFFFF";
  tips.btn2Skin = L"#msgbtn3";
  tips.onBtn2 = [] {
    OpenHandbook();
    return false;
  };
  tips.onInit = [stamped](tk::SWindow* root) { FillSaveSuccessText(root, stamped); };
  tips.DoModal(owner);
}

void ShowSaveFailed(HWND owner, const std::wstring& code) {
  old::VemoTips tips;
  tips.onBtn1 = [owner] { return PostSaveAgain(owner); };
  tips.onBtn2 = [] {
    LaunchFeedback();
    return false;
  };
  tips.onInit = [code](tk::SWindow* root) { FillSaveFailureText(root, code); };
  tips.DoModal(owner);
}

// The photo's last run failed, was cancelled or declined: there is nothing
// to save. The retry processes again, forced, and then saves.
void ShowNotProcessed(Main& main) {
  old::VemoTips tips;
  tips.onBtn1 = [&main] {
    main.savePending = true;
    main.savePendingForced = true;
    return PostSaveAgain(main.GetHwnd());
  };
  tips.onBtn2 = [] {
    LaunchFeedback();
    return false;
  };
  tips.onInit = [](tk::SWindow* root) {
    if (tk::SWindow* text = root->FindChildByID(id::tx_1))
      text->SetWindowText(kNotProcessedText);
  };
  tips.DoModal(main.GetHwnd());
}

// Runs `work` on the busy dialog over the preview; its LoadingResult, or -1
// when the window went while the work ran.
int RunSaveWork(Main& main, std::function<void(Loading&)> work) {
  ImageEngine& engine = main.photoSession.engine;
  Loading loading;
  loading.centreTarget = main.Get(id::img_preview);
  loading.centreDx = 0;
  loading.centreDy = 0;
  loading.showDelayMs = kSaveShowDelayMs;
  loading.onCancel = [&main] { main.CancelEngineWork(); };
  loading.statusText = L"正在保存证件照";
  loading.workFunction = [&loading, &work] { work(loading); };
  engine.status.exchange(kStatusUnset);
  engine.engineMissing.exchange(0);
  engine.cancelRequested.exchange(0);
  loading.DoModal(main.GetHwnd());
  return main.closing ? -1 : loading.GetResult();
}

// A transparent result saved as JPEG: composed onto white within the size
// limit behind the busy dialog, then the outcome's dialog.
void SaveOntoWhite(Main& main, const std::wstring& source, const std::wstring& target) {
  PhotoSession& session = main.photoSession;
  std::uint64_t limit = session.engine.settings.background.sizeLimitKb;
  if (limit == 0)
    limit = session.IsTransparentBackground() ? (main.photoInfo.fileSize + 512) >> 10 : 0;
  if (limit == 0)
    limit = kFallbackLimitKb;
  StepResult& composed = session.results.defaultBackground;
  composed = {};
  const HWND owner = main.GetHwnd();
  switch (RunSaveWork(main, [&main, source, limit, target](Loading& loading) {
    main.DefaultBackgroundTask(loading, source, limit, target);
  })) {
    case -1:
      return;  // the window went while the work ran
    case LOADING_SUCCEEDED:
      if (composed.path.empty() || composed.fileSize == 0)
        return ShowSaveFailed(owner, kCodeUnusableComposition);
      return ShowSaveSucceeded(owner, composed.path, false);
    case LOADING_FAILED:
      return ShowSaveFailed(owner, kCodeCompositionFailed);
    case LOADING_CANCELLED:
      return;
    default:
      return ShowSaveFailed(owner, L"");
  }
}

// On the busy dialog's worker: `source` converted to PNG by the converter in
// the work folder, then moved onto `target`.
void ConvertToPngTask(Loading& loading, ImageEngine& engine, const std::wstring& source,
                      const std::wstring& target) {
  ConvertRequest request;
  request.input = source;
  request.outputDir = GetParentDir(source);
  request.deleteFirst = 1;
  request.format = 2;  // PNG
  request.lossless = 1;
  request.overwrite = L"all";
  StepResult converted;
  const bool ok = engine.ConvertImage(request, converted);
  if (engine.cancelRequested.load() != 0) {
    DeleteFileW(converted.path.c_str());
    return;
  }
  if (ok && MoveFileExW(converted.path.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    loading.PostResult(LOADING_SUCCEEDED);
    return;
  }
  DeleteFileW(converted.path.c_str());
  loading.PostResult(LOADING_FAILED);
}

// A JPEG result without a cut-out (a resize-only run) saved as PNG: written
// as a real PNG, so the file is what its name says.
void SaveAsPng(Main& main, const std::wstring& source, const std::wstring& target) {
  ImageEngine& engine = main.photoSession.engine;
  const HWND owner = main.GetHwnd();
  switch (RunSaveWork(main, [&engine, source, target](Loading& loading) {
    ConvertToPngTask(loading, engine, source, target);
  })) {
    case -1:
    case LOADING_CANCELLED:
      return;
    case LOADING_SUCCEEDED:
      return ShowSaveSucceeded(owner, target, false);
    default:
      return ShowSaveFailed(owner, kCodeCopyFailed);
  }
}

// "label\0pattern\0\0" for GetSaveFileNameW.
std::wstring SaveFilter(const std::wstring& extension) {
  std::wstring filter = FormatString(L"图片格式(*{})", extension);
  filter.push_back(L'\0');
  filter += L"*" + extension;
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

// Where the composition is written before it replaces the target: beside
// its source in the work folder.
std::wstring CompositionWorkFile(const std::wstring& source, std::uint64_t sizeLimitKb) {
  std::wstring work = GetParentDir(source);
  JoinPath(work, FormatString(L"{}_save_{}.jpg", GetPathStem(source), sizeLimitKb));
  return work;
}

}  // namespace

std::wstring DefaultSaveFolder() {
  std::wstring folder = GetDesktopFolder();
  JoinPath(folder, kSaveFolderName);
  ReplaceAll(folder, L"/", L"\\");
  return folder;
}

std::wstring GetPathStem(const std::wstring& path) {
  return GetFileStem(path);
}

int ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  if (from.empty())
    return 0;
  int count = 0;
  for (size_t at; (at = text.find(from)) != std::wstring::npos; ++count)
    text.replace(at, from.size(), to);
  return count;
}

std::wstring ToFileNameStem(const std::wstring& name) {
  std::wstring stem = name;
  for (wchar_t& c : stem)
    if (c < 0x20 || IsSeparator(c) || std::wstring(L"<>:\"|?*").find(c) != std::wstring::npos)
      c = L'_';
  return stem;
}

std::wstring Main::DefaultSaveName(const std::wstring& folder, const std::wstring& extension,
                                   std::wstring stem) {
  if (folder.empty())
    return L"";
  if (stem.empty()) {
    const Spec* spec = GetSelectedSpec();
    stem = spec && !spec->name.empty() ? ToFileNameStem(spec->name) : kDefaultStem;
    const std::wstring& colour = photoSession.engine.applied.background.colour;
    for (size_t i = 0; !colour.empty() && i < std::size(kSwatchColors); ++i) {
      if (colour != kSwatchColors[i].key)
        continue;
      const bool noColourPart =
          (i == 0 && extension == L".jpg") || extension == L".png";  // nothing to tell apart
      if (!noColourPart)
        stem += FormatString(L"_{}", kSwatchColors[i].name);
      break;
    }
  }
  std::wstring base = folder;
  JoinPath(base, stem);
  std::wstring candidate = base + extension;
  for (int n = 1; FileExists(candidate); ++n)
    candidate = FormatString(L"{}({}){}", base, n, extension);
  return candidate;
}

void Main::Save(bool fromButton) {
  if (fromButton)
    ReportMainFunc(kSaveFunction);
  if (closing)
    return;
  if (!IsWindowEnabled(GetHwnd())) {  // a retry that came while a dialog runs
    deferredRequest = [window = GetHwnd()] { PostMessageW(window, UM_SAVE, 1, 0); };
    return;
  }
  PhotoSession::Results& results = photoSession.results;
  if (results.sourcePath.empty()) {
    SingletonT<GlobalMessage>::self().Show(L"#img_dis", L"先打开照片再操作吧", GetHwnd(),
                                           Get(id::box_first));
    return;
  }

  // Processing that is still due runs first, so that what is saved is what
  // the edits show; it reports its own failures, and a cancel is the user's.
  RunOutcome ran = RunOutcome::None;
  if (savePending) {
    const bool forced = savePendingForced;
    savePending = false;
    savePendingForced = false;
    ran = Process(forced);
  } else if (forceReprocess || HasUnappliedSettings()) {
    ran = Process(false);
  }
  if (ran != RunOutcome::None && ran != RunOutcome::Succeeded)
    return;
  // Only a photo that no run has touched is saved as it was opened. A
  // refusal is told again as it was: a retry would meet it once more.
  if (lastRun != RunOutcome::None && lastRun != RunOutcome::Succeeded) {
    if (!RepeatRefusal())
      ShowNotProcessed(*this);
    return;
  }

  const bool hasResult = !results.current.path.empty();
  const std::wstring folder = DefaultSaveFolder();
  CreateDirectories(folder);
  const std::wstring extension = !hasResult ? GetPathExtension(results.sourcePath)
                                 : GetCurSel(id::cb_format) == 0 ? L".jpg"
                                                                 : L".png";
  std::wstring name = DefaultSaveName(folder, extension, L"");
  ReplaceAll(name, L"/", L"\\");
  const std::wstring chosen =
      ShowSaveFileDialog(SaveFilter(extension).c_str(), folder, name, GetHwnd());
  if (chosen.empty())
    return;

  std::wstring target = GetParentDir(chosen);
  JoinPath(target, GetPathStem(chosen));
  target += extension;
  ReplaceAll(target, L"/", L"\\");
  if (!SamePath(target, chosen) && FileExists(target)) {
    // The dialog confirmed another name: keep the file standing here.
    target = DefaultSaveName(GetParentDir(target), extension, GetPathStem(chosen));
    ReplaceAll(target, L"/", L"\\");
  }

  std::wstring source = hasResult ? results.current.path : results.sourcePath;
  if (hasResult) {
    const std::wstring resultExtension = GetPathExtension(source);
    if (!resultExtension.empty() && resultExtension != extension) {
      if (extension == L".jpg")
        return SaveOntoWhite(*this, source, target);
      // A JPEG result as PNG: the transparent cut-out of the run that made
      // it, or, without one, the result itself as PNG.
      if (results.crop.path.empty())
        return SaveAsPng(*this, source, target);
      source = results.crop.path;
    }
  }
  // Verified only when the file written is the stamped one (a PNG of a
  // stamped result is the cut-out, which carries no stamp).
  const bool stamped =
      hasResult && source.find(FormatString(L"{}_vidp_", results.basePath)) != std::wstring::npos;

  if (CopyFileW(source.c_str(), target.c_str(), FALSE) == TRUE)
    ShowSaveSucceeded(GetHwnd(), target, stamped);
  else
    ShowSaveFailed(GetHwnd(), kCodeCopyFailed);
}

void Main::UpdateFormatNote() {
  const bool png = GetCurSel(id::cb_format) == 1;
  const PhotoSession::Results& results = photoSession.results;
  const bool hasResult = !results.current.path.empty();
  // A result of the chain saves as PNG the crop step's cut-out (a
  // transparent result is one); a resize-only result is written as it is.
  const bool cutOut = hasResult && !results.crop.path.empty();
  // A transparent result saves as JPEG composed onto white.
  const bool transparent =
      hasResult && photoSession.engine.applied.background.colour == kNoBackgroundColour;
  const wchar_t* note =
      png           ? cutOut ? L"PNG 不受期望大小限制，保存透明背景的抠图" : L"PNG 不受期望大小限制"
      : transparent ? L"JPG 不能透明，保存为白色背景"
                    : L"";
  SetText(id::tx_format_note, note);
  SetVisible(id::tx_format_note, *note != L'\0');
}

void Main::DefaultBackgroundTask(Loading& loading, const std::wstring& source,
                                 std::uint64_t sizeLimitKb, std::wstring target) {
  ImageEngine& engine = photoSession.engine;
  BackgroundRequest request;
  request.input = source;
  request.output = CompositionWorkFile(source, sizeLimitKb);
  request.render = 0;
  request.colour = kWhite;
  request.dpi = kComposeDpi;
  request.sizeLimitKb = sizeLimitKb;
  DeleteFileW(request.output.c_str());  // the step would take a file left there as its result
  StepResult out;
  const bool ok = engine.AddBackground(request, out, [&loading] {
    loading.PostStatus(L"正在生成默认背景色");  // NotifyDefaultBackgroundStarted
  });
  if (engine.cancelRequested.load() != 0) {
    DeleteFileW(request.output.c_str());
    return;
  }
  if (ok && MoveFileExW(request.output.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    photoSession.results.defaultBackground = {target, GetFileSize64(target)};
    loading.PostResult(LOADING_SUCCEEDED);
    return;
  }
  DeleteFileW(request.output.c_str());
  loading.PostResult(LOADING_FAILED);
}

}  // namespace ux
