#pragma once
// KDll<T>: one loaded library and the interface T it hands out through its
// export "DllQueryInterface" (or "GetInterface"). The process-wide holder of
// the dependency loader is GetNyroDepend; every call on its interface is
// skipped while the library or the interface is missing.

#include <windows.h>

#include <string>

#include "engine/nyro_depend.h"

enum DependLoadError : int {
  kDependLoaded = 0,
  kDependNoPath = 1,
  kDependUnresolvedPath = 2,  // no usable full path
  kDependLoadFailed = 3,
  kDependNoInterface = 4,  // neither export gave an interface
  kDependQueryGaveNone = 5,
};

template <class T>
class KDll {
 public:
  KDll() = default;
  virtual ~KDll();
  KDll(const KDll&) = delete;
  KDll& operator=(const KDll&) = delete;

  // Loads the library at `path` (a full path, or one relative to the
  // executable's folder) and takes its interface; lastError tells why not.
  void Load(const wchar_t* path);
  bool IsLoaded() const { return module && iface; }
  // Initialize(0) once while loaded; true when it gave 0.
  bool InitializeOnce();
  void Uninitialize();
  void SelectComponent(const wchar_t* component);
  int IsComponentReady(const wchar_t* component);

  HMODULE module = nullptr;  // owned: freed by the destructor
  T* iface = nullptr;        // not owned: lives inside module
  int lastError = kDependLoaded;
  bool initialized = false;

 private:
  void Free();
};

using NyroDependDll = KDll<nyro_depend::INyroDepend>;

// "nyro_depend.dll" in the folder of the running executable.
std::wstring GetNyroDependPath();
// Makes `path` absolute against the executable's folder: "/" becomes "\",
// leading ".\" and "..\" are applied to that folder. False when the folder is
// unknown, the path climbs above its drive's root or starts at a root itself,
// or the result does not fit 511 characters.
bool ResolveExeRelativePath(std::wstring& path);
// The rule behind it, on a given executable folder ("C:\app\" or "C:\app").
bool ResolveRelativeTo(const std::wstring& exeFolder, std::wstring& path);

// The holder, loaded and initialised on first use, released at exit.
NyroDependDll& GetNyroDepend();
void InitNyroDepend(NyroDependDll& holder);
void ReleaseNyroDepend();
