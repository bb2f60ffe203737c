#include "engine/engine_runner.h"

#include "core/format.h"
#include "core/paths.h"
#include "core/process.h"
#include "engine/engine_output.h"
#include "engine/engine_paths.h"

#include <windows.h>

#include <tlhelp32.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWatchInterval = std::chrono::milliseconds(50);
constexpr DWORD kExitWaitMs = 5000;

int64_t ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() /
         1000000;
}

// Owns the handles of the child processes found by one search.
class ChildProcesses {
 public:
  ChildProcesses(const std::wstring& exeName, const FILETIME& notBefore);
  ~ChildProcesses() {
    for (HANDLE process : processes_)
      CloseHandle(process);
  }
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  bool Empty() const { return processes_.empty(); }
  void Terminate() const {
    for (HANDLE process : processes_)
      TerminateProcess(process, 0);
  }
  void WaitForExit() const {
    for (HANDLE process : processes_)
      WaitForSingleObject(process, kExitWaitMs);
  }

 private:
  std::vector<HANDLE> processes_;
};

// The runner does not hand out the child's handle, so the child is found
// among this process's children by its executable's name and start time.
ChildProcesses::ChildProcesses(const std::wstring& exeName, const FILETIME& notBefore) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != self ||
        lstrcmpiW(GetFileName(entry.szExeFile).c_str(), exeName.c_str()) != 0)
      continue;
    HANDLE process =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                    entry.th32ProcessID);
    if (process == nullptr)
      continue;
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user) &&
        CompareFileTime(&created, &notBefore) >= 0)
      processes_.push_back(process);
    else
      CloseHandle(process);
  }
  CloseHandle(snapshot);
}

}  // namespace

// Stops a run that writes nothing, which the output callback never sees:
// polls the cancel byte and the time limit and terminates the child. One
// thread serves every run of its engine, one run at a time.
class RunWatcher {
 public:
  explicit RunWatcher(const ImageEngine& engine) : engine_(engine) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~RunWatcher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  RunWatcher(const RunWatcher&) = delete;
  RunWatcher& operator=(const RunWatcher&) = delete;

  void Arm(std::wstring exeName, Clock::time_point start, int64_t limitMs) {
    FILETIME notBefore;
    GetSystemTimeAsFileTime(&notBefore);
    ULARGE_INTEGER time = {{notBefore.dwLowDateTime, notBefore.dwHighDateTime}};
    time.QuadPart -= 10000000;  // a second of slack for the clocks' granularity
    {
      std::lock_guard<std::mutex> lock(mutex_);
      exeName_ = std::move(exeName);
      start_ = start;
      limitMs_ = limitMs;
      notBefore_ = {time.LowPart, time.HighPart};
      timedOut_ = false;
      armed_ = true;
    }
    wake_.notify_all();
  }

  // Ends the watch of the run; true when the watcher stopped it at its time
  // limit. Returns only once the watcher is done with the run. After a
  // stopped run the child may still be going down (termination is
  // asynchronous): waits for it, so that its files are closed.
  bool Disarm(bool runWasStopped) {
    std::wstring exeName;
    FILETIME notBefore;
    bool timedOut;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      armed_ = false;
      exeName = exeName_;
      notBefore = notBefore_;
      timedOut = timedOut_;
    }
    wake_.notify_all();
    if (runWasStopped || timedOut)
      ChildProcesses(exeName, notBefore).WaitForExit();
    return timedOut;
  }

 private:
  // The children are looked for and stopped under the lock: Disarm waits for
  // that, so a stopped run's child is never taken for the next run's.
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (!armed_) {
        wake_.wait(lock, [this] { return quit_ || armed_; });
        continue;
      }
      if (wake_.wait_for(lock, kWatchInterval, [this] { return quit_ || !armed_; }))
        continue;
      const bool late = ElapsedMs(start_) > limitMs_;
      if (!late && engine_.cancelRequested.load() == 0)
        continue;
      ChildProcesses children(exeName_, notBefore_);
      children.Terminate();
      if (late && !children.Empty())
        timedOut_ = true;
    }
  }

  const ImageEngine& engine_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool armed_ = false, quit_ = false, timedOut_ = false;
  std::wstring exeName_;
  Clock::time_point start_;
  int64_t limitMs_ = 0;
  FILETIME notBefore_{};
  std::thread thread_;
};

namespace {

std::atomic<int64_t> gTimeLimitMs{kEngineTimeLimitMs};

}  // namespace

bool EngineWatchdog::operator()(const std::string&) const {
  if (ElapsedMs(start_) > limitMs_) {
    *timedOut_ = true;
    return false;
  }
  return engine_->cancelRequested.load() == 0;
}

ScopedEngineTimeLimit::ScopedEngineTimeLimit(int64_t limitMs)
    : previous_(gTimeLimitMs.exchange(limitMs)) {}

ScopedEngineTimeLimit::~ScopedEngineTimeLimit() {
  gTimeLimitMs.exchange(previous_);
}

ImageEngine::ImageEngine() = default;
ImageEngine::~ImageEngine() = default;

RunWatcher& ImageEngine::Watcher() {
  std::call_once(watcherMade_, [this] { watcher_ = std::make_unique<RunWatcher>(*this); });
  return *watcher_;
}

void ImageEngine::PrepareRuns() {
  Watcher();
}

bool ImageEngine::RunEngine(const std::wstring& arguments, bool* timedOut, std::wstring exe) {
  *timedOut = false;
  errorMessage.clear();
  const Clock::time_point start = Clock::now();
  const int64_t limitMs = gTimeLimitMs.load();
  if (exe.empty())
    exe = InferenceExePath();
  if (exe.empty()) {
    engineMissing.exchange(1);
    return false;
  }
  const DWORD attributes = GetFileAttributesW(exe.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    engineMissing.exchange(1);
    return false;
  }
  const std::wstring commandLine = FormatString(L"\"{}\" {}", exe, arguments);
  RunWatcher& watcher = Watcher();
  watcher.Arm(GetFileName(exe), start, limitMs);
  const EngineWatchdog watchdog(*this, timedOut, start, limitMs);
  EngineErrorLine errorLine;
  const bool ran = RunCaptured(commandLine, [&](const std::string& output) {
    errorLine.Feed(output);
    return watchdog(output);
  });
  if (watcher.Disarm(*timedOut || cancelRequested.load() != 0))
    *timedOut = true;
  errorMessage = errorLine.Message();
  return *timedOut ? false : ran;
}
