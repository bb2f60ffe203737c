#include "core/process.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "core/handle.h"
#include "core/paths.h"

namespace {

constexpr DWORD kReadSize = 4096;

// Starts a sibling program from the executable's folder without waiting. With
// no known folder nothing is started, rather than a program at the drive root.
void LaunchSibling(const wchar_t* name, const std::wstring& arguments) {
  std::wstring path = GetExeDir();
  if (path.empty())
    return;
  JoinPath(path, name);
  ShellExecuteW(nullptr, L"open", path.c_str(), arguments.c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace

std::unique_ptr<wchar_t[]> CopyCommandLine(const std::wstring& commandLine) {
  // Checked before copying: a text that does not fit with its NUL is refused.
  size_t length = wcsnlen(commandLine.c_str(), commandLine.size());
  if (commandLine.empty() || commandLine.size() > kCommandLineLimit || length >= kCommandLineLimit)
    return nullptr;
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[kCommandLineLimit]());
  std::copy_n(commandLine.c_str(), length, buffer.get());
  return buffer;
}

bool RunCaptured(const std::wstring& commandLine,
                 const std::function<bool(const std::string&)>& onOutput) {
  std::unique_ptr<wchar_t[]> command = CopyCommandLine(commandLine);
  if (!command)
    return false;

  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  ScopedHandle readEnd, writeEnd;
  if (!CreatePipe(readEnd.Out(), writeEnd.Out(), &inheritable, 0))
    return false;
  // Only the write end goes to the child.
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd.Get();
  startup.hStdError = writeEnd.Get();
  PROCESS_INFORMATION child = {};
  // No console for the child: its output goes to the pipe, and a console of
  // its own would first start a console host process on every run.
  BOOL started = CreateProcessW(nullptr, command.get(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                nullptr, nullptr, &startup, &child);
  // The pipe ends once every holder of the write end has exited.
  writeEnd.Reset();
  if (!started)
    return false;
  ScopedHandle process(child.hProcess), thread(child.hThread);

  bool stopped = false;
  char buffer[kReadSize] = {};
  DWORD read = 0;
  while (!stopped && ReadFile(readEnd.Get(), buffer, kReadSize, &read, nullptr)) {
    stopped = !onOutput(std::string(buffer, read));
    std::fill_n(buffer, read, '\0');
  }
  if (stopped) {
    TerminateProcess(process.Get(), 0);
    return true;
  }
  return WaitForSingleObject(process.Get(), INFINITE) == WAIT_OBJECT_0;
}

void LaunchFeedback() {
  LaunchSibling(L"zazavi.exe", L"-tab:2");
}

void LaunchSuiteMain(const std::wstring& arguments) {
  LaunchSibling(L"rizuvo.exe", arguments);
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters) {
  if (file.empty())
    return false;
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}
