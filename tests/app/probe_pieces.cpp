// Start-up pieces for the test probe: the real entry point and start-up run
// with these in place of the later layers. Each piece appends a line to the
// file named by LUMIDOR_PROBE_LOG, so a test sees which pieces ran in which
// order; the main window is a plain window of class "LumidorProbe" titled
// "Lumidor" whose destruction ends the loop with 1, as the toolkit's does.

#include <windows.h>

#include <cwchar>
#include <string>

#include "app/startup_pieces.h"
#include "core/text.h"

namespace tk {
class SApplication {};
}  // namespace tk

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length < MAX_PATH ? std::wstring(value, length) : L"";
}

void Log(const std::wstring& line) {
  const std::wstring path = Environment(L"LUMIDOR_PROBE_LOG");
  if (path.empty())
    return;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return;
  std::string text = WStringToMultiByte(line + L"\n", kis::str::kUtf8CodePage);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(1);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RunBackgroundTask(unsigned int bg) {
  Log(L"background " + std::to_wstring(bg));
}

bool StartServices() {
  Log(L"services");
  return true;
}

// LUMIDOR_PROBE_STOP_MS: how long the services take to stop (a telemetry drain).
void StopServices() {
  Sleep(wcstoul(Environment(L"LUMIDOR_PROBE_STOP_MS").c_str(), nullptr, 10));
  Log(L"services stopped");
}

// A probe window of any process; logged when the answer changes.
bool RunningWindowFound() {
  static int logged = -1;
  const bool found = FindWindowW(L"LumidorProbe", L"Lumidor") != nullptr;
  if (logged != static_cast<int>(found)) {
    Log(found ? L"window found" : L"no window");
    logged = found;
  }
  return found;
}

// LUMIDOR_PROBE_HUNG: the running copy's window does not answer.
bool ActivateRunningInstance() {
  Log(L"activate");
  return Environment(L"LUMIDOR_PROBE_HUNG").empty();
}

bool ForwardCommandLine(const wchar_t* commandLine) {
  Log(std::wstring(L"forward ") + (commandLine ? commandLine : L"(null)"));
  return true;
}

SApplication* CreateToolkitApplication(HINSTANCE) {
  Log(L"application");
  return new SApplication;
}

void DeleteToolkitApplication(SApplication* application) {
  Log(L"application deleted");
  delete application;
}

int RunMainWindow(SApplication&) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ProbeWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"LumidorProbe";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"LumidorProbe", L"Lumidor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window)
    return 1;
  Log(L"window");
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  int result = static_cast<int>(message.wParam);
  Log(L"loop ended " + std::to_wstring(result));
  return result;
}
