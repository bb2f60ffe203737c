/*
 * Shared start-up and reporting for the engine executables. Run reads the test switch from the
 * environment and acts on its fail, hang, silent and log forms before any work. It then calls the
 * tool's body with the arguments after the program name and a fresh Progress, and turns a thrown
 * exception into one "error:" line and exit code 1. Every line goes through Line, which the silent
 * switch mutes for the whole process. A Progress prints nothing until Enable starts its ticker
 * thread, which reads the stage that Stage sets through an atomic pointer; the destructor stops
 * and joins that thread.
 */
#include "cli/frontend.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <windows.h>
// After windows.h.
#include <psapi.h>

#include "imaging/image.h"
#include "imaging/tasks.h"

namespace frontend {
namespace {

// Set only in Run, before the body runs, so a ticker thread started later by the body sees the
// final value.
bool g_silent = false;

// An unset variable gives an empty string, which matches none of the switch forms, so the tool
// works normally.
std::string EnvSwitch() {
  const wchar_t* v = _wgetenv(L"LUMIDOR_ENGINE_TEST");
  return v ? Utf8(v) : std::string();
}

void Line(const std::string& text) {
  if (g_silent)
    return;
  // Each line is flushed at once, so a process reading the pipe gets it as it is printed rather
  // than when a buffer fills.
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// "<milliseconds> <peak working set in KB>" of the work done, without the
// process start.
void AppendStats(const wchar_t* file, std::chrono::steady_clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // The counters start zeroed and cb is set to their size, as the call requires. The peak is in
  // bytes, so 52428800 is written as 51200.
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  // Opened for appending, so repeated benchmark runs add one line each to the same file.
  if (FILE* f = _wfopen(file, L"ab")) {
    fprintf(f, "%lld %llu\n", static_cast<long long>(ms),
            static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    fclose(f);
  }
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  // The first call, with no buffer, returns the byte count needed; the second fills a string of
  // exactly that size. For example, L"é" needs 2 bytes. The empty case returns early because a
  // zero-length conversion has nothing to measure.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

uint64_t ParseNumber(const std::wstring& text, uint64_t lo, uint64_t hi, const char* option) {
  uint64_t value = 0;
  // The cap of 12 digits keeps the value below 10^12, so value * 10 can never overflow 64 bits.
  // Signs, spaces and an empty text all fail, while leading zeros pass: "0042" gives 42.
  bool ok = !text.empty() && text.size() <= 12;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      ok = false;
      break;
    }
    value = value * 10 + uint64_t(c - L'0');
  }
  if (!ok || value < lo || value > hi)
    throw imaging::Error(std::string(option) + " needs a whole number from " + std::to_string(lo) +
                         " to " + std::to_string(hi) + ", got '" + Utf8(text) + "'");
  return value;
}

std::wstring ExeDir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A truncated path comes back with n equal to the buffer size, so only n below the size means
    // the whole path fitted. Otherwise the buffer doubles, from 260 to 520 and so on, and the call
    // is made again.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  // With no separator in the path, the current folder "." stands in.
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The printing thread; told to stop, it ends at once rather than at its next line.
struct Progress::Ticker {
  // Guards stop, and is the mutex the condition variable waits on.
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

void Progress::Enable(const char* name) {
  // A second call does nothing, and so does any call in silent mode. Because name_ then stays
  // null, Note prints nothing either.
  if (ticker_ || g_silent)
    return;
  // Only the pointer is kept, so name must stay valid as long as this Progress; the tools pass
  // literals.
  name_ = name;
  ticker_ = new Ticker;
  // The thread captures the Ticker pointer by value and this object for stage_. The destructor
  // joins the thread before either goes away.
  ticker_->thread = std::thread([this, name, ticker = ticker_] {
    const auto start = std::chrono::steady_clock::now();
    // The thread holds the lock while it prints; wait_for releases it during each pause.
    std::unique_lock<std::mutex> hold(ticker->lock);
    while (!ticker->stop) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      // Stage may swap the pointer from another thread at any time. The atomic load gives a whole
      // pointer, and the strings it points to must outlive the thread.
      const char* stage = stage_.load();
      // No progress line is printed while the stage is the writing stage.
      if (strcmp(stage, imaging::kWritingStage) != 0)
        Line(std::string(name) + ": " + stage + " " + std::to_string(ms) + " ms");
      // The predicate makes a stop request end the wait at once and makes a spurious wakeup wait
      // again, so shutdown never waits out the 150 ms.
      ticker->wake.wait_for(hold, std::chrono::milliseconds(150), [ticker] { return ticker->stop; });
    }
  });
}

void Progress::Stage(const char* what) {
  stage_ = what;
}

// name_ is set only by a successful Enable, so without --verbose, or in silent mode, notes are
// dropped.
void Progress::Note(const std::string& text) {
  if (name_)
    Line(std::string(name_) + ": " + text);
}

Progress::~Progress() {
  if (!ticker_)
    return;
  {
    // stop is set under the lock, so the thread cannot check it, miss this change and then sleep
    // through the notify.
    std::lock_guard<std::mutex> hold(ticker_->lock);
    ticker_->stop = true;
  }
  ticker_->wake.notify_one();
  // Joined before the delete because the thread still uses the Ticker until it returns.
  ticker_->thread.join();
  delete ticker_;
}

int Run(int argc, wchar_t** argv, const std::function<int(const Args&, Progress&)>& body) {
  const std::string test = EnvSwitch();
  // The switches are checked in this order; fail, fail= and hang return or loop before any
  // argument is read.
  if (test == "fail") {
    Line("error: failing as LUMIDOR_ENGINE_TEST asks");
    return 1;
  }
  if (test.rfind("fail=", 0) == 0) {
    Line("error: " + test.substr(5));
    return 1;
  }
  if (test == "hang") {
    const auto start = std::chrono::steady_clock::now();
    // Never returns: the process has to be killed from outside.
    for (;;) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      Line("working " + std::to_string(ms) + " ms");
      Sleep(100);
    }
  }
  if (test == "silent")
    g_silent = true;
  if (test.rfind("log=", 0) == 0) {
    // The file name is read again as a wide string past the 4 characters of "log=", because test
    // holds UTF-8.
    const std::wstring file = _wgetenv(L"LUMIDOR_ENGINE_TEST") + 4;
    if (FILE* f = _wfopen(file.c_str(), L"ab")) {
      fprintf(f, "%s\n", Utf8(GetCommandLineW()).c_str());
      fclose(f);
    }
  }
  // argv[0], the program path, is left out.
  Args args(argv + 1, argv + argc);
  try {
    const auto start = std::chrono::steady_clock::now();
    // Progress lives inside the try, so on an exception its destructor stops the ticker before the
    // handler prints. That way the error line cannot be interleaved with a progress line.
    Progress progress;
    const int code = body(args, progress);
    // Written only when the body returns normally. Timing starts just before the body, which
    // leaves out the process start-up.
    if (test.rfind("stats=", 0) == 0)
      AppendStats(_wgetenv(L"LUMIDOR_ENGINE_TEST") + 6, start);
    return code;
  } catch (const imaging::Error& e) {
    Line(std::string("error: ") + e.what());
  } catch (const std::bad_alloc&) {
    Line("error: out of memory");
  } catch (const std::exception& e) {
    Line(std::string("error: ") + e.what());
  }
  return 1;
}

}  // namespace frontend
