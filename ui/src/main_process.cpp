// Applying a specification and processing the photo. A tile copies its
// specification into the edited settings; Process copies the edited settings
// into the applied ones, decides whether a run is due, makes sure the engine
// component is there and runs the chain (or, without a background colour, one
// resize) on the busy dialog's worker. The worker touches only the photo
// session and reports through the dialog; the result is shown, or the failed
// step is named in a dialog, back on this thread.

#include <algorithm>

#include "core/format.h"
#include "core/process.h"
#include "engine/engine_caps.h"
#include "telemetry/events.h"
#include "toolkit/combobox.h"
#include "ui/catalog_view.h"
#include "ui/engine_setup.h"
#include "ui/global_message.h"
#include "ui/helper_image.h"
#include "ui/image_wnd_ex.h"
#include "ui/loading.h"
#include "ui/main_window.h"
#include "ui/run_refusal.h"
#include "ui/singleton.h"
#include "ui/specification.h"
#include "ui/task_message.h"
#include "ui/vemo_tips.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr std::uint32_t kDefaultWidth = 295;
constexpr std::uint32_t kDefaultHeight = 413;
constexpr std::uint64_t kDefaultLimitKb = 50;
constexpr std::uint64_t kLargePhotoLimitKb = 100;
constexpr std::uint32_t kLargePhotoSide = 1500;
constexpr std::uint32_t kMaxSide = 9999;
constexpr int kShowDelayMs = 600;

void NotifyMattingStarted(Loading& loading) {
  loading.PostStatus(L"正在智能抠图");
}
void NotifyCropStarted(Loading& loading) {
  loading.PostStatus(L"智能裁切中");
}
void NotifyBackgroundStarted(Loading& loading) {
  loading.PostStatus(L"合成背景中");
}
void NotifyStampStarted(Loading& loading) {
  loading.PostStatus(L"校验图片中");
}

const wchar_t* FailureReason(bool missing, std::uint8_t status) {
  if (missing)
    return L"缺少必要组件";
  switch (status) {
    case kMatteTimedOut:
    case kMatteFailed:
      return L"智能抠图失败";
    case kBackgroundTimedOut:
    case kBackgroundFailed:
      return L"更换背景色失败";
    case kCropTimedOut:
    case kCropFailed:
      return L"未识别到人脸";
    case kResizeTimedOut:
    case kResizeFailed:
      return L"调整图片失败";
    case kStampNotBuilt:
    case kStampNotWritten:
    case kStampMissing:
      return L"校验图片失败";
    default:
      return L"操作失败";
  }
}

// The status is written as a decimal number after "0x", as the support team
// reads it.
void FillProcessFailureText(tk::SWindow* root, bool missing, std::uint8_t status) {
  if (tk::SWindow* message = root ? root->FindChildByID(id::tx_1) : nullptr)
    message->SetWindowText(FormatString(L"很抱歉，{}(0x{})，建议您重试或者联系客服帮您处理。",
                                        FailureReason(missing, status), int{status}));
}

bool PostReprocess(HWND window) {
  PostMessageW(window, UM_REPROCESS, 1, 0);
  return true;
}

// The feedback tool; the dialog that offers it stays open.
bool OpenFeedback() {
  LaunchFeedback();
  return false;
}

// A refusal that the same settings meet again: told, with no retry.
void ShowRefusal(HWND owner, const std::wstring& text) {
  old::VemoTips tips;
  tips.btn1Text = L"我知道了";
  tips.onInit = [&text](tk::SWindow* dialogRoot) {
    if (tk::SWindow* message = dialogRoot ? dialogRoot->FindChildByID(id::tx_1) : nullptr)
      message->SetWindowText(text);
  };
  tips.onBtn2 = OpenFeedback;
  tips.DoModal(owner);
}

// What is wrong with settings that no run can use, or "": a size beyond
// what the steps make, a colour (from a catalogue) that is none.
std::wstring UnusableSettingsText(const RequestSet& settings) {
  if (settings.crop.width > kMaxSide || settings.crop.height > kMaxSide)
    return L"尺寸超出范围：宽和高须在 1 到 9999 像素之间";
  if (std::int64_t{settings.crop.width} * settings.crop.height > kEngineMaxPixels)
    return FormatString(L"尺寸超出范围：宽×高至多 {} 万像素", kEngineMaxPixels / 10000);
  const std::wstring& colour = settings.background.colour;
  if (!colour.empty() && !IsAcceptedColour(colour))
    return L"背景色无效，请选择其他背景色";
  return {};
}

// Copies one field when it differs and counts it.
template <class T>
void CopyChanged(const T& from, T& to, int& changes) {
  if (from == to)
    return;
  to = from;
  ++changes;
}

}  // namespace

void Main::ApplySpec(const Spec* spec) {
  if (!spec)
    return;
  RequestSet& settings = photoSession.engine.settings;
  settings.background.render = spec->render;
  settings.background.colour = SpecColour(*spec);

  const std::wstring swatchName =
      FormatString(L"{}_{}", colorRadio.group, settings.background.colour);
  if (tk::SWindow* swatch = GetRoot()->FindChildByName(swatchName)) {
    tk::EventCmd evt(swatch);
    evt.idFrom = SPEC_COLOR_SOURCE_ID;
    OnColorClick(&evt);
  } else if (colorRadio.find) {
    tk::SWindow* checked = colorRadio.find(colorRadio.checkedKey);
    if (checked && colorRadio.onUnchecked)
      colorRadio.onUnchecked(checked);
    colorRadio.checkedKey.clear();
  }

  settings.background.sizeLimitKb = spec->filesize == 0 ? kDefaultLimitKb : spec->filesize;
  SetText(id::ed_filesize, settings.background.sizeLimitKb);
  if (auto* unit = Get<tk::SComboBox>(id::cb_filesize_unit))
    unit->SetCurSel(0);

  settings.crop.cover = spec->cover_crop;
  settings.crop.width = spec->width == 0 ? kDefaultWidth : spec->width;
  settings.crop.height = spec->height == 0 ? kDefaultHeight : spec->height;

  const int unit = spec->showmm ? 1 : 0;
  auto* dimension = Get<tk::SComboBox>(id::cb_dimension);
  if (!dimension || dimension->GetCurSel() == unit)
    RefreshSizeEdits(-1);
  else
    dimension->SetCurSel(unit);  // its change event shows the edits in the new unit

  settings.stamp.selector = spec->method;
}

bool Main::IsSpecModified(const Spec* spec) const {
  if (!spec)
    return true;
  const RequestSet& settings = photoSession.engine.settings;
  return spec->width != settings.crop.width || spec->height != settings.crop.height ||
         SpecColour(*spec) != settings.background.colour ||
         (spec->filesize == 0 ? kDefaultLimitKb : spec->filesize) !=
             settings.background.sizeLimitKb;
}

bool Main::HasUnappliedSettings() const {
  const RequestSet& edited = photoSession.engine.settings;
  const RequestSet& applied = photoSession.engine.applied;
  return edited.background.colour != applied.background.colour ||
         edited.background.render != applied.background.render ||
         edited.background.sizeLimitKb != applied.background.sizeLimitKb ||
         edited.crop.cover != applied.crop.cover || edited.crop.width != applied.crop.width ||
         edited.crop.height != applied.crop.height ||
         edited.stamp.selector != applied.stamp.selector;
}

std::uint64_t PhotoLimitKb(const PhotoInfo& photo) {
  const bool large = photo.width >= kLargePhotoSide || photo.height >= kLargePhotoSide;
  return large ? kLargePhotoLimitKb : kDefaultLimitKb;
}

RunOutcome Main::Process(bool force) {
  // A request that arrives while a dialog of this window runs (a run's busy
  // dialog among them) would start a second task on the session: it waits
  // for the dialog's end.
  if (!IsWindowEnabled(GetHwnd())) {
    deferredRequest = [window = GetHwnd(), force] {
      PostMessageW(window, UM_PROCESS, 1, force ? 1 : 0);
    };
    return RunOutcome::None;
  }
  ImageEngine& engine = photoSession.engine;
  const bool hadForce = forceReprocess;
  forceReprocess = false;

  // Settings that no run can use (a catalogue's size or colour) are refused
  // before they are applied: the user is told what is wrong.
  const bool photoOpen = !photoSession.results.sourcePath.empty();
  if (const std::wstring unusable = photoOpen ? UnusableSettingsText(engine.settings) : L"";
      !unusable.empty()) {
    UpdateSpecTitle();
    SingletonT<GlobalMessage>::self().Show(L"#img_warn", unusable, GetHwnd(), Get(id::box_first));
    ShowNoResult();
    forceReprocess = true;  // nothing ran: the next request makes a result again
    lastRefusal = {};
    return lastRun = RunOutcome::Failed;
  }

  int changes = 0;
  const RequestSet& settings = engine.settings;
  RequestSet& applied = engine.applied;
  CopyChanged(settings.background.colour, applied.background.colour, changes);
  CopyChanged(settings.background.render, applied.background.render, changes);
  CopyChanged(settings.background.sizeLimitKb, applied.background.sizeLimitKb, changes);
  CopyChanged(settings.crop.cover, applied.crop.cover, changes);
  CopyChanged(settings.crop.width, applied.crop.width, changes);
  CopyChanged(settings.crop.height, applied.crop.height, changes);
  CopyChanged(settings.stamp.selector, applied.stamp.selector, changes);

  UpdateSpecTitle();
  if (!photoOpen)
    return RunOutcome::None;

  const Spec* spec = GetSelectedSpec();
  const bool hadSpec = lastRunHadSpec;
  lastRunHadSpec = spec != nullptr;
  if (!processedWithSpec && spec)
    processedWithSpec = true;

  if (force || hadForce || !processedWithSpec || hadSpec != (spec != nullptr)) {
    if (applied.crop.width == 0)
      applied.crop.width = photoInfo.width != 0 ? photoInfo.width : kDefaultWidth;
    if (applied.crop.height == 0)
      applied.crop.height = photoInfo.height != 0 ? photoInfo.height : kDefaultHeight;
    if (applied.background.sizeLimitKb == 0)
      applied.background.sizeLimitKb = PhotoLimitKb(photoInfo);
  } else if (changes == 0 || applied.crop.width == 0 || applied.crop.height == 0 ||
             applied.background.sizeLimitKb == 0) {
    return RunOutcome::None;
  }

  if (closing)
    return RunOutcome::None;
  for (;;) {
    bool retry = false;
    if (EnsureEngineComponent(GetHwnd(), &retry))
      break;
    if (!retry || closing) {
      // The shown result is not one of these settings, and nothing ran: the
      // next request makes one again.
      ShowNoResult();
      forceReprocess = true;
      lastRefusal = {};
      return lastRun = RunOutcome::Declined;
    }
  }
  return RunChain();
}

RunOutcome Main::RunChain() {
  ImageEngine& engine = photoSession.engine;
  PhotoSession::Results& results = photoSession.results;
  auto* preview = Get<SImageWndEx>(id::img_preview);
  if (preview)
    preview->ClearSideTexts();

  Loading loading;
  loading.centreTarget = preview;
  loading.centreDx = 0;
  loading.centreDy = 0;
  loading.showDelayMs = kShowDelayMs;
  loading.onCancel = [this] { CancelEngineWork(); };
  if (engine.applied.background.colour.empty())
    loading.workFunction = [this, &loading] { ResizeTask(loading); };
  else
    loading.workFunction = [this, &loading] { ProcessTask(loading); };
  loading.statusText = L"正在处理图片";
  engine.status.exchange(kStatusUnset);
  engine.engineMissing.exchange(0);
  engine.cancelRequested.exchange(0);
  results.current = StepResult();
  lastRefusal = {};
  if (comparing)
    ToggleCompare();
  loading.DoModal(GetHwnd());
  if (closing)
    return RunOutcome::None;

  int outcome = loading.GetResult();
  int width = -1, height = -1;
  // A result that cannot be shown is no result: the run failed, and its file
  // goes, so that a retry makes it again instead of taking it as done.
  if (outcome == LOADING_SUCCEEDED &&
      (results.current.fileSize == 0 ||
       soui::helper::LoadImageToWindow(preview, results.current.path, L"", nullptr, &width, &height,
                                       tk::kFilterHigh)
           .empty())) {
    DeleteFileW(results.current.path.c_str());
    outcome = LOADING_FAILED;
  }
  if (outcome == LOADING_SUCCEEDED) {
    lastRun = RunOutcome::Succeeded;
    UpdateSpecTitle();
    ShowPhotoInfo(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  results.current.fileSize);
    ReportProcessResult(true, 0);
    if (tk::SWindow* title = Get(id::tx_spec)) {
      if (!title->GetWindowText().empty() && title->GetParent())
        title->GetParent()->SetToolTipText(title->GetWindowText());
      title->SetVisible(true);
    }
  } else {
    lastRun = outcome == LOADING_CANCELLED ? RunOutcome::Cancelled : RunOutcome::Failed;
    ShowNoResult();
    if (outcome == LOADING_FAILED)
      ShowRunFailure();
    else if (outcome == LOADING_CANCELLED)
      ReportProcessResult(false, 1);
  }
  UpdateFormatNote();
  ShowWindow(SW_SHOW);
  return lastRun;
}

void Main::ShowRunFailure() {
  const ImageEngine& engine = photoSession.engine;
  const bool missing = engine.engineMissing.load() != 0;
  const std::uint8_t status = engine.status.load();
  const bool cropFailed = status == kCropTimedOut || status == kCropFailed;
  const bool sizeFailed = status == kBackgroundFailed || status == kResizeFailed;
  const RefusalReason refusal =
      missing || !(cropFailed || sizeFailed) ? RefusalReason() : ReadRefusal(engine.errorMessage);
  const RequestSet& applied = engine.applied;
  if (refusal.kind == Refusal::Frame) {
    lastRefusal = {Refusal::Frame,
                   FormatString(L"照片无法裁成 {}×{} 像素：{}。请更换照片或选择其他尺寸。",
                                applied.crop.width, applied.crop.height, refusal.frameText)};
  } else if (refusal.kind == Refusal::Limit) {
    // The engine tells what this image needs: the composition before a stamp
    // is asked for a KB less, which the limit must leave.
    const std::uint64_t smallest =
        refusal.neededKb != 0
            ? refusal.neededKb + (IsStampSelector(applied.stamp.selector) ? 1 : 0)
            : std::max<std::uint64_t>(SmallestJpegKb(applied.crop.width, applied.crop.height),
                                      applied.background.sizeLimitKb + 1);
    lastRefusal = {
        Refusal::Limit,
        FormatString(L"{}×{} 像素的照片无法压缩到 {} KB 以内，请把期望大小设为至少 {} KB。",
                     applied.crop.width, applied.crop.height, applied.background.sizeLimitKb,
                     smallest)};
  } else if (refusal.kind == Refusal::NoPerson && cropFailed && !missing) {
    lastRefusal = {Refusal::NoPerson, {}};
  }
  if (!RepeatRefusal()) {
    if (cropFailed && !missing) {
      Specification requirements;
      requirements.DoModal(GetHwnd());
    } else {
      old::VemoTips tips;
      tips.onInit = [missing, status](tk::SWindow* dialogRoot) {
        FillProcessFailureText(dialogRoot, missing, status);
      };
      tips.onBtn1 = [window = GetHwnd()] { return PostReprocess(window); };
      tips.onBtn2 = OpenFeedback;
      tips.DoModal(GetHwnd());
    }
  }
  ReportProcessResult(false, missing ? 2 : status);
}

bool Main::RepeatRefusal() {
  switch (lastRefusal.kind) {
    case Refusal::Frame:
    case Refusal::Limit:
      ShowRefusal(GetHwnd(), lastRefusal.text);
      return true;
    case Refusal::NoPerson: {
      Specification requirements;
      requirements.noPersonOnly = true;
      requirements.DoModal(GetHwnd());
      return true;
    }
    default:
      return false;
  }
}

void Main::ShowNoResult() {
  photoSession.results.current = StepResult();
  SetVisible(id::tx_spec, false);
  auto* preview = Get<SImageWndEx>(id::img_preview);
  if (!preview || photoSession.results.importedPath.empty())
    return;
  soui::helper::LoadImageToWindow(preview, photoSession.results.importedPath, L"", nullptr, nullptr,
                                  nullptr, tk::kFilterHigh);
  ShowPhotoInfo(photoInfo.width, photoInfo.height, photoInfo.sourceFileSize);
}

void Main::ProcessTask(Loading& loading) {
  ImageEngine& engine = photoSession.engine;
  PhotoSession::Results& results = photoSession.results;
  const RequestSet& applied = engine.applied;
  // After each step: a cancel ends the task silently, a failure posts 203.
  auto stop = [&](bool ok) {
    if (engine.cancelRequested.load() != 0)
      return true;
    if (!ok)
      loading.PostResult(LOADING_FAILED);
    return !ok;
  };

  photoSession.PrepareMatte();
  bool ok = engine.MattePortrait(applied.matte, results.matte,
                                 [&loading] { NotifyMattingStarted(loading); });
  results.current = results.matte;
  if (stop(ok))
    return;

  photoSession.PrepareCrop(results.matte.path);
  ok = engine.CropToSpec(applied.crop, results.crop, [&loading] { NotifyCropStarted(loading); });
  results.current = results.crop;
  if (stop(ok))
    return;
  if (photoSession.IsTransparentBackground()) {
    loading.PostResult(LOADING_SUCCEEDED);  // the cut-out PNG is the result
    return;
  }

  photoSession.PrepareBackground(results.crop.path);
  ok = engine.AddBackground(photoSession.CompositionRequest(), results.background,
                            [&loading] { NotifyBackgroundStarted(loading); });
  results.current = results.background;
  if (stop(ok))
    return;
  if (!IsStampSelector(applied.stamp.selector)) {
    loading.PostResult(LOADING_SUCCEEDED);
    return;
  }

  photoSession.PrepareStamp(results.background.path);
  ok =
      engine.StampOutput(applied.stamp, results.stamp, [&loading] { NotifyStampStarted(loading); });
  results.current = results.stamp;
  if (stop(ok))
    return;
  loading.PostResult(LOADING_SUCCEEDED);
}

void Main::ResizeTask(Loading& loading) {
  PhotoSession::Results& results = photoSession.results;
  // The chain's files of an earlier run are not this result's: the save
  // takes the cut-out only of the run that made the result.
  results.crop = StepResult();
  results.background = StepResult();
  results.stamp = StepResult();
  if (results.basePath.empty() || results.importedPath.empty()) {
    loading.PostResult(LOADING_FAILED);
    return;
  }
  const RequestSet& applied = photoSession.engine.applied;
  ResizeRequest request;
  request.input = results.importedPath;
  request.output = FormatString(L"{}_jcrop_{}_{}_{}{}", results.basePath, applied.crop.width,
                                applied.crop.height, applied.background.sizeLimitKb, L".jpg");
  request.cover = false;
  request.width = applied.crop.width;
  request.height = applied.crop.height;
  request.sizeLimitKb = applied.background.sizeLimitKb;
  request.extension = L".jpg";
  // No cancel check: a cancelled resize fails, and the dialog reports the cancel.
  const bool ok = photoSession.engine.ResizeToSpec(request, results.current, nullptr);
  loading.PostResult(ok ? LOADING_SUCCEEDED : LOADING_FAILED);
}

}  // namespace ux
