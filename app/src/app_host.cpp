// Start-up and shut-down. Start-up runs in a fixed order: libcurl, the
// command line, the background road ("bg" 1001: refresh and end, touching
// neither OLE nor the single-instance mutex), OLE, the single-instance mutex
// (a second instance hands over to the running one's window and ends), the
// services. Shut-down runs on
// every path and releases in reverse, except that the toolkit application
// and the mutex go before the services stop, which may wait for telemetry.

#include "app/app_host.h"

#include <curl/curl.h>
#include <ole2.h>

#include <atomic>

#include "app/command_line.h"
#include "app/startup_pieces.h"
#include "core/worker_threads.h"

namespace {

std::atomic<bool> startupRan{false};

// How long a copy that finds the mutex taken waits for the running copy's
// window, and how often it looks.
constexpr ULONGLONG kRunningWindowWaitMs = 5000;
constexpr DWORD kRunningWindowPollMs = 50;

enum class RunningCopy { Window, Ended, Missing };

// The mutex is held by a copy that may have no window yet (it is starting)
// or no more (it is ending): its window is waited for, and a copy that ends
// meanwhile leaves the mutex to this one.
RunningCopy WaitForRunningCopy(HANDLE mutex) {
  const ULONGLONG deadline = GetTickCount64() + kRunningWindowWaitMs;
  for (;;) {
    if (RunningWindowFound())
      return RunningCopy::Window;
    const DWORD wait = WaitForSingleObject(mutex, kRunningWindowPollMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
      return RunningCopy::Ended;
    if (GetTickCount64() >= deadline)
      return RunningCopy::Missing;
  }
}

// Before the entry point: opens the suite's "Capabilities" key, creating it
// when missing, and reads "needWriteLog". The answer is not used; a failure
// (no write access to the machine's keys) has no effect.
struct RegistryProbe {
  RegistryProbe() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\morvane\\Capabilities", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    DWORD type = 0, value = 0, size = sizeof(value);
    RegQueryValueExW(key, L"needWriteLog", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
  }
} registryProbe;

}  // namespace

namespace ux {

bool AppHost::Startup(const wchar_t* commandLine) {
  if (startupRan.exchange(true))
    return false;
  curl_global_init(CURL_GLOBAL_ALL);  // for the whole process; never cleaned up

  KCommandLine& options = KCommandLine::Instance();
  options.Parse(commandLine);
  if (options.GetUInt("bg") == kBackgroundCatalogRefresh) {
    RunBackgroundTask(kBackgroundCatalogRefresh);
    return false;
  }

  // A thread for the task pool, begun while OLE starts: the crash monitor's
  // start runs on it rather than waiting for a new thread to begin.
  RunDetached([] {});

  if (!oleInitialized) {
    HRESULT result = OleInitialize(nullptr);
    if (result != S_OK) {
      if (result == S_FALSE)
        OleUninitialize();  // already initialised on this thread: undo our count
      return false;
    }
    oleInitialized = true;
  }

  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  DWORD error = GetLastError();
  if (mutex && error == ERROR_ALREADY_EXISTS) {
    const RunningCopy running = WaitForRunningCopy(mutex);
    if (running != RunningCopy::Ended) {
      CloseHandle(mutex);
      if (running == RunningCopy::Window && ActivateRunningInstance() &&
          ForwardCommandLine(commandLine))
        return false;
      // No window came, or it does not answer: the running copy counts as
      // not running, and this copy starts beside it without the mutex, so
      // that its photo is not lost.
      mutex = nullptr;
    }
  }
  instanceMutex = mutex;  // null: the start goes on without single-instance protection
  return StartServices();
}

SApplication* AppHost::CreateSouiApplication(HINSTANCE instance) {
  if (!souiApplication)
    souiApplication = CreateToolkitApplication(instance);
  return souiApplication;
}

void AppHost::Shutdown() {
  if (souiApplication) {
    DeleteToolkitApplication(souiApplication);
    souiApplication = nullptr;
  }
  // The window is gone: a copy started while telemetry drains must find no
  // running instance rather than hand its photo to one that is ending.
  if (instanceMutex) {
    ReleaseMutex(instanceMutex);
    CloseHandle(instanceMutex);
    instanceMutex = nullptr;
  }
  StopServices();
  if (oleInitialized) {
    OleUninitialize();
    oleInitialized = false;
  }
}

}  // namespace ux
