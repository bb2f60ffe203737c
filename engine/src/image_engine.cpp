/*
 * Runs each step of ImageEngine's pipeline. Every step first reuses a non-empty file already at
 * its output path, which skips onStart and the work. Otherwise it produces the file, through
 * RunEngine with arguments from engine_commands or by building a stamped JPEG in process, and then
 * requires a non-empty result. On a failed or cancelled step, most paths delete the output so that
 * a later call does not take it as done, and they report a code through Fail. ConvertImage instead
 * returns false without Fail.
 */
#include "engine/image_engine.h"

#include "core/format.h"
#include "core/paths.h"
#include "engine/engine_commands.h"
#include "engine/engine_paths.h"
#include "engine/stamp.h"

#include <windows.h>

#include <ctime>
#include <vector>

namespace {

// Removes what a run left under a name that a later run would take as done.
void DiscardOutput(const std::wstring& path) {
  // The result is ignored; a file that was never written is simply not there.
  DeleteFileW(path.c_str());
}

uint64_t LimitBytes(uint64_t sizeLimitKb) {
  // Kilobytes of 1024 bytes: 300 gives 307200.
  return sizeLimitKb * 1024;
}

}  // namespace

bool GetStepOutput(const std::wstring& path, StepResult& out) {
  const uint64_t size = GetFileSize64(path);
  // A size of zero counts as no output, so an empty leftover file is redone rather than reused.
  if (size == 0)
    return false;
  out = {path, size};
  return true;
}

bool ImageEngine::RunStep(const std::wstring& arguments, const std::wstring& exe,
                          const std::wstring& output, Codes codes, StepResult& out,
                          const OnStart& onStart) {
  if (GetStepOutput(output, out))
    return true;
  if (onStart)
    onStart();
  bool timedOut = false;
  // A false return from RunEngine covers a missing engine, a failed run and a run stopped by time
  // limit or cancel; timedOut picks the code.
  if (!RunEngine(arguments, &timedOut, exe)) {
    DiscardOutput(output);
    Fail(timedOut ? codes.timedOut : codes.failed);
    return false;
  }
  // A cancelled run fails even if its output exists, and that output is removed.
  if (cancelRequested.load() != 0 || !GetStepOutput(output, out)) {
    out = {};
    DiscardOutput(output);
    Fail(codes.failed);
    return false;
  }
  return true;
}

bool ImageEngine::MattePortrait(const MatteRequest& request, StepResult& out,
                                const OnStart& onStart) {
  out = {};
  if (!request.IsValid())
    return false;
  // An empty exe makes RunEngine use the inference executable.
  return RunStep(MatteArguments(request), L"", request.output, {kMatteTimedOut, kMatteFailed}, out,
                 onStart);
}

bool ImageEngine::CropToSpec(const CropRequest& request, StepResult& out, const OnStart& onStart) {
  out = {};
  if (!request.IsValid())
    return false;
  return RunStep(CropArguments(request), L"", request.output, {kCropTimedOut, kCropFailed}, out,
                 onStart);
}

bool ImageEngine::AddBackground(const BackgroundRequest& request, StepResult& out,
                                const OnStart& onStart) {
  out = {};
  if (!request.IsValid())
    return false;
  return RunStep(BackgroundArguments(request), L"", request.output,
                 {kBackgroundTimedOut, kBackgroundFailed}, out, onStart);
}

bool ImageEngine::StampOutput(const StampRequest& request, StepResult& out,
                              const OnStart& onStart) {
  out = {};
  if (!request.IsValid())
    return false;
  if (GetStepOutput(request.output, out))
    return true;
  if (onStart)
    onStart();
  std::vector<unsigned char> bytes;
  if (!BuildStampedJpeg(request.selector, request.input, bytes)) {
    Fail(kStampNotBuilt);
    return false;
  }
  // Cancel here returns false with nothing written and no code reported.
  if (cancelRequested.load() != 0)
    return false;
  if (!WriteBytesToFile(request.output, bytes)) {
    DiscardOutput(request.output);
    Fail(kStampNotWritten);
    return false;
  }
  if (!GetStepOutput(request.output, out)) {
    Fail(kStampMissing);
    return false;
  }
  return true;
}

// A result over the size limit is never a success: neither a cached one nor
// one that a failed or cancelled size pass would leave behind.
bool ImageEngine::ResizeToSpec(const ResizeRequest& request, StepResult& out,
                               const OnStart& onStart) {
  out = {};
  if (!request.IsValid())
    return false;
  const uint64_t limit = LimitBytes(request.sizeLimitKb);
  const auto withinLimit = [&](const StepResult& result) {
    return request.sizeLimitKb == 0 || result.fileSize <= limit;
  };
  // A cached result over the size limit is not reused and the step runs again.
  if (GetStepOutput(request.output, out) && withinLimit(out))
    return true;
  out = {};
  if (onStart)
    onStart();
  const auto fail = [&](bool timedOut, const std::wstring& passFile) {
    out = {};
    DiscardOutput(request.output);
    if (!passFile.empty())
      DiscardOutput(passFile);
    Fail(timedOut ? kResizeTimedOut : kResizeFailed);
    return false;
  };

  bool timedOut = false;
  if (!RunEngine(ResizeArguments(request), &timedOut, ImageCoreExePath()) ||
      cancelRequested.load() != 0 || !GetStepOutput(request.output, out))
    return fail(timedOut, L"");
  // Only an output of exactly the limit skips the size pass: with a limit of 300 (307200 bytes), a
  // 200000-byte output still gets the pass.
  if (request.sizeLimitKb == 0 || out.fileSize == limit)
    return true;

  std::wstring passFile = GetParentDir(request.output);
  // The pass file goes in the output's folder, named by the current time in seconds, and on
  // success is moved over the output.
  JoinPath(passFile, FormatString(L"rs_{}.jpg", _time64(nullptr)));
  StepResult pass;
  // An empty exe makes the size pass run on the inference executable.
  if (!RunEngine(SizePassArguments(request.sizeLimitKb, request.output, passFile), &timedOut,
                 L"") ||
      cancelRequested.load() != 0 || !GetStepOutput(passFile, pass) || !withinLimit(pass) ||
      !MoveFileExW(passFile.c_str(), request.output.c_str(), MOVEFILE_REPLACE_EXISTING))
    return fail(timedOut, passFile);
  out = {request.output, pass.fileSize};
  return true;
}

bool ImageEngine::ConvertImage(const ConvertRequest& request, StepResult& out) {
  out = {};
  if (!request.IsValid())
    return false;
  // The one suffix is passed to both ConvertOutputPath and ConvertArguments, so the expected path
  // matches the written file.
  const std::wstring suffix = FormatString(L"_conv_{}", _time64(nullptr));
  const std::wstring expected = ConvertOutputPath(request, suffix);
  if (expected.empty())
    return false;
  // With deleteFirst, a leftover at the expected name is removed so that it cannot pass as this
  // run's result.
  if (request.deleteFirst != 0)
    DeleteFileW(expected.c_str());
  bool timedOut = false;
  // A failed conversion returns false without a Fail code and without removing anything.
  if (!RunEngine(ConvertArguments(request, suffix), &timedOut, ImcExePath()))
    return false;
  return GetStepOutput(expected, out);
}
