/*
 * Keeps the state of one photo through import and the later processing steps, and wipes the shared
 * work folder at some program starts. ImportPhoto reads the source, names it by the MD5 of its
 * bytes and has copyPhoto put a copy at the digest-named .jpg in workDir; any failure is appended
 * to import.log in the same folder. The Prepare methods then fill in the input and output of each
 * request in engine.applied. Each output name is built from the base path and that request's
 * parameters, so every combination of settings gets its own file. Those methods return an empty
 * string until an import has set basePath.
 */
#include "engine/photo_session.h"

#include "core/digest.h"
#include "core/format.h"
#include "core/handle.h"
#include "core/paths.h"
#include "core/text.h"

#include <windows.h>

#include <exception>

namespace {

// Starting from a counter of 0, eight starts raise it to 8, and the ninth resets it and wipes the
// folder.
constexpr unsigned kStartsBetweenCleanups = 8;

}  // namespace

void RotateWorkFolder(const std::wstring& workDir, const std::wstring& iniPath) {
  const wchar_t* ini = iniPath.c_str();
  // Any rotate value other than 2, including a missing key (read as 0), wipes the folder at once
  // and stores 2, so later starts use the counter.
  if (GetPrivateProfileIntW(L"tmp", L"rotate", 0, ini) != 2) {
    WritePrivateProfileStringW(L"tmp", L"rotate", L"2", ini);
    DeletePath(workDir);
  } else {
    const unsigned counter = GetPrivateProfileIntW(L"tmp", L"counter", 0, ini);
    if (counter < kStartsBetweenCleanups) {
      WritePrivateProfileStringW(L"tmp", L"counter", std::to_wstring(counter + 1).c_str(), ini);
    } else {
      WritePrivateProfileStringW(L"tmp", L"counter", L"0", ini);
      DeletePath(workDir);
    }
  }
  // Runs on every path, whether or not a wipe happened, so workDir exists on return.
  CreateDirectories(workDir);
}

// workDir is an out parameter set to a fixed folder under the temp directory; the counter is kept
// in data/vemo.ini beside the executable.
void RotateWorkspace(std::wstring& workDir) {
  workDir = GetTempDir();
  JoinPath(workDir, L"morvane_VEMO");
  std::wstring ini = GetExeDir();
  JoinPath(ini, L"data/vemo.ini");
  RotateWorkFolder(workDir, ini);
}

bool PhotoSession::ImportPhoto(const std::wstring& source) {
  // Cleared first so a successful import leaves no failure record from an earlier attempt.
  importFailure = {};
  if (workDir.empty() || !copyPhoto) {
    importFailure = {L"start", L"no work folder or copy function", L""};
    return false;
  }
  std::vector<unsigned char> bytes;
  // what() returns narrow text in the active code page, which is why CP_ACP is used for the
  // conversion.
  try {
    if (ReadPhotoFile(source, bytes, importFailure) && ImportBytes(source, bytes))
      return true;
  } catch (const std::exception& e) {  // no memory or no thread to be had
    importFailure = {L"import", MultiByteToWString(e.what(), CP_ACP), L""};
  }
  // Every failed path arrives here, including the ones where ReadPhotoFile or copyPhoto already
  // filled importFailure.
  LogImportFailure(source);
  return false;
}

bool PhotoSession::ImportBytes(const std::wstring& source,
                               const std::vector<unsigned char>& bytes) {
  // One read serves the digest and the decode.
  const std::wstring photoId =
      MultiByteToWString(Md5Hex(bytes.data(), static_cast<int>(bytes.size())), 0);
  // An empty digest string is treated as failure.
  if (photoId.empty()) {
    importFailure = {L"digest", L"no digest of the bytes", L""};
    return false;
  }
  // photoId and basePath are set before the copy, so a failed copy leaves them set while
  // importedPath stays empty; PrepareMatte checks importedPath for this reason.
  results.photoId = photoId;
  results.basePath = workDir;
  JoinPath(results.basePath, photoId);
  const std::wstring target = results.basePath + L".jpg";
  if (!copyPhoto(bytes, target, importFailure))
    return false;
  results.importedPath = target;
  results.sourcePath = source;
  return true;
}

void PhotoSession::LogImportFailure(const std::wstring& source) const {
  std::wstring path = workDir;
  JoinPath(path, L"import.log");
  // FILE_APPEND_DATA makes every write land at the end of the file, and OPEN_ALWAYS creates the
  // log if it is missing; if the log cannot be opened, the entry is silently dropped.
  ScopedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE)
    return;
  // Written as one UTF-8 line ending in CRLF.
  const std::string text = WStringToMultiByte(ImportLogLine(importFailure, source) + L"\r\n", CP_UTF8);
  DWORD written = 0;
  WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Returns results and both request sets to their defaults; workDir and copyPhoto are kept.
void PhotoSession::Reset() {
  results = Results();
  engine.settings = RequestSet();
  engine.applied = RequestSet();
}

bool PhotoSession::IsTransparentBackground() const {
  const std::wstring& colour = engine.applied.background.colour;
  // An empty colour and kNoBackgroundColour both mean no background fill.
  return colour.empty() || colour == kNoBackgroundColour;
}

std::wstring PhotoSession::PrepareMatte() {
  if (results.basePath.empty() || results.importedPath.empty())
    return {};
  MatteRequest& matte = engine.applied.matte;
  matte.input = results.importedPath;
  // For example, a base path ending in abc gives abc_hm.png beside it.
  matte.output = FormatString(L"{}_hm.png", results.basePath);
  return matte.output;
}

std::wstring PhotoSession::PrepareCrop(const std::wstring& input) {
  if (results.basePath.empty() || input.empty())
    return {};
  CropRequest& crop = engine.applied.crop;
  crop.input = input;
  // Width, height and cover are all part of the name, e.g. <base>_crop_295_413_<cover>.png, so
  // changing any of them gives a new file.
  crop.output =
      FormatString(L"{}_crop_{}_{}_{}.png", results.basePath, crop.width, crop.height, crop.cover);
  return crop.output;
}

std::wstring PhotoSession::PrepareBackground(const std::wstring& input) {
  if (results.basePath.empty() || input.empty())
    return {};
  BackgroundRequest& background = engine.applied.background;
  background.input = input;
  // The name is built by BackgroundOutput from a given limit, so CompositionRequest can derive a
  // name for a different limit.
  background.output = BackgroundOutput(background.sizeLimitKb);
  return background.output;
}

std::wstring PhotoSession::BackgroundOutput(std::uint64_t sizeLimitKb) const {
  const CropRequest& crop = engine.applied.crop;
  const BackgroundRequest& background = engine.applied.background;
  // The crop parameters are part of the name because the background step takes the crop result as
  // its input.
  return FormatString(L"{}_bgc_{}_{}_{}_{}_{}_{}.jpg", results.basePath, crop.width, crop.height,
                      crop.cover, background.render, background.colour, sizeLimitKb);
}

BackgroundRequest PhotoSession::CompositionRequest() const {
  BackgroundRequest request = engine.applied.background;
  // Works on a copy, so engine.applied is never changed; the limit is lowered only for a valid
  // stamp selector, a limit above 1 and a prepared output. For example, a limit of 100 with
  // selector 105 gives 99 and a name ending _99.jpg.
  if (!IsStampSelector(engine.applied.stamp.selector) || request.sizeLimitKb <= 1 ||
      request.output.empty())
    return request;
  --request.sizeLimitKb;
  request.output = BackgroundOutput(request.sizeLimitKb);
  return request;
}

bool PhotoSession::ReplaceImported(const std::wstring& converted) {
  // A move, so the converted file is used up; returns false when there is no imported path or the
  // move fails.
  return !results.importedPath.empty() &&
         MoveFileExW(converted.c_str(), results.importedPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::wstring PhotoSession::PrepareStamp(const std::wstring& input) {
  if (results.basePath.empty() || input.empty())
    return {};
  const CropRequest& crop = engine.applied.crop;
  const BackgroundRequest& background = engine.applied.background;
  StampRequest& stamp = engine.applied.stamp;
  stamp.input = input;
  // The name carries every crop, background and stamp parameter, so any change in them leads to a
  // separate output file.
  stamp.output = FormatString(L"{}_vidp_{}_{}_{}_{}_{}_{}_{}.jpg", results.basePath, crop.width,
                              crop.height, crop.cover, background.render, background.colour,
                              background.sizeLimitKb, stamp.selector);
  return stamp.output;
}
