// Stand-in for one of the suite's sibling programs (the feedback tool, the
// suite's main program). When LUMIDOR_SIBLING_RECORD names a folder, it writes
// the command line it was started with, as UTF-8, to "<folder>\<name>.txt",
// where <name> is its own file name; otherwise it does nothing.

#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t folder[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(L"LUMIDOR_SIBLING_RECORD", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return 0;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);

  const wchar_t* commandLine = GetCommandLineW();
  int size = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
  std::string text(size > 0 ? size - 1 : 0, '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &text[0], size, nullptr, nullptr);

  // Written under a temporary name and renamed, so a reader never sees half.
  std::wstring target = std::wstring(folder) + L"\\" + name + L".txt";
  std::wstring partial = target + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 1;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
