#include "app/app_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"

namespace {

const std::wstring kProbe = L"Z:" LUMIDOR_STARTUP_PROBE;
const std::wstring kProgram = L"Z:" LUMIDOR_PROGRAM;

// One started copy of an executable, logging its start-up pieces to its own file.
class Started {
 public:
  Started(const std::wstring& exe, const std::wstring& arguments, const std::wstring& log)
      : log_(log) {
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"LUMIDOR_PROBE_LOG", log.c_str());
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
    SetEnvironmentVariableW(L"LUMIDOR_PROBE_LOG", nullptr);
  }
  ~Started() {
    if (process_) {
      TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool Running() const { return process_ != nullptr; }

  // The exit code, or -1 when it did not end in time.
  int WaitForExit() {
    DWORD code = 0;
    if (!process_ || WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_, &code))
      return -1;
    CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in{std::filesystem::path(log_)};
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  std::wstring log_;
  HANDLE process_ = nullptr;
};

HWND WaitForProbeWindow() {
  for (int i = 0; i < 200; ++i) {
    if (HWND window = FindWindowW(L"LumidorProbe", L"Lumidor"))
      return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

using Lines = std::vector<std::string>;

const Lines kBackgroundRun = {"background 1001", "services stopped"};
const Lines kHandOver = {"activate", "forward -i C:\\a.jpg", "services stopped"};
const Lines kInteractiveRun = {"services",     "application",         "window",
                               "loop ended 1", "application deleted", "services stopped"};

std::wstring LogPath(const char* name) {
  return GetTempDir() + L"\\lumidor_probe_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::wstring(name, name + strlen(name)) + L".log";
}

// The start-up roads as whole processes: a first instance keeps its window
// open while later copies start beside it.
TEST(Startup, RoadsAsWholeProcesses) {
  {
    Started alone(kProbe, L"--bg 1001", LogPath("alone"));
    ASSERT_TRUE(alone.Running());
    EXPECT_EQ(alone.WaitForExit(), 1) << "background run, no instance";
    EXPECT_EQ(alone.Log(), kBackgroundRun) << "background run, no instance";
  }

  Started first(kProbe, L"--bg=1001", LogPath("first"));  // one element: no options
  HWND window = WaitForProbeWindow();
  ASSERT_NE(window, nullptr) << "the first instance shows its window";

  struct Case {
    const char* name;
    std::wstring arguments;
    Lines expected;
  };
  const Case beside[] = {
      {"background run beside an instance", L"--bg 1001", kBackgroundRun},
      {"second instance", L"-i C:\\a.jpg", kHandOver},
      {"other bg value is interactive",
       L"--bg 7 -i C:\\a.jpg",
       {"activate", "forward --bg 7 -i C:\\a.jpg", "services stopped"}},
      {"second instance, empty command line", L"", {"activate", "forward ", "services stopped"}},
  };
  for (const Case& c : beside) {
    Started second(kProbe, c.arguments, LogPath(c.name));
    EXPECT_EQ(second.WaitForExit(), 1) << c.name;
    EXPECT_EQ(second.Log(), c.expected) << c.name;
  }
  EXPECT_EQ(FindWindowW(L"LumidorProbe", L"Lumidor"), window) << "no second window";

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitForExit(), 1) << "a normal close ends with 1";
  EXPECT_EQ(first.Log(), kInteractiveRun);

  // The mutex went with the first instance: the next copy is first again.
  Started next(kProbe, L"", LogPath("next"));
  window = WaitForProbeWindow();
  ASSERT_NE(window, nullptr) << "the next instance shows its window";
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(next.WaitForExit(), 1);
  EXPECT_EQ(next.Log(), kInteractiveRun);
}

// The program's background road ends with 1 without opening a window (its
// interactive road is tested with its main window, in the interface tests).
TEST(Startup, ProgramBackgroundRoadEndsWithOne) {
  Started program(kProgram, L"--bg 1001", LogPath("program"));
  EXPECT_EQ(program.WaitForExit(), 1);
}

TEST(AppHost, StartsOnceAndReleasesEverything) {
  ux::AppHost host;
  ASSERT_TRUE(host.Startup(L"-i C:\\a.jpg"));
  EXPECT_TRUE(host.oleInitialized);
  ASSERT_NE(host.instanceMutex, nullptr);
  const HANDLE mutex = host.instanceMutex;

  EXPECT_FALSE(host.Startup(L"")) << "second call";
  EXPECT_EQ(host.instanceMutex, mutex);
  EXPECT_TRUE(host.oleInitialized);
  ux::AppHost other;
  EXPECT_FALSE(other.Startup(L"")) << "once per process, whichever host";
  EXPECT_FALSE(other.oleInitialized);
  EXPECT_EQ(other.instanceMutex, nullptr);
  other.Shutdown();

  host.Shutdown();
  EXPECT_FALSE(host.oleInitialized);
  EXPECT_EQ(host.instanceMutex, nullptr);
  // OLE was released: initialising it now is a first initialisation.
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
  // The mutex was released and closed: creating it now makes a new one.
  HANDLE again = CreateMutexW(nullptr, TRUE, ux::kInstanceMutexName);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  host.Shutdown();  // again: nothing left to release
}

// Start-up runs once per process, so this case gets a process of its own.
TEST(AppHostDeathTest, RefusesWhenOleWasAlreadyInitialised) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OleInitialize(nullptr);  // the thread's own count
        ux::AppHost host;
        bool started = host.Startup(L"");
        bool nothingHeld = !host.oleInitialized && host.instanceMutex == nullptr;
        host.Shutdown();
        OleUninitialize();
        // Had start-up left an extra count behind, OLE would still be initialised.
        HRESULT fresh = OleInitialize(nullptr);
        std::exit(!started && nothingHeld && fresh == S_OK ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The key outlives a run in the test prefix, so it is removed first and the
// program must make it again, on the background road that touches nothing else.
TEST(AppHost, RegistryProbeRunsBeforeTheEntryPoint) {
  const wchar_t* path = L"SOFTWARE\\morvane\\Capabilities";
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
  Started program(kProgram, L"--bg 1001", LogPath("probe"));
  EXPECT_EQ(program.WaitForExit(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS)
      << "the probe creates the key (Wine grants write access to HKLM)";
  RegCloseKey(key);
}

}  // namespace
