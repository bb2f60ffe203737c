// The refresh's response-header lines. A line adds at most one header, only
// when it holds exactly one ":"; the name is the text before it, the value is
// not empty and keeps no line end; the same line again changes nothing more.
#include <algorithm>

#include "core/text.h"
#include "engine/catalog_refresh.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  HeaderMap headers{{L"ETag", L"\"seen\""}};
  const HeaderMap before = headers;
  ParseHeaderLine(headers, line);
  if (headers != before) {
    FUZZ_CHECK(std::count(line.begin(), line.end(), ':') == 1);
    const std::wstring name = MultiByteToWString(line.substr(0, line.find(':')), 65001);
    FUZZ_CHECK(!name.empty() && headers.count(name) == 1);
    FUZZ_CHECK(headers.size() <= before.size() + 1);
    const std::wstring& value = headers[name];
    FUZZ_CHECK(!value.empty() && value.back() != L'\r' && value.back() != L'\n');
  }
  const HeaderMap once = headers;
  ParseHeaderLine(headers, line);
  FUZZ_CHECK(headers == once);
  return 0;
}
