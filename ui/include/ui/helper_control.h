#pragma once
// The id cache through which a window reaches its named controls. Entries are
// only added; the toolkit owns the controls. Every operation on an id that is
// not cached does nothing and gives the neutral value.

#include <map>
#include <string>

#include "core/format.h"
#include "toolkit/window.h"

namespace soui::helper {

struct Control {
  // Finds the control with this id below root and caches it; false without
  // root, when nothing has the id, or when the id is cached already.
  bool Cache(int id);

  template <class T = tk::SWindow>
  T* Get(int id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : dynamic_cast<T*>(it->second);
  }

  // With update the change is applied live (re-layout and repaint), without
  // it as at load time.
  bool SetAttribute(int id, const std::wstring& name, const std::wstring& value, bool update);
  bool SetSkin(int id, const std::wstring& value) { return SetAttribute(id, L"skin", value, true); }
  void SetVisible(int id, bool visible);
  void Enable(int id, bool enable);
  void SetText(int id, const std::wstring& text);
  template <class T>
  void SetText(int id, const T& value) {
    SetText(id, FormatString(L"{}", value));
  }
  std::wstring GetText(int id) const;
  // The selection of a cached combo box; -1 otherwise.
  int GetCurSel(int id) const;

  tk::SWindow* root = nullptr;
  std::map<int, tk::SWindow*> byId;
};

}  // namespace soui::helper
