/*
 * Finds resources by a "TYPE:NAME" string. SplitResName cuts the string at its first colon and
 * upper-cases both halves, and SResProviderPE looks the halves up in the module given to Init.
 * ResProviderMgr asks its providers in the order they were added and returns the first success.
 * View lends the module's own resource bytes without copying them, while Load copies them into a
 * vector through View.
 */
#include "toolkit/resources.h"

#include "toolkit/units.h"

namespace tk {

// Fails when there is no colon or either side would be empty, so ":X" and "X:" are refused;
// "a:b:c" splits at the first colon, giving type A and name B:C.
bool SplitResName(const std::wstring& typeAndName, std::wstring& type, std::wstring& name) {
  size_t colon = typeAndName.find(L':');
  if (colon == std::wstring::npos || colon == 0 || colon + 1 == typeAndName.size())
    return false;
  type = ToUpper(typeAndName.substr(0, colon));
  name = ToUpper(typeAndName.substr(colon + 1));
  return true;
}

bool SResProviderPE::Init(HINSTANCE module) {
  module_ = module;
  return module != nullptr;
}

// On success the view points into the loaded module's resource data, so it is only as good as the
// module; a null module, a bad name or a failed find or lock returns false and leaves out as it
// was.
bool SResProviderPE::View(const std::wstring& typeAndName, std::string_view& out) const {
  std::wstring type, name;
  if (!module_ || !SplitResName(typeAndName, type, name))
    return false;
  HRSRC res = FindResourceW(module_, name.c_str(), type.c_str());
  if (!res)
    return false;
  HGLOBAL data = LoadResource(module_, res);
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes)
    return false;
  out = std::string_view(bytes, SizeofResource(module_, res));
  return true;
}

bool SResProviderPE::Load(const std::wstring& typeAndName, std::vector<char>& out) const {
  std::string_view bytes;
  if (!View(typeAndName, bytes))
    return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

HICON SResProviderPE::LoadIcon(const std::wstring& name, int size) const {
  if (!module_)
    return nullptr;
  // The name is upper-cased just as SplitResName's halves are, and the icon is requested at size
  // by size pixels.
  return static_cast<HICON>(
      LoadImageW(module_, ToUpper(name).c_str(), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void ResProviderMgr::Add(std::unique_ptr<IResProvider> provider) {
  providers_.push_back(std::move(provider));
}

bool ResProviderMgr::Load(const std::wstring& typeAndName, std::vector<char>& out) const {
  for (auto& p : providers_)
    if (p->Load(typeAndName, out))
      return true;
  return false;
}

// Each provider is tried for a lent view first and then for a copy, before the next provider is
// asked; a success means either lent or copy holds the data.
bool ResProviderMgr::Find(const std::wstring& typeAndName, std::string_view& lent,
                          std::vector<char>& copy) const {
  for (auto& p : providers_)
    if (p->View(typeAndName, lent) || p->Load(typeAndName, copy))
      return true;
  return false;
}

HICON ResProviderMgr::LoadIcon(const std::wstring& name, int size) const {
  for (auto& p : providers_)
    if (HICON icon = p->LoadIcon(name, size))
      return icon;
  return nullptr;
}

}  // namespace tk
