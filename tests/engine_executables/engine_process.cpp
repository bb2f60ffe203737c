/*
 * Starts an engine executable as a hidden child with its standard output and error joined into one
 * anonymous pipe, and collects everything it writes into EngineRun::output. The read loop polls
 * the pipe without blocking, so the time limit and the line limit are checked between reads even
 * while the child stays silent. Either limit ends the child with exit code 99. Afterwards the exit
 * code is read and every handle is closed.
 */
#include "engine_process.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

EngineRun RunEngineExe(const std::wstring& exe, const std::wstring& args, int timeoutMs,
                       const std::wstring& envTest, int stopAfterLines) {
  EngineRun run;
  // Inheritable handles, so the child can receive the pipe's write end as its output handles.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readPipe = nullptr, writePipe = nullptr;
  if (!CreatePipe(&readPipe, &writePipe, &sa, 0))
    return run;
  // Only the write end goes to the child; the read end stays with this process alone.
  SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdOutput = si.hStdError = writePipe;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring line = L"\"" + exe + L"\" " + args;
  // CreateProcessW with a null environment hands the child a copy of this process's environment,
  // so the variable is set here only for the moment of the call, and removed when envTest is
  // empty.
  SetEnvironmentVariableW(L"LUMIDOR_ENGINE_TEST", envTest.empty() ? nullptr : envTest.c_str());
  PROCESS_INFORMATION pi{};
  run.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi) != 0;
  // Taken before SetEnvironmentVariableW runs, because that call can overwrite the last error.
  const DWORD startError = run.started ? 0 : GetLastError();
  SetEnvironmentVariableW(L"LUMIDOR_ENGINE_TEST", nullptr);
  // This process drops its copy of the write end, so the pipe breaks once the child's copies
  // close, and PeekNamedPipe then fails.
  CloseHandle(writePipe);
  if (!run.started) {
    run.output = "not started: error " + std::to_string(startError);
    CloseHandle(readPipe);
    return run;
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    DWORD avail = 0;
    if (!PeekNamedPipe(readPipe, nullptr, 0, nullptr, &avail, nullptr)) {
      break;  // child closed its end
    }
    if (avail) {
      char buf[4096];
      DWORD got = 0;
      // A failed read or a zero-byte read means the pipe is finished.
      if (!ReadFile(readPipe, buf, sizeof buf, &got, nullptr) || !got)
        break;
      run.output.append(buf, got);
      // Counts newlines in all output so far, not just this read. For example, with stopAfterLines
      // 5 the loop stops at the read that brings the fifth '\n', and any text after it in that
      // read is kept.
      if (stopAfterLines > 0 &&
          std::count(run.output.begin(), run.output.end(), '\n') >= stopAfterLines) {
        run.stopped = true;
        TerminateProcess(pi.hProcess, 99);
        break;
      }
      continue;
    }
    // The time limit is checked only when nothing is waiting, so a child that writes without pause
    // keeps being read.
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
      run.timedOut = true;
      TerminateProcess(pi.hProcess, 99);
      break;
    }
    // The child has ended, but bytes it wrote just before ending can still sit in the pipe, so
    // they are read before leaving.
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
      // Drain what is left.
      char buf[4096];
      DWORD got = 0;
      while (PeekNamedPipe(readPipe, nullptr, 0, nullptr, &avail, nullptr) && avail &&
             ReadFile(readPipe, buf, sizeof buf, &got, nullptr) && got)
        run.output.append(buf, got);
      break;
    }
    // A short pause between polls keeps the loop from spinning while the child is quiet.
    Sleep(5);
  }
  // Gives a terminated child up to 5 s to be gone, so the exit code read next is that of an ended
  // process.
  WaitForSingleObject(pi.hProcess, 5000);
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(readPipe);
  return run;
}
