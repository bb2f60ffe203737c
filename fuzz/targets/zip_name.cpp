// Entry-name safety of the engine archive. The input is UTF-16 (two bytes a
// unit). A name accepted as contained never leaves the target folder when
// Windows resolves it: "/" and "\" separate, "." stays, trailing dots and
// spaces are dropped so that a component of dots names the parent, and ":"
// reaches a drive or a stream.
#include "engine/engine_archive.h"
#include "support.h"

namespace {

bool StaysInside(const std::wstring& name) {
  if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos)
    return false;
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos)
      end = name.size();
    const std::wstring part = name.substr(start, end - start);
    const size_t kept = part.find_last_not_of(L". ");
    if (kept == std::wstring::npos) {
      if (part.find(L"..") != std::wstring::npos && --depth < 0)
        return false;
    } else {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring name;
  for (size_t i = 0; i + 1 < size; i += 2)
    name += wchar_t(data[i] | data[i + 1] << 8);
  if (IsContainedEntryName(name))
    FUZZ_CHECK(StaysInside(name));
  return 0;
}
