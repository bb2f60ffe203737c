/*
 * Resolves @string/ and @color/ references in attribute values from the definition's tables.
 * Expands a named template by replacing each {{name}} placeholder with the matching parameter.
 */
#include "toolkit/uidef.h"

namespace tk {

bool UiDef::Resolve(const std::wstring& value, std::wstring& out) const {
  if (value.rfind(L"@string/", 0) == 0) {
    auto it = strings.find(value.substr(8));
    if (it == strings.end())
      return false;
    out = it->second;
    return true;
  }
  if (value.rfind(L"@color/", 0) == 0) {
    auto it = colors.find(value.substr(7));
    if (it == colors.end())
      return false;
    wchar_t text[16];
    // The top byte is written last: 0x80FF0000 becomes #FF000080.
    wsprintfW(text, L"#%02X%02X%02X%02X", (it->second >> 16) & 255, (it->second >> 8) & 255,
              it->second & 255, it->second >> 24);
    out = text;
    return true;
  }
  // Values that are not references pass through unchanged.
  out = value;
  return true;
}

std::wstring UiDef::ExpandTemplate(const std::wstring& name,
                                   const std::map<std::wstring, std::wstring>& params) const {
  auto it = templates.find(name);
  if (it == templates.end())
    return L"";
  std::wstring out;
  const std::wstring& text = it->second;
  size_t at = 0;
  for (;;) {
    size_t open = text.find(L"{{", at);
    // An unclosed "{{" ends substitution, and the rest is copied as it is. Placeholders without a
    // parameter expand to nothing.
    size_t close = open == std::wstring::npos ? open : text.find(L"}}", open);
    if (close == std::wstring::npos)
      break;
    out += text.substr(at, open - at);
    auto p = params.find(text.substr(open + 2, close - open - 2));
    out += p == params.end() ? L"" : p->second;
    at = close + 2;
  }
  return out + text.substr(at);
}

}  // namespace tk
