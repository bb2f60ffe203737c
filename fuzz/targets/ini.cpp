// The INI reader against a model of the format written from its rules: the
// file is UTF-8 text up to its first zero byte, at least 3 bytes, CR ends a
// line as LF does; reading starts at the first "["; each line, trimmed of
// white space, is empty, a section "[name]" (name trimmed of spaces, not
// empty) or "key=value" (key before the first "=" without trailing spaces,
// not empty; value after it without leading spaces); any other line ends the
// reading as a failure, keeping what came before. Section and key names
// match without regard to ASCII case; the last value of a key wins.
// Also: reading the file and parsing its text agree.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>

#include "core/ini.h"
#include "core/text.h"
#include "support.h"

namespace {

using Entries = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;

struct Model {
  bool ok = false;
  Entries entries;  // names in lower case
  std::set<std::wstring> sections;
};

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z')
      c = wchar_t(c + 32);
  }
  return text;
}

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z')
      c = wchar_t(c - 32);
  }
  return text;
}

std::wstring Strip(const std::wstring& text, bool white, bool front, bool back) {
  auto blank = [white](wchar_t c) { return white ? std::iswspace(c) != 0 : c == L' '; };
  size_t begin = 0, end = text.size();
  while (front && begin < end && blank(text[begin]))
    ++begin;
  while (back && end > begin && blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// The text of the file as Windows decodes it (the conversion is the
// platform's, not the reader's).
std::wstring Decode(const std::string& bytes) {
  const std::string upToZero = bytes.substr(0, bytes.find('\0'));
  if (upToZero.empty())
    return L"";
  const int chars = MultiByteToWideChar(CP_UTF8, 0, upToZero.c_str(), -1, nullptr, 0);
  if (chars <= 0)
    return L"";
  std::wstring text(size_t(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, upToZero.c_str(), -1, text.data(), chars);
  text.resize(size_t(chars) - 1);
  return text;
}

Model Read(const std::string& bytes) {
  Model model;
  std::wstring text = bytes.size() >= 3 ? Decode(bytes) : L"";
  std::replace(text.begin(), text.end(), L'\r', L'\n');
  const size_t first = text.find(L'[');
  if (text.empty() || first == std::wstring::npos)
    return model;
  std::wstring section;
  size_t at = first;
  while (at < text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos)
      end = text.size();
    const std::wstring line = Strip(text.substr(at, end - at), true, true, true);
    at = end + 1;
    if (line.empty())
      continue;
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
      section = Strip(line.substr(1, line.size() - 2), false, true, true);
      if (section.empty())
        return model;
      model.sections.insert(AsciiLower(section));
      continue;
    }
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos)
      return model;
    const std::wstring key = Strip(line.substr(0, equals), false, false, true);
    if (key.empty())
      return model;
    model.entries[{AsciiLower(section), AsciiLower(key)}] =
        Strip(line.substr(equals + 1), false, true, false);
  }
  model.ok = true;
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path path = fuzz::Scratch() / "settings.ini";
  fuzz::WriteFile(path, data, size);
  KIniWrap fromFile;
  const bool loaded = fromFile.LoadFile(fuzz::Wide(path).c_str());

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Model model = Read(bytes);
  FUZZ_CHECK(loaded == model.ok);

  // Every entry of the model, in both cases; every other pair of a known
  // section and a known key is absent.
  std::set<std::wstring> keys;
  for (const auto& [names, value] : model.entries) {
    keys.insert(names.second);
    for (const std::wstring& section : {names.first, AsciiUpper(names.first)}) {
      const wchar_t* stored = fromFile.GetString(section, AsciiUpper(names.second), nullptr);
      FUZZ_CHECK(stored != nullptr && value == stored);
    }
  }
  std::set<std::wstring> sections = model.sections;
  sections.insert(L"");
  for (const std::wstring& section : sections) {
    for (const std::wstring& key : keys) {
      if (model.entries.count({section, key}) == 0)
        FUZZ_CHECK(fromFile.GetString(section, key, nullptr) == nullptr);
    }
  }

  // LoadFile's own steps: UTF-8 up to the first zero, CR as a line end.
  std::wstring text = MultiByteToWString(bytes, kis::str::kUtf8CodePage);
  std::replace(text.begin(), text.end(), L'\r', L'\n');
  KIniWrap fromText;
  const bool parsed = size >= 3 && !text.empty() && fromText.Parse(text.c_str());
  FUZZ_CHECK(loaded == parsed);
  for (const auto& [names, value] : model.entries) {
    const wchar_t* other = fromText.GetString(names.first, names.second, nullptr);
    FUZZ_CHECK(other != nullptr && value == other);
  }
  return 0;
}
