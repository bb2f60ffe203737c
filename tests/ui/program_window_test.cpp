// The real program on the X display: it opens its main window from the layout
// resource, draws it (a capture is saved as a PNG for a look), hands a second
// copy's start over to the running one, and ends with 1 when the window is
// closed. A copy started while the first drains its telemetry, or beside a
// copy that does not answer, shows a window of its own.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "process_window.h"
#include "screen_capture.h"

namespace {

void WriteTextFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

HANDLE Start(const std::wstring& dir, const std::wstring& arguments, int show, DWORD* pid) {
  std::wstring command = L"\"" + dir + L"\\Lumidor.exe\" " + arguments;
  STARTUPINFOW startup{sizeof(startup)};
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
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
  EXPECT_EQ(WaitForExit(second, 20000), 1u);
  EXPECT_EQ(WaitForExit(first, 20000), 1u);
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

}  // namespace
