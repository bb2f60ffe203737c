// The refresh's response-header lines, two ways from one input.
// As a raw line: it adds at most one header, whose value keeps no line end,
// and the same line again changes nothing more.
// As choices that build a line from its parts (name, ":", blanks, value, line
// end), whose outcome follows from the rules of the format rather than from
// the parser: a line with exactly one ":" and a name stores the value without
// its line end and without one leading blank, unless that leaves it empty;
// the status line and values holding a ":" (dates, URLs) store nothing.
#include <algorithm>

#include "core/text.h"
#include "engine/catalog_refresh.h"
#include "support.h"

namespace {

struct Built {
  std::string line;
  bool stored = false;
  std::wstring name;
  std::wstring value;
};

// Text of up to 12 code points without a ":".
void AppendText(fuzz::Choices& choices, std::string& utf8, std::wstring& utf16) {
  const size_t length = choices.Below(13);
  for (size_t i = 0; i < length; ++i) {
    const char32_t c = fuzz::PickCodePoint(choices);
    fuzz::AppendCodePoint(utf8, utf16, c == U':' ? U'-' : c);
  }
}

Built BuildLine(fuzz::Choices& choices) {
  static const char* const kNames[] = {"ETag", "Etag", "Content-Length", "Date", "Location"};
  static const char* const kEnds[] = {"\r\n", "\n", "", "\r", "\r\n\r\n"};
  Built built;
  if (choices.Below(8) == 0) {  // a status line
    built.line = "HTTP/1.1 200 OK";
    built.line += choices.Pick(kEnds);
    return built;
  }
  std::string name;
  std::wstring wideName;
  if (choices.Flip()) {
    name = choices.Pick(kNames);
    wideName.assign(name.begin(), name.end());
  } else {
    AppendText(choices, name, wideName);
  }
  const size_t blanks = choices.Below(4);
  std::string value;
  std::wstring wideValue;
  const bool colonInValue = choices.Below(4) == 0;
  AppendText(choices, value, wideValue);
  if (colonInValue)
    value += ":00";
  built.line = name + ":" + std::string(blanks, ' ') + value + choices.Pick(kEnds);
  // One leading blank goes; the others belong to the value.
  built.value = std::wstring(blanks, L' ') + wideValue;
  if (!built.value.empty() && built.value[0] == L' ')
    built.value.erase(0, 1);
  built.name = wideName;
  built.stored = !colonInValue && !wideName.empty() && !built.value.empty();
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  HeaderMap headers{{L"ETag", L"\"seen\""}};
  const HeaderMap before = headers;
  ParseHeaderLine(headers, line);
  FUZZ_CHECK(headers.size() <= before.size() + 1);
  for (const auto& [name, value] : headers) {
    if (before.count(name) == 0 || before.at(name) != value)
      FUZZ_CHECK(!value.empty() && value.back() != L'\r' && value.back() != L'\n');
  }
  const HeaderMap once = headers;
  ParseHeaderLine(headers, line);
  FUZZ_CHECK(headers == once);

  fuzz::Choices choices(data, size);
  const Built built = BuildLine(choices);
  HeaderMap parsed = before;
  ParseHeaderLine(parsed, built.line);
  HeaderMap expected = before;
  if (built.stored)
    expected[built.name] = built.value;
  FUZZ_CHECK(parsed == expected);
  return 0;
}
