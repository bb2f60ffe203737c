/*
 * Converts text between wide and multibyte forms with the Windows conversion calls. The global
 * helpers stop at the first NUL and return an empty string on any failure; the kis::str functions
 * take a range, refuse unpaired surrogates, unmappable characters and invalid bytes, and report
 * success apart from the result. Codec's overloads all lead into its range Encode.
 */
#include "core/text.h"

#include <windows.h>

#include <climits>
#include <cstring>

std::wstring MultiByteToWString(const std::string& text, unsigned int codePage) {
  if (text.empty())
    return {};
  // Length -1 stops at the first NUL and counts it.
  int needed = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  if (needed <= 0)
    return {};
  std::wstring buffer(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), needed) <= 0)
    return {};
  // Drops the counted terminator: "ab" needs 3 characters and is resized to 2.
  buffer.resize(wcslen(buffer.c_str()));
  return buffer;
}

std::string WStringToMultiByte(const std::wstring& text, unsigned int codePage) {
  if (text.empty())
    return {};
  int needed = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0)
    return {};
  std::string buffer(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), needed, nullptr, nullptr) <=
      0)
    return {};
  buffer.resize(strlen(buffer.c_str()));
  return buffer;
}

namespace kis::str {

namespace {

bool IsHighSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// A high surrogate must be followed at once by a low one; a lone low one or a high one at the end
// counts: D83D DE00 passes, D83D 0041 fails.
bool HasUnpairedSurrogate(const wchar_t* first, const wchar_t* last) {
  for (const wchar_t* p = first; p != last; ++p) {
    if (IsHighSurrogate(*p)) {
      if (p + 1 == last || !IsLowSurrogate(p[1]))
        return true;
      ++p;
    } else if (IsLowSurrogate(*p)) {
      return true;
    }
  }
  return false;
}

unsigned int ActualCodePage(unsigned int codePage) {
  // Resolving kAnsiCodePage first lets the UTF-8 test in StrictEncode see the real page.
  return codePage == kAnsiCodePage ? GetACP() : codePage;
}

}  // namespace

bool StrictEncode(unsigned int codePage, const wchar_t* first, const wchar_t* last,
                  std::string& out) {
  // The conversion calls take int lengths.
  if (last - first > INT_MAX)
    return false;
  const int length = static_cast<int>(last - first);
  if (length == 0) {
    out.clear();
    return true;
  }
  // Checked here rather than through WC_ERR_INVALID_CHARS, which only UTF-8 takes.
  if (HasUnpairedSurrogate(first, last))
    return false;
  // UTF-8 takes neither the no-best-fit flag nor the used-default answer, also
  // when it is the ANSI code page.
  codePage = ActualCodePage(codePage);
  const bool utf8 = codePage == kUtf8CodePage;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  int needed =
      WideCharToMultiByte(codePage, flags, first, length, nullptr, 0, nullptr, usedDefaultOut);
  // usedDefault is set when a character had no mapping; with best fit off no lookalike is
  // substituted, so such text is refused. For UTF-8 it stays FALSE.
  if (needed <= 0 || usedDefault)
    return false;
  std::string result(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(codePage, flags, first, length, result.data(), needed, nullptr,
                          usedDefaultOut) != needed ||
      usedDefault)
    return false;
  out = std::move(result);
  return true;
}

bool StrictDecode(unsigned int codePage, const char* first, const char* last, std::wstring& out) {
  codePage = ActualCodePage(codePage);
  if (codePage == kUtf8CodePage && last - first >= 3 && memcmp(first, "\xEF\xBB\xBF", 3) == 0)
    first += 3;  // one leading byte-order mark is skipped
  // Input made only of the mark is empty once it is skipped, and succeeds.
  if (last - first > INT_MAX)
    return false;
  const int length = static_cast<int>(last - first);
  if (length == 0) {
    out.clear();
    return true;
  }
  // With MB_ERR_INVALID_CHARS an invalid sequence makes the call fail instead of being replaced.
  int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, first, length, nullptr, 0);
  if (needed <= 0)
    return false;
  std::wstring result(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, first, length, result.data(), needed) !=
      needed)
    return false;
  out = std::move(result);
  return true;
}

bool Codec::Encode(const wchar_t* text, std::string& out) const {
  return Encode(text, text + wcslen(text), out);
}

bool Codec::Encode(const std::wstring& text, std::string& out) const {
  return Encode(text.data(), text.data() + text.size(), out);
}

std::string Codec::EncodeToString(const wchar_t* text) const {
  std::string out;
  // Failure and empty input both give an empty string.
  return Encode(text, out) ? out : std::string();
}

std::string Codec::EncodeToString(const std::wstring& text) const {
  std::string out;
  return Encode(text, out) ? out : std::string();
}

}  // namespace kis::str
