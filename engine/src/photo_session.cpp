#include "engine/photo_session.h"

#include "core/digest.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/text.h"

#include <windows.h>

namespace {

constexpr unsigned kStartsBetweenCleanups = 8;

}  // namespace

void RotateWorkFolder(const std::wstring& workDir, const std::wstring& iniPath) {
  const wchar_t* ini = iniPath.c_str();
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
  CreateDirectories(workDir);
}

void RotateWorkspace(std::wstring& workDir) {
  workDir = GetTempDir();
  JoinPath(workDir, L"morvane_VEMO");
  std::wstring ini = GetExeDir();
  JoinPath(ini, L"data/vemo.ini");
  RotateWorkFolder(workDir, ini);
}

bool PhotoSession::ImportPhoto(const std::wstring& source) {
  if (workDir.empty() || !copyPhoto)
    return false;
  const std::wstring photoId = MultiByteToWString(Md5HexOfFile(source), 0);
  if (photoId.empty())
    return false;
  results.photoId = photoId;
  results.basePath = workDir;
  JoinPath(results.basePath, photoId);
  const std::wstring target = results.basePath + L".jpg";
  if (!copyPhoto(source, target)) {
    ConvertRequest request;
    request.input = source;
    request.outputDir = workDir;
    request.deleteFirst = 1;
    request.exif = 1;
    request.format = 1;
    request.lossless = 1;
    request.overwrite = L"all";
    StepResult converted;
    if (!engine.ConvertImage(request, converted) || !copyPhoto(converted.path, target))
      return false;
  }
  results.importedPath = target;
  results.sourcePath = source;
  return true;
}

void PhotoSession::Reset() {
  results = Results();
  engine.settings = RequestSet();
  engine.applied = RequestSet();
}

bool PhotoSession::IsTransparentBackground() const {
  const std::wstring& colour = engine.applied.background.colour;
  return colour.empty() || colour == kNoBackgroundColour;
}

std::wstring PhotoSession::PrepareMatte() {
  if (results.basePath.empty() || results.importedPath.empty())
    return {};
  MatteRequest& matte = engine.applied.matte;
  matte.input = results.importedPath;
  matte.output = FormatString(L"{}_hm.png", results.basePath);
  return matte.output;
}

std::wstring PhotoSession::PrepareCrop(const std::wstring& input) {
  if (results.basePath.empty() || input.empty())
    return {};
  CropRequest& crop = engine.applied.crop;
  crop.input = input;
  crop.output =
      FormatString(L"{}_crop_{}_{}_{}.png", results.basePath, crop.width, crop.height, crop.cover);
  return crop.output;
}

std::wstring PhotoSession::PrepareBackground(const std::wstring& input) {
  if (results.basePath.empty() || input.empty())
    return {};
  BackgroundRequest& background = engine.applied.background;
  background.input = input;
  background.output = BackgroundOutput(background.sizeLimitKb);
  return background.output;
}

std::wstring PhotoSession::BackgroundOutput(std::uint64_t sizeLimitKb) const {
  const CropRequest& crop = engine.applied.crop;
  const BackgroundRequest& background = engine.applied.background;
  return FormatString(L"{}_bgc_{}_{}_{}_{}_{}_{}.jpg", results.basePath, crop.width, crop.height,
                      crop.cover, background.render, background.colour, sizeLimitKb);
}

BackgroundRequest PhotoSession::CompositionRequest() const {
  BackgroundRequest request = engine.applied.background;
  if (!IsStampSelector(engine.applied.stamp.selector) || request.sizeLimitKb <= 1 ||
      request.output.empty())
    return request;
  --request.sizeLimitKb;
  request.output = BackgroundOutput(request.sizeLimitKb);
  return request;
}

bool PhotoSession::ReplaceImported(const std::wstring& converted) {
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
  stamp.output = FormatString(L"{}_vidp_{}_{}_{}_{}_{}_{}_{}.jpg", results.basePath, crop.width,
                              crop.height, crop.cover, background.render, background.colour,
                              background.sizeLimitKb, stamp.selector);
  return stamp.output;
}
