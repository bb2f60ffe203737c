#pragma once
// The process's start-up state: what start-up acquired and shut-down releases.

#include <windows.h>

namespace tk {
class SApplication;
}
using tk::SApplication;

namespace ux {

// The single-instance mutex's name, shared by every copy of the program.
inline constexpr const wchar_t* kInstanceMutexName =
    L"morvane_vemo_{194B2FDE-67CD-471B-AD8A-646808F6C0B8}";
// The "bg" value of the background catalogue refresh.
inline constexpr unsigned int kBackgroundCatalogRefresh = 1001;

class AppHost {
 public:
  AppHost() = default;
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // True when the interactive start may go on; false when the process must
  // end: the background run is done, OLE failed, another instance runs, or
  // start-up already ran in this process.
  bool Startup(const wchar_t* commandLine);
  // The toolkit application, made on the first call; null on failure.
  SApplication* CreateSouiApplication(HINSTANCE instance);
  // Releases what start-up acquired; safe on every path and when nothing was.
  void Shutdown();

  bool oleInitialized = false;
  HANDLE instanceMutex = nullptr;           // owned; null when none is held
  SApplication* souiApplication = nullptr;  // owned
};

}  // namespace ux
