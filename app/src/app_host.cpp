// Start-up and shut-down. Start-up runs in a fixed order: libcurl, the
// command line, the background road ("bg" 1001: refresh and end, touching
// neither OLE nor the single-instance mutex), OLE, the single-instance mutex
// (a second instance hands over and ends), the services. Shut-down runs on
// every path and releases in reverse, except that the toolkit application
// and the mutex go before the services stop, which may wait for telemetry.

#include "app/app_host.h"

#include <curl/curl.h>
#include <ole2.h>

#include <atomic>

#include "app/command_line.h"
#include "app/startup_pieces.h"

namespace {

std::atomic<bool> startupRan{false};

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
    CloseHandle(mutex);
    if (ActivateRunningInstance() && ForwardCommandLine(commandLine))
      return false;
    // The running copy does not answer: it counts as not running, and this
    // copy starts beside it without the mutex.
    mutex = nullptr;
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
