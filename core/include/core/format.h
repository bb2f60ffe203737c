#pragma once
// The one text formatter: each "{}" of the format takes the next argument,
// written with a default wide stream in the classic locale. Every other
// character, a lone "{" or "}" included, is copied. A count mismatch between
// placeholders and arguments throws std::invalid_argument.

#include <cstdint>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace format_detail {

inline bool IsPlaceholder(const wchar_t* p) {
  return p[0] == L'{' && p[1] == L'}';
}

// Writes the format text up to the next placeholder; returns the placeholder's
// position, or the terminating NUL.
inline const wchar_t* CopyLiteral(std::wostringstream& out, const wchar_t* p) {
  const wchar_t* start = p;
  while (*p != L'\0' && !IsPlaceholder(p))
    ++p;
  out.write(start, p - start);
  return p;
}

template <typename T>
constexpr bool kFormattable = std::is_same_v<T, std::wstring> ||
                              std::is_same_v<T, const wchar_t*> || std::is_same_v<T, wchar_t*> ||
                              std::is_same_v<T, bool> ||
                              (std::is_integral_v<T> && !std::is_same_v<T, char> &&
                               !std::is_same_v<T, signed char> &&
                               !std::is_same_v<T, unsigned char> && !std::is_same_v<T, wchar_t>);

inline void FormatTail(std::wostringstream& out, const wchar_t* p) {
  p = CopyLiteral(out, p);
  if (*p != L'\0')
    throw std::invalid_argument("Too few arguments for format string");
}

template <typename T, typename... Rest>
void FormatStep(std::wostringstream& out, const wchar_t* p, const T& arg, const Rest&... rest) {
  using Decayed = std::decay_t<T>;
  static_assert(kFormattable<Decayed>,
                "FormatString takes integers, bool, std::wstring and wide C strings only");
  p = CopyLiteral(out, p);
  if (*p == L'\0')
    throw std::invalid_argument("Too many arguments for format string");
  if constexpr (std::is_same_v<Decayed, bool>)
    out << (arg ? L'1' : L'0');
  else
    out << arg;
  if constexpr (sizeof...(Rest) > 0)
    FormatStep(out, p + 2, rest...);
  else
    FormatTail(out, p + 2);
}

}  // namespace format_detail

template <typename... Args>
std::wstring FormatString(const wchar_t* format, const Args&... args) {
  static_assert(sizeof...(Args) > 0, "FormatString needs at least one argument");
  std::wostringstream out;
  out.imbue(std::locale::classic());
  format_detail::FormatStep(out, format, args...);
  return out.str();
}
