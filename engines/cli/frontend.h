#pragma once
// What the three engine executables share: wide arguments, the test switch,
// progress lines and the one-line error report.
//
// Test switch, environment variable LUMIDOR_ENGINE_TEST (unset in normal use):
//   fail        report an error and exit 1 without doing anything
//   fail=<text> the same with "error: <text>" as the error line
//   silent      do the work but print nothing at all
//   hang        print "working <elapsed> ms" lines for ever, never finish
//   log=<file>  append the command line (UTF-8) to <file>, then work normally
//   stats=<file> work normally, then append "<ms> <peak KB>" of the work
//               (without the process start) to <file> (for benchmarks)
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace frontend {

using Args = std::vector<std::wstring>;

// Prints "<name>: <stage> <elapsed> ms" about every 150 ms from a thread while enabled.
class Progress {
 public:
  void Enable(const char* name);
  void Stage(const char* what);
  // Prints "<name>: <text>" once, while enabled.
  void Note(const std::string& text);
  ~Progress();

 private:
  struct Ticker;

  std::atomic<const char*> stage_{"starting"};
  const char* name_ = nullptr;
  Ticker* ticker_ = nullptr;  // owned
};

// Runs body with the arguments after the program name; maps an exception to a
// one-line "error: ..." and exit code 1.
int Run(int argc, wchar_t** argv, const std::function<int(const Args&, Progress&)>& body);

std::string Utf8(const std::wstring& text);
// Whole decimal number in [lo, hi]; throws imaging::Error naming the option otherwise.
uint64_t ParseNumber(const std::wstring& text, uint64_t lo, uint64_t hi, const char* option);
// Folder of the running executable.
std::wstring ExeDir();

}  // namespace frontend
