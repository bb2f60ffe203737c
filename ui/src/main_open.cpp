// The main window's intake of a photo. The open-file dialog, a drop on the
// left panel, the "input" option at start-up and a second instance's command
// line all end in OpenPhotos: the file type is checked, the photo is copied
// into the work folder on the busy dialog's worker (ImportTask, which also
// shrinks very large photos), and once it is in, every photo setting is reset
// and it is shown. A failed import keeps the photo that was open, with its
// settings and result; the failure is told for the file that failed in the
// tips dialog, with a code and a retry button.

#include <cwchar>
#include <memory>

#include "app/command_line.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "telemetry/events.h"
#include "ui/engine_setup.h"
#include "ui/file_dialogs.h"
#include "ui/global_message.h"
#include "ui/helper_image.h"
#include "ui/image_wnd_ex.h"
#include "ui/loading.h"
#include "ui/main_window.h"
#include "ui/singleton.h"
#include "ui/vemo_tips.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

// Accepted photo types, lower case without the dot, in the order the
// unsupported-format text names them.
constexpr const wchar_t* kPhotoExtensions[] = {L"jpg", L"jpeg", L"png", L"webp"};

constexpr int kImportShowDelayMs = 600;
constexpr wchar_t kCatalogFailedText[] = L"尺寸模板加载失败，可使用自定义尺寸";

bool IsPhotoExtension(const std::wstring& path) {
  std::wstring extension = GetExtension(path);
  for (wchar_t& c : extension)
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  if (!extension.empty() && extension[0] == L'.')
    extension.erase(0, 1);
  for (const wchar_t* accepted : kPhotoExtensions)
    if (extension == accepted)
      return true;
  return false;
}

// "目前仅支持 JPG/JPEG/PNG/WEBP 格式的图片", built once per process.
void BuildUnsupportedFormatText() {
  std::wstring& text = UnsupportedFormatText();
  if (!text.empty())
    return;
  text = L"目前仅支持 ";
  for (const wchar_t* accepted : kPhotoExtensions) {
    std::wstring upper = accepted;
    for (wchar_t& c : upper)
      c = static_cast<wchar_t>(c - L'a' + L'A');
    text += FormatString(L"{}/", upper);
  }
  text.pop_back();
  text += L" 格式的图片";
}

// Posts an open request for `path` to `window`; the receiver owns the record.
void PostOpenRequest(HWND window, const std::wstring& path) {
  auto* payload = new std::wstring(path);
  auto* task = new TaskMessage{TASK_OPEN_PHOTO, reinterpret_cast<intptr_t>(payload)};
  if (!PostMessageW(window, UM_TASK, reinterpret_cast<WPARAM>(task), 0)) {
    delete payload;
    delete task;
  }
}

// Named, since the window may still show another photo.
void FillOpenFailureText(tk::SWindow* root, const std::wstring& path, const std::wstring& code) {
  if (tk::SWindow* message = root->FindChildByID(id::tx_1))
    message->SetWindowText(FormatString(L"{}：加载图片失败({})，请稍后重试或者联系客服帮您处理。",
                                        GetFileName(path), code));
}

// The dialog closes and the same path opens again from the task channel.
bool RetryOpen(HWND window, const std::wstring& path) {
  PostOpenRequest(window, path);
  return true;
}

}  // namespace

ConvertRequest ImportShrinkRequest(const std::wstring& imported, const std::wstring& workDir,
                                   int width, int height) {
  ConvertRequest request;
  request.input = imported;
  request.outputDir = workDir;
  request.deleteFirst = 1;
  request.exif = 1;
  request.format = 0;  // the input's own format
  request.lossless = 1;
  request.overwrite = L"all";
  // The longer side: limited by its width alone, a tall photo would keep a
  // height over the limit, and the next open of that copy would shrink it
  // once more.
  if (width >= height)
    request.width = kImportMaxSide;
  else
    request.height = kImportMaxSide;
  return request;
}

void Main::ShowOpenDialog() {
  std::vector<std::wstring> files;
  ShowOpenImageDialog(L"", GetHwnd(), files);
  if (!files.empty())
    OpenPhotos(files);
}

void Main::OnDropFiles(HDROP drop) {
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(GetHwnd(), &point);
  dropzone.OnDrop(drop, point);
}

LRESULT Main::OnCopyData(const COPYDATASTRUCT* data) {
  if (!data || !data->lpData)
    return 0;
  // The text comes from another process: read no further than it sent.
  const auto* text = static_cast<const wchar_t*>(data->lpData);
  std::wstring line(text, wcsnlen(text, data->cbData / sizeof(wchar_t)));
  KCommandLine commandLine;
  commandLine.Parse(line.c_str());
  OpenFromCommandLine(commandLine);
  return 0;
}

void Main::OpenFromCommandLine(KCommandLine& commandLine) {
  std::wstring path = commandLine.GetString("input");
  if (path.empty() || !GetHwnd())
    return;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return;
  PostOpenRequest(GetHwnd(), path);
}

LRESULT Main::OnTask(TaskMessage* task) {
  if (!task)
    return 0;
  std::unique_ptr<TaskMessage> record(task);
  if (task->code == TASK_OPEN_PHOTO) {
    std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(task->payload));
    if (path && !closing)
      OpenPhotos({*path});
  } else if (task->code == TASK_CATALOG_FAILED && !closing) {
    SingletonT<GlobalMessage>::self().Show(L"#img_warn", kCatalogFailedText, GetHwnd(),
                                           Get(id::box_first));
  } else if (task->code == TASK_REPORT_INIT) {
    ReportMainInit();
  } else if (task->code == TASK_PREPARE_RUNS && !closing) {
    photoSession.engine.PrepareRuns();
    PrepareEngineComponent();
  }
  return 0;
}

void Main::OpenPhotos(const std::vector<std::wstring>& files) {
  if (files.empty() || files.front().empty())
    return;
  const std::wstring path = files.front();
  // A modal dialog over this window (the busy dialog of an import, a run or
  // a save) has disabled it; its worker may be using the photo session, which
  // the open would reset. The request waits for the dialog's end.
  if (!IsWindowEnabled(GetHwnd())) {
    deferredRequest = [window = GetHwnd(), path] { PostOpenRequest(window, path); };
    return;
  }
  ShowWindow(SW_SHOW);
  SetForegroundWindow(GetHwnd());
  ReportMainFunc(1);
  if (!IsPhotoExtension(path)) {
    BuildUnsupportedFormatText();
    SingletonT<GlobalMessage>::self().ShowUnique(L"#img_warn", GetHwnd(), Get(id::box_left));
    return;
  }
  // The photo open now stays until the new one is in.
  const PhotoSession::Results kept = photoSession.results;
  int result = LOADING_NOT_STARTED;
  {
    Loading loading;
    tk::SWindow* dropzoneBox = Get(id::box_dropzone);
    loading.centreTarget =
        dropzoneBox && dropzoneBox->IsVisible(true) ? dropzoneBox : Get(id::img_preview);
    loading.centreDx = 0;
    loading.centreDy = 0;
    loading.showDelayMs = kImportShowDelayMs;
    loading.hideCloseButton = true;
    loading.onCancel = [this] { CancelEngineWork(); };
    loading.workFunction = [this, &loading, path] { ImportTask(loading, path); };
    loading.statusText = L"正在加载图片";
    ImageEngine& engine = photoSession.engine;
    engine.status.exchange(kStatusUnset);
    engine.engineMissing.exchange(0);
    engine.cancelRequested.exchange(0);
    loading.DoModal(GetHwnd());
    result = loading.GetResult();
  }
  if (result != LOADING_SUCCEEDED) {
    photoSession.results = kept;
    ShowOpenFailure(files, L"0x132");
    return;
  }
  // The new photo is in: every setting of the one before goes back to its
  // default, and the session keeps what the import gave.
  const PhotoSession::Results opened = photoSession.results;
  ResetForNewPhoto();
  PhotoSession::Results& results = photoSession.results;
  results.photoId = opened.photoId;
  results.basePath = opened.basePath;
  results.sourcePath = opened.sourcePath;
  results.importedPath = opened.importedPath;
  lastRunHadSpec = false;
  forceReprocess = true;
  processedWithSpec = false;
  lastRun = RunOutcome::None;

  photoInfo = {};
  const std::wstring imported = photoSession.results.importedPath;
  int width = -1, height = -1;
  bool shown =
      !soui::helper::LoadImageToWindow(Get<SImageWndEx>(id::img_preview), imported, L"",
                                       &photoInfo.fileSize, &width, &height, tk::kFilterHigh)
           .empty();
  photoInfo.width = static_cast<std::uint32_t>(width);
  photoInfo.height = static_cast<std::uint32_t>(height);
  photoInfo.sourceFileSize = GetFileSize64(photoSession.results.sourcePath);
  if (!shown) {
    photoSession.Reset();
    ShowOpenFailure(files, L"0x133");
    return;
  }
  if (soui::helper::LoadImageToWindow(Get<tk::SImageWnd>(id::img_original), imported, L"", nullptr,
                                      nullptr, nullptr, tk::kFilterHigh)
          .empty()) {
    photoSession.Reset();
    ShowOpenFailure(files, L"0x134");
    return;
  }
  // The edits show what a run without a specification uses: the photo's own
  // size and the limit for a photo of that size.
  RequestSet& settings = photoSession.engine.settings;
  settings.crop.width = photoInfo.width;
  settings.crop.height = photoInfo.height;
  settings.background.sizeLimitKb = PhotoLimitKb(photoInfo);
  SetText(id::ed_width, photoInfo.width);
  SetText(id::ed_height, photoInfo.height);
  RefreshFileSizeEdit(-1);
  SetVisible(id::box_detail, true);
  ShowPhotoInfo(photoInfo.width, photoInfo.height, photoInfo.sourceFileSize);
  SetVisible(id::box_dropzone, false);
  // Once the photo is drawn: what the first run needs is readied meanwhile.
  PostTask(GetHwnd(), TASK_PREPARE_RUNS, 0);
}

void Main::ImportTask(Loading& loading, const std::wstring& path) {
  if (path.empty() || !photoSession.ImportPhoto(path)) {
    loading.PostResult(LOADING_FAILED);
    return;
  }
  const std::wstring imported = photoSession.results.importedPath;
  int width = -1, height = -1;
  if (!soui::helper::ReadImageInfo(imported, nullptr, &width, &height)) {
    photoSession.importFailure = {L"size", L"the work copy cannot be read", L""};
    photoSession.LogImportFailure(path);
    loading.PostResult(LOADING_FAILED);
    return;
  }
  if (photoSession.engine.cancelRequested)
    return;
  if (width <= kImportMaxSide && height <= kImportMaxSide) {
    loading.PostResult(LOADING_SUCCEEDED);
    return;
  }
  StepResult converted;
  if (!photoSession.engine.ConvertImage(
          ImportShrinkRequest(imported, photoSession.workDir, width, height), converted)) {
    photoSession.importFailure = {L"shrink", L"the converter failed: " + MultiByteToWString(
                                                 photoSession.engine.errorMessage, CP_UTF8), L""};
    photoSession.LogImportFailure(path);
    loading.PostResult(LOADING_FAILED);
    return;
  }
  // Renamed over the imported copy: a copy cut short would leave a half file
  // that the next open takes as finished. Should the rename fail, the larger
  // copy stays, whole.
  if (!photoSession.ReplaceImported(converted.path))
    DeleteFileW(converted.path.c_str());
  loading.PostResult(LOADING_SUCCEEDED);
}

void Main::ShowOpenFailure(const std::vector<std::wstring>& files, const std::wstring& code) {
  // A photo the import refused is told what is wrong with it; no retry.
  const std::wstring refusal = photoSession.importFailure.refusal;
  if (photoSession.results.sourcePath.empty())  // no photo stayed
    SetVisible(id::box_dropzone, true);
  old::VemoTips tips;
  tips.onInit = [path = files.front(), code](tk::SWindow* dialogRoot) {
    FillOpenFailureText(dialogRoot, path, code);
  };
  tips.onBtn1 = [window = GetHwnd(), path = files.front()] { return RetryOpen(window, path); };
  if (!refusal.empty()) {
    tips.btn1Text = L"我知道了";
    tips.onInit = [refusal](tk::SWindow* dialogRoot) {
      if (tk::SWindow* message = dialogRoot->FindChildByID(id::tx_1))
        message->SetWindowText(refusal);
    };
    tips.onBtn1 = nullptr;
  }
  tips.onBtn2 = [] {
    LaunchFeedback();
    return false;  // the dialog stays open
  };
  tips.DoModal(GetHwnd());
}

void Main::CancelEngineWork() {
  photoSession.engine.cancelRequested.exchange(1);
}

}  // namespace ux
