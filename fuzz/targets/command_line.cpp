// The command-line parser on any text (UTF-8 input). Accessors never throw,
// "input" and "i" agree, a value given back is the tail of one element of the
// split command line, and parsing again gives the same result.
#include <shellapi.h>

#include "app/command_line.h"
#include "core/text.h"
#include "support.h"

namespace {

struct Result {
  std::wstring input;
  std::wstring shortInput;
  unsigned bg;
  bool operator==(const Result& o) const {
    return input == o.input && shortInput == o.shortInput && bg == o.bg;
  }
};

Result Read(const KCommandLine& line) {
  FUZZ_CHECK(line.GetString("") == L"" && line.GetUInt("") == 0);
  FUZZ_CHECK(line.GetString("undeclared") == L"" && line.GetUInt("undeclared") == 0);
  return {line.GetString("input"), line.GetString("i"), line.GetUInt("bg")};
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text =
      MultiByteToWString(std::string(reinterpret_cast<const char*>(data), size), 65001);
  KCommandLine line;
  line.Parse(text.c_str());
  const Result first = Read(line);
  FUZZ_CHECK(first.input == first.shortInput);
  if (first.bg != 0)
    FUZZ_CHECK(text.find(L"bg") != std::wstring::npos);
  if (!first.input.empty()) {
    int count = 0;
    wchar_t** elements = CommandLineToArgvW(text.c_str(), &count);
    FUZZ_CHECK(elements != nullptr);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
      // The element as the parser saw it: through UTF-8 and back.
      const std::wstring seen = MultiByteToWString(WStringToMultiByte(elements[i], 65001), 65001);
      found = EndsWith(seen, first.input);
    }
    LocalFree(elements);
    FUZZ_CHECK(found);
  }
  line.Parse(text.c_str());
  FUZZ_CHECK(Read(line) == first);
  return 0;
}
