#include "app/app_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <curl/curl.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "nginx_server.h"
#include "test_files.h"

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
const Lines kHandOver = {"window found", "activate", "forward -i C:\\a.jpg", "services stopped"};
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
       {"window found", "activate", "forward --bg 7 -i C:\\a.jpg", "services stopped"}},
      {"second instance, empty command line",
       L"",
       {"window found", "activate", "forward ", "services stopped"}},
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

// A probe window other than `besides`, waited for.
HWND WaitForOtherProbeWindow(HWND besides) {
  for (int i = 0; i < 200; ++i) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"LumidorProbe", L"Lumidor")) != nullptr) {
      if (window != besides)
        return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first copy's window is gone but its telemetry still drains: a copy
// started now is the first, instead of handing its photo to nobody.
TEST(Startup, NextCopyStartsWhileTheFirstDrainsItsTelemetry) {
  SetEnvironmentVariableW(L"LUMIDOR_PROBE_STOP_MS", L"5000");
  Started first(kProbe, L"", LogPath("draining"));
  SetEnvironmentVariableW(L"LUMIDOR_PROBE_STOP_MS", nullptr);
  HWND window = WaitForProbeWindow();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 100 && !Contains(first.Log(), "application deleted"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Contains(first.Log(), "application deleted"));

  Started next(kProbe, L"-i C:\\a.jpg", LogPath("during the drain"));
  HWND nextWindow = WaitForOtherProbeWindow(window);
  ASSERT_NE(nextWindow, nullptr) << "the next copy shows its own window";
  EXPECT_FALSE(Contains(first.Log(), "services stopped")) << "while the first still drains";
  PostMessageW(nextWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(next.WaitForExit(), 1);
  EXPECT_EQ(next.Log(), kInteractiveRun);
  EXPECT_EQ(first.WaitForExit(), 1);
  EXPECT_EQ(first.Log(), kInteractiveRun);
}

// A running copy that does not answer counts as not running: the new copy
// starts beside it and the user gets a window.
TEST(Startup, CopyBesideOneThatDoesNotAnswerStartsItself) {
  Started first(kProbe, L"", LogPath("hung"));
  HWND window = WaitForProbeWindow();
  ASSERT_NE(window, nullptr);
  SetEnvironmentVariableW(L"LUMIDOR_PROBE_HUNG", L"1");
  Started second(kProbe, L"-i C:\\a.jpg", LogPath("beside the hung"));
  SetEnvironmentVariableW(L"LUMIDOR_PROBE_HUNG", nullptr);
  HWND secondWindow = WaitForOtherProbeWindow(window);
  ASSERT_NE(secondWindow, nullptr);
  PostMessageW(secondWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(second.WaitForExit(), 1);
  Lines expected = kInteractiveRun;
  expected.insert(expected.begin(), {"window found", "activate"});
  EXPECT_EQ(second.Log(), expected);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitForExit(), 1);
}

LRESULT CALLBACK StandInWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A running copy's main window, made by the test: a probe window.
HWND MakeProbeWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = StandInWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"LumidorProbe";
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"LumidorProbe", L"Lumidor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                         nullptr, nullptr, windowClass.hInstance, nullptr);
}

// A copy that finds the mutex held by a copy without a window waits for
// that window, or for the mutex, and so never drops its photo: it hands over
// once the window comes, starts as the first copy once the other ends, and
// starts beside it when neither happens within a few seconds.
TEST(Startup, CopyWaitsForTheRunningCopysWindow) {
  enum class Then { WindowComes, HolderEnds, Nothing };
  struct Case {
    const char* name;
    Then then;
    Lines expected;
  };
  Lines startsItself = kInteractiveRun;
  startsItself.insert(startsItself.begin(), "no window");
  const Case cases[] = {
      {"the window comes",
       Then::WindowComes,
       {"no window", "window found", "activate", "forward -i C:\\a.jpg", "services stopped"}},
      {"the holder ends", Then::HolderEnds, startsItself},
      {"nothing comes", Then::Nothing, startsItself},
  };
  for (const Case& c : cases) {
    HANDLE held = CreateMutexW(nullptr, TRUE, ux::kInstanceMutexName);
    ASSERT_NE(held, nullptr) << c.name;
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << c.name;
    Started copy(kProbe, L"-i C:\\a.jpg", LogPath(c.name));
    for (int i = 0; i < 400 && !Contains(copy.Log(), "no window"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Contains(copy.Log(), "no window")) << c.name << ": the copy looks for the window";
    HWND standIn = nullptr;
    if (c.then == Then::WindowComes)
      standIn = MakeProbeWindow();
    if (c.then == Then::HolderEnds) {
      ReleaseMutex(held);
      CloseHandle(held);
      held = nullptr;
    }
    if (c.then != Then::WindowComes) {
      HWND own = WaitForProbeWindow();
      EXPECT_NE(own, nullptr) << c.name << ": the copy shows its own window";
      PostMessageW(own, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(copy.WaitForExit(), 1) << c.name;
    EXPECT_EQ(copy.Log(), c.expected) << c.name;
    if (standIn)
      DestroyWindow(standIn);
    if (held) {
      ReleaseMutex(held);
      CloseHandle(held);
    }
  }
}

// A copy of the program in a folder of its own whose catalogue refresh asks
// the loopback server, never the real content host.
class LoopbackProgram {
 public:
  LoopbackProgram() {
    if (!server_.Start())
      return;
    WriteBytes(server_.ServedFile(), ScrambledCatalog(UsableCatalogJson("loopback")));
    folder_ = WinPath(FreshWorkDir("program"));
    const std::wstring host = server_.Host(Site::Files);
    WriteBytes(folder_ + L"\\data\\vemo.ini",
               "[cfg]\r\ncontent_host=" + std::string(host.begin(), host.end()) + "\r\n");
    if (CopyFileW(kProgram.c_str(), Exe().c_str(), FALSE))
      requests_ = server_.RequestCount();
  }
  bool Ready() const { return requests_ >= 0; }
  std::wstring Exe() const { return folder_ + L"\\Lumidor.exe"; }
  // Requests the server answered since the copy was made (the log is written
  // when a request ends, so it is waited for a little).
  int NewRequests() const {
    for (int i = 0; i < 50 && server_.RequestCount() == requests_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return server_.RequestCount() - requests_;
  }

 private:
  NginxServer& server_ = NginxServer::Shared();
  std::wstring folder_;
  int requests_ = -1;
};

// The program's background road ends with 1 without opening a window (its
// interactive road is tested with its main window, in the interface tests).
TEST(Startup, ProgramBackgroundRoadEndsWithOne) {
  LoopbackProgram copy;
  ASSERT_TRUE(copy.Ready());
  Started program(copy.Exe(), L"--bg 1001", LogPath("program"));
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(copy.NewRequests(), 1) << "the refresh asked the loopback server";
}

// The DLLs a PE file imports, by the names its import table gives.
std::vector<std::string> ImportedDlls(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  std::vector<std::string> names;
  if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
    return names;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  auto at = [&](DWORD rva) -> const char* {  // the file's bytes at a relative address
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& s = sections[i];
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
        return bytes.data() + s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return nullptr;
  };
  const DWORD table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(table));
       entry && entry->Name != 0; ++entry)
    names.push_back(at(entry->Name));
  return names;
}

// What the program loads before its window shows: not the common dialog
// library, which is loaded at the first dialog, nor bcrypt.dll, loaded when
// curl first asks for random bytes.
TEST(Startup, ProgramImportsNeitherCommonDialogsNorBcrypt) {
  const std::vector<std::string> dlls = ImportedDlls(kProgram);
  ASSERT_FALSE(dlls.empty());
  for (const std::string& dll : dlls) {
    EXPECT_NE(_stricmp(dll.c_str(), "comdlg32.dll"), 0) << dll;
    EXPECT_NE(_stricmp(dll.c_str(), "bcrypt.dll"), 0) << dll;
  }
}

// The delayed import works: a form's boundary needs curl's random bytes.
TEST(Startup, CurlsRandomBytesLoadBcrypt) {
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  curl_mime* form = curl_mime_init(easy);
  EXPECT_NE(form, nullptr);
  EXPECT_NE(GetModuleHandleW(L"bcrypt.dll"), nullptr);
  curl_mime_free(form);
  curl_easy_cleanup(easy);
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
  LoopbackProgram copy;
  ASSERT_TRUE(copy.Ready());
  Started program(copy.Exe(), L"--bg 1001", LogPath("probe"));
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(copy.NewRequests(), 1) << "the refresh asked the loopback server";
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS)
      << "the probe creates the key (Wine grants write access to HKLM)";
  RegCloseKey(key);
}

}  // namespace
