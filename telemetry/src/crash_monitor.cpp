#include "telemetry/crash_monitor.h"

#include <windows.h>

#include <future>
#include <memory>

#include "core/worker_threads.h"

namespace {

using OpenMonitorFn = int(__stdcall*)(int, const wchar_t*, int, int);

constexpr wchar_t kDefaultProductId[] = L"5f3c9a1e2b7d4c6088a1e4f2d9b06c37";

bool IsFullPath(const std::wstring& path) {
  bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' &&
               (path[2] == L'\\' || path[2] == L'/');
  bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return drive || unc;
}

}  // namespace

bool StartCrashMonitor(const std::wstring& productId, const std::wstring& libraryPath) {
  if (!IsFullPath(libraryPath))
    return false;
  // The library's own dependencies are looked for beside it.
  HMODULE module = LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr)
    return false;
  auto open = reinterpret_cast<OpenMonitorFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "NyroCrashOpenMonitor")));
  if (open == nullptr)
    return false;
  std::wstring id = productId.empty() ? kDefaultProductId : productId;
  // On a kept thread (the process's task pool): a new thread takes 5-10 ms
  // to begin running under Wine, which start-up would wait for.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> task = done->get_future();
  RunDetached([open, id, done] {
    open(1, id.c_str(), 0x12000, 300);
    done->set_value();
  });
  task.wait_for(std::chrono::milliseconds(10));
  task.wait();
  return true;  // the library stays loaded for the life of the process
}
