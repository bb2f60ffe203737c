// A child for the runner's tests. Each argument is one action, done in order:
//   out:N      write N bytes ('a' to 'z' repeating) to standard output
//   text:T     write T to standard output
//   err:T      write T to standard error
//   sleep:MS   sleep MS milliseconds
//   stdin      write "stdin:closed" or "stdin:open" after trying to read one byte
//   console    write "console:none" or "console:attached"
//   mark:PATH  create the file PATH
// Writes go straight to the handles, unbuffered, so their order is kept.

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

void Write(DWORD which, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text)
    out += static_cast<char>(*text);
  return out;
}

bool Starts(const wchar_t* text, const wchar_t* prefix, const wchar_t** rest) {
  size_t length = wcslen(prefix);
  if (wcsncmp(text, prefix, length) != 0)
    return false;
  *rest = text + length;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const wchar_t* rest = nullptr;
    if (Starts(argv[i], L"out:", &rest)) {
      std::string bytes(wcstoul(rest, nullptr, 10), '\0');
      for (size_t n = 0; n < bytes.size(); ++n)
        bytes[n] = static_cast<char>('a' + n % 26);
      Write(STD_OUTPUT_HANDLE, bytes);
    } else if (Starts(argv[i], L"text:", &rest)) {
      Write(STD_OUTPUT_HANDLE, Narrow(rest));
    } else if (Starts(argv[i], L"err:", &rest)) {
      Write(STD_ERROR_HANDLE, Narrow(rest));
    } else if (Starts(argv[i], L"sleep:", &rest)) {
      Sleep(wcstoul(rest, nullptr, 10));
    } else if (wcscmp(argv[i], L"stdin") == 0) {
      char byte = 0;
      DWORD read = 0;
      bool open = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1;
      Write(STD_OUTPUT_HANDLE, open ? "stdin:open" : "stdin:closed");
    } else if (wcscmp(argv[i], L"console") == 0) {
      Write(STD_OUTPUT_HANDLE, GetConsoleCP() == 0 ? "console:none" : "console:attached");
    } else if (Starts(argv[i], L"mark:", &rest)) {
      CloseHandle(CreateFileW(rest, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
  }
  return 0;
}
