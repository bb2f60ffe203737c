// The real program on the X display: it opens its main window from the layout
// resource, draws it (a capture is saved as a PNG for a look), hands a second
// copy's start over to the running one, and ends with 1 when the window is
// closed. A copy started while the first drains its telemetry, or beside a
// copy that does not answer, shows a window of its own; one that finds the
// running copy without its window keeps its photo.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "core/digest.h"
#include "core/paths.h"
#include "core/text.h"
#include "process_window.h"
#include "program_app.h"
#include "screen_capture.h"
#include "toolkit/host.h"

namespace {

void WriteTextFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Starts a copy of the program in `dir`; on `desktop` when one is named.
HANDLE Start(const std::wstring& dir, const std::wstring& arguments, int show, DWORD* pid,
             const wchar_t* desktop = nullptr) {
  std::wstring command = L"\"" + dir + L"\\Lumidor.exe\" " + arguments;
  std::wstring desktopName = desktop ? desktop : L"";
  STARTUPINFOW startup{sizeof(startup)};
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  if (desktop)
    startup.lpDesktop = desktopName.data();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                      &startup, &process))
    return nullptr;
  CloseHandle(process.hThread);
  *pid = process.dwProcessId;
  return process.hProcess;
}

DWORD WaitForExit(HANDLE process, DWORD timeoutMs) {
  DWORD code = 0xFFFF;
  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

TEST(Program, OpensItsMainWindowAndEndsWithOneWhenClosed) {
  // A private copy: its own data folder, telemetry aimed at a closed port.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring dir = std::wstring(temp) + L"lumidor_program_window";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\data").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(L"Z:" LUMIDOR_PROGRAM, (dir + L"\\Lumidor.exe").c_str(), FALSE));
  ASSERT_TRUE(
      CopyFileW(L"Z:" LUMIDOR_SHIPPED_CATALOG, (dir + L"\\data\\categories.dat").c_str(), FALSE));
  WriteTextFile(dir + L"\\data\\vemo.ini", "[telemetry]\r\nhost=127.0.0.1:9\r\n");

  DWORD pid = 0;
  // Started minimised: it shows its window normally all the same.
  HANDLE process = Start(dir, L"", SW_SHOWMINNOACTIVE, &pid);
  ASSERT_NE(process, nullptr);

  HWND hwnd = WaitForVisibleWindow(pid, 30000);
  ASSERT_NE(hwnd, nullptr);
  MoveToCaptureCorner(hwnd);
  // The white frame beside the caption's title, the grey left panel, and text
  // drawn in the right panel's heading row, once painted on the screen.
  RECT wr{};
  auto painted = [&] {
    GetWindowRect(hwnd, &wr);
    ScreenCapture shot(wr);
    return shot.Pixel(400, 40) == RGB(255, 255, 255) &&
           shot.Pixel(60, 300) == RGB(0xF3, 0xF5, 0xF8) && shot.CountDarker(0x80) > 500;
  };
  for (int waited = 0; waited < 30000 && !painted(); waited += 100)
    Sleep(100);
  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Lumidor");
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_GE(wr.right - wr.left, 986);
  EXPECT_GE(wr.bottom - wr.top, 676);

  ScreenCapture shot(wr);
  EXPECT_TRUE(shot.Save(std::wstring(L"" LUMIDOR_SCREENSHOT_DIR) + L"/program_main_window.png"));
  EXPECT_EQ(shot.Pixel(400, 40), RGB(255, 255, 255));
  EXPECT_EQ(shot.Pixel(60, 300), RGB(0xF3, 0xF5, 0xF8));
  EXPECT_GT(shot.CountDarker(0x80), 500);

  // A second copy restores the running one's window, hands over and ends.
  ShowWindow(hwnd, SW_MINIMIZE);
  for (int waited = 0; waited < 30000 && !IsIconic(hwnd); waited += 10)
    Sleep(10);
  ASSERT_TRUE(IsIconic(hwnd));
  DWORD secondPid = 0;
  HANDLE second = Start(dir, L"-i Z:\\no\\such.jpg", SW_SHOWNORMAL, &secondPid);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForExit(second, 30000), 1u);
  EXPECT_FALSE(IsIconic(hwnd));

  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(process, 20000), 1u);
}

// A loopback port that takes connections (the system's backlog) and never
// answers: telemetry sent there waits until its time runs out.
class SilentPort {
 public:
  SilentPort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        listen(socket_, 16) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentPort() {
    closesocket(socket_);
    WSACleanup();
  }
  int Port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// The first copy's window is closed while its telemetry still waits for the
// collector: a copy started then is not handed over to the ending one, it
// shows its own window.
TEST(Program, NextCopyStartsWhileTheFirstDrainsItsTelemetry) {
  SilentPort collector;
  ASSERT_NE(collector.Port(), 0);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring dir = std::wstring(temp) + L"lumidor_program_drain";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\data").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(L"Z:" LUMIDOR_PROGRAM, (dir + L"\\Lumidor.exe").c_str(), FALSE));
  ASSERT_TRUE(
      CopyFileW(L"Z:" LUMIDOR_SHIPPED_CATALOG, (dir + L"\\data\\categories.dat").c_str(), FALSE));
  WriteTextFile(dir + L"\\data\\vemo.ini",
                "[telemetry]\r\nhost=127.0.0.1:" + std::to_string(collector.Port()) + "\r\n");

  DWORD pid = 0;
  HANDLE first = Start(dir, L"", SW_SHOWNORMAL, &pid);
  ASSERT_NE(first, nullptr);
  HWND hwnd = WaitForVisibleWindow(pid, 30000);
  ASSERT_NE(hwnd, nullptr);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  for (int i = 0; i < 1000 && IsWindow(hwnd); ++i)
    Sleep(10);
  ASSERT_FALSE(IsWindow(hwnd));
  ASSERT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the first copy drains its telemetry";

  DWORD secondPid = 0;
  HANDLE second = Start(dir, L"", SW_SHOWNORMAL, &secondPid);
  ASSERT_NE(second, nullptr);
  HWND own = WaitForVisibleWindow(secondPid, 30000);
  EXPECT_NE(own, nullptr) << "the next copy shows its own window";
  if (own)
    PostMessageW(own, WM_CLOSE, 0, 0);
  // Each copy drains for at most its telemetry's stop budget; the bound is
  // generous for a loaded machine, what matters is that both end with 1.
  EXPECT_EQ(WaitForExit(second, 60000), 1u);
  EXPECT_EQ(WaitForExit(first, 60000), 1u);
}

// A running copy whose main thread is stuck: a second copy does not wait for
// it for ever but shows a window of its own.
TEST(Program, StartsBesideACopyThatDoesNotAnswer) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring dir = std::wstring(temp) + L"lumidor_program_hung";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\data").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(L"Z:" LUMIDOR_PROGRAM, (dir + L"\\Lumidor.exe").c_str(), FALSE));
  ASSERT_TRUE(
      CopyFileW(L"Z:" LUMIDOR_SHIPPED_CATALOG, (dir + L"\\data\\categories.dat").c_str(), FALSE));
  WriteTextFile(dir + L"\\data\\vemo.ini", "[telemetry]\r\nhost=127.0.0.1:9\r\n");

  DWORD pid = 0;
  HANDLE first = Start(dir, L"", SW_SHOWNORMAL, &pid);
  ASSERT_NE(first, nullptr);
  HWND hwnd = WaitForVisibleWindow(pid, 30000);
  ASSERT_NE(hwnd, nullptr);
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(hwnd, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));

  DWORD secondPid = 0;
  HANDLE second = Start(dir, L"", SW_SHOWNORMAL, &secondPid);
  ASSERT_NE(second, nullptr);
  HWND own = WaitForVisibleWindow(secondPid, 30000);
  EXPECT_NE(own, nullptr) << "the second copy shows its own window";
  if (own)
    PostMessageW(own, WM_CLOSE, 0, 0);
  else
    TerminateProcess(second, 0xDEAD);
  EXPECT_EQ(WaitForExit(second, 20000), 1u);

  ResumeThread(thread);
  CloseHandle(thread);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(first, 20000), 1u);
}

// A private copy of the program in %TEMP%\<name>: its own data folder,
// telemetry aimed at a closed port.
std::wstring MakeProgramCopy(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring dir = std::wstring(temp) + name;
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\data").c_str(), nullptr);
  if (!CopyFileW(L"Z:" LUMIDOR_PROGRAM, (dir + L"\\Lumidor.exe").c_str(), FALSE) ||
      !CopyFileW(L"Z:" LUMIDOR_SHIPPED_CATALOG, (dir + L"\\data\\categories.dat").c_str(), FALSE))
    return L"";
  WriteTextFile(dir + L"\\data\\vemo.ini", "[telemetry]\r\nhost=127.0.0.1:9\r\n");
  return dir;
}

// The copies started while it lives keep their work folder in `dir`\temp:
// other test processes' windows empty the shared one when they start.
class PrivateTemp {
 public:
  explicit PrivateTemp(const std::wstring& dir) : temp_(dir + L"\\temp") {
    CreateDirectoryW(temp_.c_str(), nullptr);
    for (const wchar_t* name : {L"TEMP", L"TMP"}) {
      wchar_t old[MAX_PATH] = {};
      GetEnvironmentVariableW(name, old, MAX_PATH);
      old_.push_back(old);
      SetEnvironmentVariableW(name, temp_.c_str());
    }
  }
  ~PrivateTemp() {
    SetEnvironmentVariableW(L"TEMP", old_[0].c_str());
    SetEnvironmentVariableW(L"TMP", old_[1].c_str());
  }
  PrivateTemp(const PrivateTemp&) = delete;
  PrivateTemp& operator=(const PrivateTemp&) = delete;
  const std::wstring& Path() const { return temp_; }

 private:
  std::wstring temp_;
  std::vector<std::wstring> old_;
};

// A portrait with bytes of its own after the image: its imported copy in the
// work folder under `temp` is a file no earlier open made. Its path and the
// copy's path.
std::pair<std::wstring, std::wstring> UniquePhoto(const std::wstring& dir, const std::wstring& temp,
                                                  const std::string& tag) {
  std::ifstream in(LUMIDOR_PORTRAITS_DIR L"/frontal-plain-01-woman-white.jpg", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes += tag + std::to_string(GetTickCount64());
  const std::wstring photo = dir + L"\\" + MultiByteToWString(tag, CP_UTF8) + L".jpg";
  WriteTextFile(photo, bytes);
  std::wstring imported = temp + L"\\morvane_VEMO\\";
  imported += MultiByteToWString(Md5HexOfFile(photo), CP_ACP) + L".jpg";
  return {photo, imported};
}

bool WaitForFile(const std::wstring& path, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 100, Sleep(100))
    if (FileExists(path))
      return true;
  return false;
}

// A desktop of the test's own. Copies started on it find only each other's
// windows: main windows that other test processes show meanwhile carry the
// program's class and title too, and would take the hand-over.
class PrivateDesktop {
 public:
  explicit PrivateDesktop(const wchar_t* name)
      : name_(name), desktop_(CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {}
  ~PrivateDesktop() {
    if (desktop_)
      CloseDesktop(desktop_);
  }
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;
  const wchar_t* Name() const { return name_.c_str(); }
  HDESK Handle() const { return desktop_; }

 private:
  std::wstring name_;
  HDESK desktop_;
};

struct MainWindowSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<MainWindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t title[16] = {};
  GetWindowTextW(hwnd, title, 16);
  if (pid != search->pid || GetWindow(hwnd, GW_OWNER) || std::wstring(title) != L"Lumidor")
    return TRUE;
  search->found = hwnd;
  return FALSE;
}

// Closes the main window of a copy on `desktop` and waits for its end; its
// exit code (a copy whose window is not found is ended).
DWORD CloseAndWait(HANDLE process, DWORD pid, HDESK desktop) {
  MainWindowSearch search{pid, nullptr};
  for (int i = 0; i < 300 && !search.found; ++i, Sleep(100))
    EnumDesktopWindows(desktop, MatchMainWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found)
    PostMessageW(search.found, WM_CLOSE, 0, 0);
  else
    TerminateProcess(process, 0xDEAD);
  return WaitForExit(process, 30000);
}

// A copy that finds the single-instance mutex taken but no main window (the
// running copy is starting, or stuck before its window) does not drop its
// photo: it hands it over once the window comes, or opens it itself.
TEST(Program, ACopyThatFindsNoWindowKeepsItsPhoto) {
  const std::wstring dir = MakeProgramCopy(L"lumidor_program_nowindow");
  ASSERT_FALSE(dir.empty());
  PrivateTemp temp(dir);
  PrivateDesktop desktop(L"lumidor_program_nowindow");
  ASSERT_NE(desktop.Handle(), nullptr);
  // A window of the program's class and title on the test's own desktop,
  // which the copies do not see.
  tk::SHostWnd elsewhere(L"LAYOUT:WND_MAIN");
  ASSERT_NE(ProgramApp(), nullptr);
  ASSERT_NE(elsewhere.Create(nullptr), nullptr);

  {
    SCOPED_TRACE("the mutex is held, and no window ever comes");
    HANDLE held = CreateMutexW(nullptr, TRUE, ux::kInstanceMutexName);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    const auto [photo, imported] = UniquePhoto(dir, temp.Path(), "held");
    DWORD pid = 0;
    HANDLE copy = Start(dir, L"-i \"" + photo + L"\"", SW_SHOWNORMAL, &pid, desktop.Name());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(WaitForFile(imported, 60000)) << "the photo is opened";
    EXPECT_EQ(CloseAndWait(copy, pid, desktop.Handle()), 1u);
    ReleaseMutex(held);
    CloseHandle(held);
  }
  {
    SCOPED_TRACE("two copies start together, the photo with the second");
    const auto [photo, imported] = UniquePhoto(dir, temp.Path(), "together");
    DWORD firstPid = 0, secondPid = 0;
    HANDLE first = Start(dir, L"", SW_SHOWNORMAL, &firstPid, desktop.Name());
    const DWORD firstError = first ? 0 : GetLastError();
    HANDLE second = Start(dir, L"-i \"" + photo + L"\"", SW_SHOWNORMAL, &secondPid, desktop.Name());
    const DWORD secondError = second ? 0 : GetLastError();
    if (!first || !second) {
      // A copy left running would keep the test's output open after it ends.
      if (first)
        CloseAndWait(first, firstPid, desktop.Handle());
      if (second)
        CloseAndWait(second, secondPid, desktop.Handle());
      FAIL() << "a copy did not start: error " << firstError << " / " << secondError;
    }
    EXPECT_TRUE(WaitForFile(imported, 60000)) << "the photo is opened by one of them";
    // One copy handed over and ended; the other shows the window.
    for (auto [process, pid] : {std::pair{first, firstPid}, std::pair{second, secondPid}}) {
      if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
        EXPECT_EQ(WaitForExit(process, 0), 1u);
      else
        EXPECT_EQ(CloseAndWait(process, pid, desktop.Handle()), 1u);
    }
  }
}

}  // namespace
