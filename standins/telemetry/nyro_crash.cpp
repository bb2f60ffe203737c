// Crash-monitor stand-in: records each call of its start export.
#include <windows.h>

#include <cstdio>

// Looks up the module that contains this function, so it finds the library rather than the
// executable; the unchanged reference count means nothing has to be freed.
static HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// Appends one line holding the arguments and its own path to the file named by NYRO_CRASH_LOG; 1
// when written, 0 when the variable is unset or the line cannot be written.
extern "C" __declspec(dllexport) int __stdcall NyroCrashOpenMonitor(int first, const wchar_t* id,
                                                                    int third, int fourth) {
  wchar_t logPath[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"NYRO_CRASH_LOG", logPath, MAX_PATH) == 0)
    return 0;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(ThisModule(), self, MAX_PATH);
  wchar_t line[2 * MAX_PATH] = {};
  // The count leaves the zeroed last character alone, so a truncated line still ends in a
  // terminator.
  _snwprintf(line, 2 * MAX_PATH - 1, L"%d|%ls|%d|%d|%ls\n", first, id ? id : L"(null)", third,
             fourth, self);
  char utf8[4 * MAX_PATH] = {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), nullptr, nullptr);
  if (bytes <= 1)
    return 0;
  FILE* log = _wfopen(logPath, L"ab");
  if (log == nullptr)
    return 0;
  // bytes includes the terminating zero, so one less writes just the text.
  fwrite(utf8, 1, bytes - 1, log);
  fclose(log);
  return 1;
}
