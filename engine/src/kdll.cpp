// The dependency loader's library and its process-wide holder. The loader is
// loaded once per process by full path (beside the executable); a failed load
// is not retried, and every call on a missing interface is skipped.

#include "engine/kdll.h"

#include <algorithm>
#include <cstdlib>

#include "core/paths.h"

namespace {

using QueryInterfaceFn = void*(__stdcall*)(const GUID* iid);
using GetInterfaceFn = int(__stdcall*)(const GUID* iid, void** out);

constexpr size_t kPathBuffer = 512;  // characters, terminator included
constexpr int kMaxClimbs = 100;

// A path from a volume's root: "C:\...", "\\?\C:\...", a share's
// "\\server\share\..." or "\\?\UNC\server\share\...". "C:x" is relative to
// the drive's current folder.
bool IsFullPath(const std::wstring& path) {
  const size_t root = PathRootLength(path);
  return root != 0 && root < path.size() && (path[root] == L'\\' || path[root] == L'/');
}

}  // namespace

template <class T>
KDll<T>::~KDll() {
  Free();
}

template <class T>
void KDll<T>::Free() {
  if (module)
    FreeLibrary(module);
  module = nullptr;
  iface = nullptr;
}

template <class T>
void KDll<T>::Load(const wchar_t* path) {
  Free();
  lastError = kDependLoaded;
  if (!path) {
    lastError = kDependNoPath;
    return;
  }
  // Only a full path is loaded: a bare or drive-relative name would go
  // through the search path or the current folder.
  std::wstring full = path;
  if (!IsFullPath(full) &&
      (full.find(L':') != std::wstring::npos || !ResolveExeRelativePath(full))) {
    lastError = kDependUnresolvedPath;
    return;
  }
  // The library's own imports are then looked for beside it first; that
  // search wants backslashes.
  std::replace(full.begin(), full.end(), L'/', L'\\');
  module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    lastError = kDependLoadFailed;
    return;
  }
  if (auto query = reinterpret_cast<QueryInterfaceFn>(
          reinterpret_cast<void*>(GetProcAddress(module, "DllQueryInterface")))) {
    iface = static_cast<T*>(query(&T::kIid));
    if (!iface) {
      lastError = kDependQueryGaveNone;
      Free();
    }
    return;
  }
  if (auto get = reinterpret_cast<GetInterfaceFn>(
          reinterpret_cast<void*>(GetProcAddress(module, "GetInterface")))) {
    void* out = nullptr;
    get(&T::kIid, &out);
    iface = static_cast<T*>(out);
    if (iface)
      return;
  }
  lastError = kDependNoInterface;
  Free();
}

template <class T>
bool KDll<T>::InitializeOnce() {
  if (!iface || initialized)
    return false;
  initialized = true;
  return iface->Initialize(0) == 0;
}

template <class T>
void KDll<T>::Uninitialize() {
  if (IsLoaded())
    iface->Uninitialize(1000);
}

template <class T>
void KDll<T>::SelectComponent(const wchar_t* component) {
  if (IsLoaded())
    iface->SelectComponent(component);
}

template <class T>
int KDll<T>::IsComponentReady(const wchar_t* component) {
  return IsLoaded() ? iface->IsComponentReady(component) : 0;
}

template class KDll<nyro_depend::INyroDepend>;

std::wstring GetNyroDependPath() {
  std::wstring folder = GetModuleDirectory();
  if (folder.empty() || folder.back() != L'\\')
    folder += L'\\';
  return folder + L"nyro_depend.dll";
}

bool ResolveRelativeTo(const std::wstring& exeFolder, std::wstring& path) {
  std::wstring base = exeFolder;
  if (!base.empty() && base.back() == L'\\')
    base.pop_back();
  if (base.empty() || base.size() >= kPathBuffer)
    return false;
  std::wstring rest = path;
  for (wchar_t& c : rest)
    if (c == L'/')
      c = L'\\';
  const size_t root = PathRootLength(base);
  for (int climbs = 0; climbs < kMaxClimbs && rest.rfind(L"..\\", 0) == 0; ++climbs) {
    size_t last = base.rfind(L'\\');
    if (last == std::wstring::npos || last < root)
      return false;  // above the drive's root
    base.erase(last);
    rest.erase(0, 3);
  }
  if (rest.rfind(L".\\", 0) == 0)
    rest.erase(0, 2);
  if (!rest.empty() && rest[0] == L'\\')
    return false;  // would start at a root of its own (or a share)
  std::wstring result = base + L'\\' + rest;
  if (result.size() >= kPathBuffer)
    return false;
  path = result;
  return true;
}

bool ResolveExeRelativePath(std::wstring& path) {
  wchar_t exe[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return false;
  std::wstring folder(exe, length);
  size_t last = folder.rfind(L'\\');
  if (last == std::wstring::npos)
    return false;
  return ResolveRelativeTo(folder.substr(0, last + 1), path);
}

void InitNyroDepend(NyroDependDll& holder) {
  holder.Load(GetNyroDependPath().c_str());
  holder.initialized = false;
  if (holder.IsLoaded())
    holder.InitializeOnce();  // its answer is not needed
}

NyroDependDll& GetNyroDepend() {
  static NyroDependDll* holder = [] {
    static NyroDependDll dll;
    InitNyroDepend(dll);
    std::atexit(ReleaseNyroDepend);
    return &dll;
  }();
  return *holder;
}

void ReleaseNyroDepend() {
  NyroDependDll& holder = GetNyroDepend();
  holder.Uninitialize();
  if (holder.module)
    FreeLibrary(holder.module);
  holder.module = nullptr;
  holder.iface = nullptr;
}
