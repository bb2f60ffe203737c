#pragma once
// Runs an engine executable as a hidden child with its output captured.
#include <string>

struct EngineRun {
  bool started = false;
  bool timedOut = false;
  bool stopped = false;  // still running after stopAfterLines lines
  unsigned long exitCode = ~0ul;  // until the child has ended
  std::string output;
};

// Runs "exe" args; kills the child after timeoutMs, or once it has written
// stopAfterLines lines (0: not). envTest, when non-empty, is the value of
// LUMIDOR_ENGINE_TEST for the child.
EngineRun RunEngineExe(const std::wstring& exe, const std::wstring& args, int timeoutMs = 60000,
                       const std::wstring& envTest = L"", int stopAfterLines = 0);
