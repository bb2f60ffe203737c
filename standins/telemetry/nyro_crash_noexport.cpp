// Crash-monitor stand-in without the start export.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall NyroCrashSomethingElse() {
  return 0;
}
