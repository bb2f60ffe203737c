#pragma once
// The UI definition: default font, value tables (strings, colours, skins,
// templates), style classes and default attributes per element name.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/units.h"

namespace tk {

using AttrList = std::vector<std::pair<std::wstring, std::wstring>>;

struct UiDef {
  std::map<std::wstring, std::wstring> strings;
  std::map<std::wstring, Color> colors;
  std::map<std::wstring, std::wstring> templates;  // name -> XML text with {{param}}
  std::map<std::wstring, AttrList> styles;         // ".name" without the dot
  std::map<std::wstring, AttrList> defaults;       // element name -> attributes

  // "@string/x" and "@color/x" become their values; other text stays.
  // False for a reference to a value that does not exist.
  bool Resolve(const std::wstring& value, std::wstring& out) const;
  // A template with every "{{param}}" replaced.
  std::wstring ExpandTemplate(const std::wstring& name,
                              const std::map<std::wstring, std::wstring>& params) const;
};

}  // namespace tk
