// The INI reader. A file read by LoadFile answers every lookup as the same
// text handed to Parse does, and lookups ignore the case of section and key.
#include <algorithm>
#include <cwctype>

#include "core/ini.h"
#include "core/text.h"
#include "support.h"

namespace {

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z')
      c = wchar_t(c - L'a' + L'A');
  }
  return text;
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos)
    return L"";
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Names that may be stored: bracketed texts and the texts before "=".
void Harvest(const std::wstring& text, std::vector<std::wstring>& sections,
             std::vector<std::wstring>& keys) {
  size_t start = 0;
  while (start < text.size() && sections.size() + keys.size() < 32) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos)
      end = text.size();
    const std::wstring line = Trimmed(text.substr(start, end - start));
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']')
      sections.push_back(Trimmed(line.substr(1, line.size() - 2)));
    else if (line.find(L'=') != std::wstring::npos)
      keys.push_back(Trimmed(line.substr(0, line.find(L'='))));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path path = fuzz::Scratch() / "settings.ini";
  fuzz::WriteFile(path, data, size);
  KIniWrap fromFile;
  const bool loaded = fromFile.LoadFile(fuzz::Wide(path).c_str());

  // LoadFile's own steps: UTF-8 up to the first zero, CR as a line end.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text = MultiByteToWString(bytes, kis::str::kUtf8CodePage);
  std::replace(text.begin(), text.end(), L'\r', L'\n');
  KIniWrap fromText;
  const bool parsed = size >= 3 && !text.empty() && fromText.Parse(text.c_str());
  FUZZ_CHECK(loaded == parsed);

  std::vector<std::wstring> sections{L""}, keys;
  Harvest(text, sections, keys);
  for (const std::wstring& section : sections) {
    for (const std::wstring& key : keys) {
      const wchar_t* stored = fromFile.GetString(section, key, nullptr);
      const wchar_t* other = fromText.GetString(section, key, nullptr);
      FUZZ_CHECK((stored == nullptr) == (other == nullptr));
      if (stored == nullptr)
        continue;
      FUZZ_CHECK(std::wstring(stored) == other);
      const wchar_t* upper = fromFile.GetString(Upper(section), Upper(key), nullptr);
      FUZZ_CHECK(upper != nullptr && std::wstring(upper) == stored);
    }
  }
  return 0;
}
