// A child for the ANSI codec's test: its manifest sets the process's ANSI code
// page to UTF-8. Prints "acp <code page>", then one line per argument:
//   e:<hex UTF-16 units, 4 digits each>  the bytes AnsiCodec() makes of them
//   d:<hex bytes, 2 digits each>         the UTF-16 units AnsiCodec() makes of them
// each in hex, or "refused".

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/text.h"

namespace {

std::string Hex(unsigned value, int digits) {
  char text[9];
  snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

std::wstring Units(const wchar_t* hex) {
  std::wstring units;
  for (; hex[0] && hex[1] && hex[2] && hex[3]; hex += 4)
    units += static_cast<wchar_t>(std::stoul(std::wstring(hex, 4), nullptr, 16));
  return units;
}

std::string Bytes(const wchar_t* hex) {
  std::string bytes;
  for (; hex[0] && hex[1]; hex += 2)
    bytes += static_cast<char>(std::stoul(std::wstring(hex, 2), nullptr, 16));
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  printf("acp %u\n", GetACP());
  const kis::str::AnsiCodec codec;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    std::string line = "refused";
    if (argument.rfind(L"e:", 0) == 0) {
      std::string out;
      if (codec.Encode(Units(argv[i] + 2), out)) {
        line.clear();
        for (unsigned char byte : out)
          line += Hex(byte, 2);
      }
    } else if (argument.rfind(L"d:", 0) == 0) {
      const std::string bytes = Bytes(argv[i] + 2);
      std::wstring out;
      if (codec.Decode(bytes.data(), bytes.data() + bytes.size(), out)) {
        line.clear();
        for (wchar_t unit : out)
          line += Hex(unit, 4);
      }
    }
    printf("%s\n", line.c_str());
  }
  return 0;
}
