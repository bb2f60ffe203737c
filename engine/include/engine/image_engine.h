#pragma once
// The image engine: each step runs one engine executable (the stamp runs
// in-process) and is judged only by the output file it leaves. Steps follow
// one frame: out cleared; invalid request -> false with no status; an
// existing non-empty output -> true with no run; onStart; run; judgement.
// A failed, timed-out or cancelled run leaves nothing under the output name,
// since an output that exists is taken as done by the next run.

#include "engine/requests.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Values of the status byte.
enum EngineStatus : uint8_t {
  kStatusUnset = 255,
  kMatteTimedOut = 3,
  kMatteFailed = 4,
  kBackgroundTimedOut = 5,
  kBackgroundFailed = 6,
  kCropTimedOut = 7,
  kCropFailed = 8,
  kResizeTimedOut = 9,
  kResizeFailed = 10,
  kStampNotBuilt = 11,
  kStampNotWritten = 12,
  kStampMissing = 13,
};

// True with out = {path, size} when path names a non-empty file; out is
// left unchanged otherwise.
bool GetStepOutput(const std::wstring& path, StepResult& out);

class RunWatcher;

class ImageEngine {
 public:
  using OnStart = std::function<void()>;

  ImageEngine();
  ~ImageEngine();
  ImageEngine(const ImageEngine&) = delete;
  ImageEngine& operator=(const ImageEngine&) = delete;

  bool MattePortrait(const MatteRequest& request, StepResult& out, const OnStart& onStart);
  bool CropToSpec(const CropRequest& request, StepResult& out, const OnStart& onStart);
  bool AddBackground(const BackgroundRequest& request, StepResult& out, const OnStart& onStart);
  bool StampOutput(const StampRequest& request, StepResult& out, const OnStart& onStart);
  bool ResizeToSpec(const ResizeRequest& request, StepResult& out, const OnStart& onStart);
  bool ConvertImage(const ConvertRequest& request, StepResult& out);

  // Runs one engine (an empty exe means the inference engine) hidden, with
  // the time limit and the cancel byte watched. True when it ran to its end
  // or was cancelled; false when missing, not started or timed out.
  bool RunEngine(const std::wstring& arguments, bool* timedOut, std::wstring exe);

  // Readies what runs need ahead of the first one (its watcher thread), so
  // that the first step starts as soon as later ones. Any thread.
  void PrepareRuns();

  // Shared with the interface thread: written only by atomic exchange.
  std::atomic<uint8_t> status{kStatusUnset};
  std::atomic<uint8_t> engineMissing{0};
  std::atomic<uint8_t> cancelRequested{0};

  // The text of the last "error: " line of the latest engine run; written by
  // the run's thread, read by the interface once the run has ended.
  std::string errorMessage;

  RequestSet settings;  // edited by the interface
  RequestSet applied;   // read by the steps

 private:
  struct Codes {
    uint8_t timedOut;
    uint8_t failed;
  };
  // Frame steps 4 to 7 for a single engine run writing `output`.
  bool RunStep(const std::wstring& arguments, const std::wstring& exe, const std::wstring& output,
               Codes codes, StepResult& out, const OnStart& onStart);
  void Fail(uint8_t code) { status.exchange(code); }

  RunWatcher& Watcher();

  // Watches runs for a child that writes nothing; made once, ahead of the
  // first run or at it, and kept: a thread per run costs each step its start
  // and end.
  std::once_flag watcherMade_;
  std::unique_ptr<RunWatcher> watcher_;
};
