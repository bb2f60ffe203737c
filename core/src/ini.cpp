/*
 * Loads a UTF-8 INI file of at most 2 MiB into a map of sections to keys to values, with section
 * and key names stored in lower case so lookups ignore case. LoadFile reads the bytes, converts
 * them, turns each carriage return into a newline and hands the text to Parse. Parse cuts the text
 * into lines for ParseLine, which files each key line under the section named by the last section
 * line, kept in currentSection_.
 */
#include "core/ini.h"

#include <windows.h>

#include <cwctype>

namespace {

constexpr DWORD kMaxIniBytes = 0x200000;

// _wcslwr_s needs the size with the terminator; an empty string works because text[0] is then the
// terminator.
std::wstring Lowered(std::wstring text) {
  _wcslwr_s(&text[0], text.size() + 1);
  return text;
}

void TrimSpaces(std::wstring& text) {
  size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(L' ') + 1);
  text.erase(0, first);
}

// Strips any whitespace, newlines included, from both ends; TrimSpaces strips only spaces.
void TrimWhite(std::wstring& text) {
  size_t end = text.size();
  while (end > 0 && iswspace(text[end - 1]))
    --end;
  size_t begin = 0;
  while (begin < end && iswspace(text[begin]))
    ++begin;
  text = text.substr(begin, end - begin);
}

struct SplitResult {
  bool isSection = false;
  std::wstring name;  // section name or key
  std::wstring value;
};

// "[ Main ]" is section "Main"; "key = a=b" is key "key" with value "a=b". An empty section or key
// name, or a line with neither brackets nor '=', is refused.
bool SplitLine(const std::wstring& line, SplitResult& out) {
  if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
    out.isSection = true;
    out.name = line.substr(1, line.size() - 2);
    TrimSpaces(out.name);
    return !out.name.empty();
  }
  size_t eq = line.find(L'=');
  if (eq == std::wstring::npos)
    return false;
  out.name = line.substr(0, eq);
  out.name.erase(out.name.find_last_not_of(L' ') + 1);
  size_t valueStart = line.find_first_not_of(L' ', eq + 1);
  out.value = valueStart == std::wstring::npos ? L"" : line.substr(valueStart);
  return !out.name.empty();
}

}  // namespace

bool ReadIniFileBytes(const wchar_t* path, std::unique_ptr<char[]>& bytes, size_t& size) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  // Refused when the size cannot be read, reaches 4 GiB (high word set) or exceeds 2 MiB.
  bool ok =
      !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && high == 0 && low <= kMaxIniBytes;
  std::unique_ptr<char[]> buffer;
  if (ok) {
    // Two spare bytes, so the buffer ends with two NULs and is terminated both as narrow text and
    // as UTF-16 text.
    buffer.reset(new char[low + 2]);
    DWORD read = 0;
    ok = ReadFile(file, buffer.get(), low, &read, nullptr) && read == low;
  }
  CloseHandle(file);
  if (!ok)
    return false;
  buffer[low] = 0;
  buffer[low + 1] = 0;
  bytes = std::move(buffer);
  size = low;
  return true;
}

bool KIniWrap::LoadFile(const wchar_t* path) {
  sections_.clear();
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  // Files under 3 bytes are refused; the map was emptied first, so a failed read leaves it empty.
  if (!ReadIniFileBytes(path, bytes, size) || size < 3)
    return false;
  // Length -1 converts up to the first NUL and counts it, hence the resize to chars - 1.
  int chars = MultiByteToWideChar(CP_UTF8, 0, bytes.get(), -1, nullptr, 0);
  std::wstring text;
  if (chars > 0) {
    text.resize(chars);
    if (MultiByteToWideChar(CP_UTF8, 0, bytes.get(), -1, &text[0], chars) != chars)
      text.clear();
    else
      text.resize(chars - 1);
  }
  if (text.empty())
    return false;
  // CRLF becomes two newlines; ParseLine skips the empty line between them.
  for (wchar_t& c : text) {
    if (c == L'\r')
      c = L'\n';
  }
  return Parse(text.c_str());
}

bool KIniWrap::Parse(const wchar_t* text) {
  std::wstring all(text);
  // Everything before the first '[' is skipped, a UTF-8 byte order mark included; text with no '['
  // fails.
  size_t pos = all.find(L'[');
  if (pos == std::wstring::npos)
    return false;
  while (pos < all.size()) {
    size_t newline = all.find(L'\n', pos);
    size_t end = newline == std::wstring::npos ? all.size() : newline + 1;
    // The first bad line ends parsing with false; values already stored stay.
    if (!ParseLine(all.substr(pos, end - pos)))
      return false;
    pos = end;
  }
  return true;
}

bool KIniWrap::ParseLine(std::wstring line) {
  TrimWhite(line);
  TrimSpaces(line);
  // Blank lines are accepted, but a comment line without '=' fails the whole parse.
  if (line.empty())
    return true;
  SplitResult split;
  if (!SplitLine(line, split))
    return false;
  if (split.isSection)
    currentSection_ = split.name;
  else
    SetValue(currentSection_, split.name, split.value);
  return true;
}

void KIniWrap::SetValue(std::wstring section, std::wstring key, const std::wstring& value) {
  // A repeated key keeps its last value.
  sections_[Lowered(std::move(section))][Lowered(std::move(key))] = value;
}

const wchar_t* KIniWrap::GetString(const std::wstring& section, const std::wstring& key,
                                   const wchar_t* defaultValue) const {
  auto found = sections_.find(Lowered(section));
  if (found == sections_.end())
    return defaultValue;
  auto entry = found->second.find(Lowered(key));
  // The pointer stays valid until that value is replaced or LoadFile clears the map.
  return entry == found->second.end() ? defaultValue : entry->second.c_str();
}
