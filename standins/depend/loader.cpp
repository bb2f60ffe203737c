// Dependency-loader stand-in. A component "NAME" is installed by copying
// NAME.zip from the folder "components" beside this library (or the folder
// named by the environment variable NYRO_DEPEND_SOURCE, the tests' choice) to
// NAME\redist.zip beside this library, on a thread of its own that reports
// progress and the final state to the observers.
// NYRO_DEPEND_DELAY_MS slows each of the twenty steps (to test stopping).
// A component counts as ready while its redist.zip is in place.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "depend_interface.h"

namespace nyro_depend {
namespace {

constexpr int kSteps = 20;
// The archives' folder beside the library, unless NYRO_DEPEND_SOURCE names one.
constexpr wchar_t kSourceFolder[] = L"components";

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

std::wstring ThisFolder() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
  std::wstring text(path, length);
  size_t cut = text.find_last_of(L"\\/");
  return cut == std::wstring::npos ? L"." : text.substr(0, cut);
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length && length < MAX_PATH ? std::wstring(value, length) : L"";
}

// Letters, digits and "_" only: a component name becomes a folder name.
bool IsPlainName(const wchar_t* name) {
  if (!name || !*name)
    return false;
  for (; *name; ++name)
    if (!iswalnum(*name) && *name != L'_')
      return false;
  return true;
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadAll(const std::wstring& path, bool& ok) {
  std::string bytes;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ok = file != INVALID_HANDLE_VALUE;
  if (!ok)
    return bytes;
  LARGE_INTEGER size{};
  ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ok = bytes.empty() ||
         (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
          got == bytes.size());
  }
  CloseHandle(file);
  return bytes;
}

class Loader final : public INyroDepend {
 public:
  int __stdcall Initialize(int) override { return 0; }

  int __stdcall Uninitialize(int) override {
    std::vector<std::wstring> names;
    {
      std::lock_guard<std::mutex> lock(installsMutex_);
      for (auto& entry : installs_)
        names.push_back(entry.first);
    }
    for (const std::wstring& name : names)
      Stop(name);
    return 0;
  }

  void __stdcall AddObserver(INyroDependObserver* observer) override {
    std::lock_guard<std::mutex> lock(observersMutex_);
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      observers_.push_back(observer);
  }

  // Waits for a call in progress: the observer hears nothing afterwards.
  void __stdcall RemoveObserver(INyroDependObserver* observer) override {
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }

  int __stdcall Reserved4() override { return 0; }
  void __stdcall SelectComponent(const wchar_t*) override {}

  int __stdcall IsComponentReady(const wchar_t* component) override {
    return IsPlainName(component) && FileExists(InstalledArchive(component)) ? 1 : 0;
  }

  int __stdcall Reserved7() override { return 0; }

  void __stdcall StartInstall(const wchar_t* component) override {
    if (!component)
      return;
    std::wstring name = component;
    std::lock_guard<std::mutex> lock(installsMutex_);
    auto found = installs_.find(name);
    if (found != installs_.end()) {
      if (!found->second->done)
        return;  // already running
      found->second->thread.join();
      installs_.erase(found);
    }
    auto install = std::make_unique<Install>();
    Install* raw = install.get();
    install->thread = std::thread([this, name, raw] {
      Run(name, raw->stop);
      raw->done = true;
    });
    installs_.emplace(name, std::move(install));
  }

  void __stdcall StopInstall(const wchar_t* component, int) override {
    if (component)
      Stop(component);
  }

 private:
  struct Install {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
  };

  static std::wstring InstalledArchive(const std::wstring& component) {
    return ThisFolder() + L"\\" + component + L"\\redist.zip";
  }

  void Stop(const std::wstring& name) {
    std::unique_ptr<Install> install;
    {
      std::lock_guard<std::mutex> lock(installsMutex_);
      auto found = installs_.find(name);
      if (found == installs_.end())
        return;
      install = std::move(found->second);
      installs_.erase(found);
    }
    install->stop = true;
    install->thread.join();
  }

  void Progress(const std::wstring& name, double percent) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    for (INyroDependObserver* observer : observers_)
      observer->OnProgress(name.c_str(), percent);
  }

  void Report(const std::wstring& name, int state) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    for (INyroDependObserver* observer : observers_)
      observer->OnStateChanged(name.c_str(), state);
  }

  // Copies the source archive in twenty steps; stopped, it leaves nothing.
  void Run(const std::wstring& name, const std::atomic<bool>& stop) {
    std::wstring source = Environment(L"NYRO_DEPEND_SOURCE");
    if (source.empty())
      source = ThisFolder() + L"\\" + kSourceFolder;
    bool ok = IsPlainName(name.c_str());
    std::string bytes = ok ? ReadAll(source + L"\\" + name + L".zip", ok) : std::string();
    std::wstring folder = ThisFolder() + L"\\" + name;
    if (ok) {
      CreateDirectoryW(folder.c_str(), nullptr);
      ok = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    if (!ok) {
      Report(name, kStateFailed);
      return;
    }
    const DWORD delay = wcstoul(Environment(L"NYRO_DEPEND_DELAY_MS").c_str(), nullptr, 10);
    const std::wstring partial = folder + L"\\redist.zip.part";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Report(name, kStateFailed);
      return;
    }
    const size_t step = std::max<size_t>(1, (bytes.size() + kSteps - 1) / kSteps);
    size_t copied = 0;
    while (ok && !stop && copied < bytes.size()) {
      for (DWORD slept = 0; slept < delay && !stop; slept += 10)
        Sleep(10);  // a stop is not kept waiting for a long step
      DWORD chunk = static_cast<DWORD>(std::min(step, bytes.size() - copied)), written = 0;
      ok = WriteFile(file, bytes.data() + copied, chunk, &written, nullptr) && written == chunk;
      copied += chunk;
      if (ok && !stop)
        Progress(name, copied * 100.0 / bytes.size());
    }
    CloseHandle(file);
    if (!ok || stop) {
      DeleteFileW(partial.c_str());
      if (!stop)
        Report(name, kStateFailed);
      return;
    }
    // The copy is complete: only putting it in place is left.
    bool placed =
        MoveFileExW(partial.c_str(), InstalledArchive(name).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!placed)
      DeleteFileW(partial.c_str());
    Report(name, placed ? kStateInstalled : kStateFailedAfterInstall);
  }

  std::mutex observersMutex_;                    // held while observers are called
  std::vector<INyroDependObserver*> observers_;  // not owned
  std::mutex installsMutex_;
  std::map<std::wstring, std::unique_ptr<Install>> installs_;
};

}  // namespace

// Never destroyed: its threads are stopped by Uninitialize, not at unload.
INyroDepend* TheLoader() {
  static Loader* loader = new Loader;
  return loader;
}

}  // namespace nyro_depend
