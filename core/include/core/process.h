#pragma once
// The hidden child-process runner and the launchers of the suite's sibling
// programs beside the executable.

#include <functional>
#include <memory>
#include <string>

// Commands of this many characters or more are refused (room for the NUL).
inline constexpr size_t kCommandLineLimit = 32757;

// A writable copy for CreateProcessW; null for an empty command line or one of
// kCommandLineLimit characters or more. The copy ends at the first NUL.
std::unique_ptr<wchar_t[]> CopyCommandLine(const std::wstring& commandLine);

// Runs `commandLine` without a window, standard output and standard error in
// one pipe, and hands what arrives to `onOutput` in pieces of at most 4096
// bytes; onOutput returning false stops the child. True when the child ran to
// its end or was stopped; false when it could not be started or waited for.
// The exit code is not read. onOutput must not be empty.
bool RunCaptured(const std::wstring& commandLine,
                 const std::function<bool(const std::string&)>& onOutput);

// The suite's feedback tool "zazavi.exe" on its feedback tab.
void LaunchFeedback();
// The suite's main program "rizuvo.exe" with `arguments`.
void LaunchSuiteMain(const std::wstring& arguments);
// ShellExecuteW "open"; false for an empty file or when the shell fails.
bool ShellOpen(const std::wstring& file, const std::wstring& parameters);
