/*
 * Finds child windows of a root by ID and caches them, then sets text, visibility, enabled state
 * and attributes on them by ID. Each setter does nothing for an ID with no window, and the getters
 * then return empty text or -1.
 */
#include "ui/helper_control.h"

#include "toolkit/combobox.h"

namespace soui::helper {

bool Control::Cache(int id) {
  // Returns false for no root, an ID already cached or an ID with no child; a cached entry is
  // never replaced.
  if (!root || byId.count(id))
    return false;
  tk::SWindow* window = root->FindChildByID(id);
  if (!window)
    return false;
  byId.emplace(id, window);
  return true;
}

bool Control::SetAttribute(int id, const std::wstring& name, const std::wstring& value,
                           bool update) {
  tk::SWindow* window = Get(id);
  return window && window->SetAttribute(name, value, !update);
}

void Control::SetVisible(int id, bool visible) {
  if (tk::SWindow* window = Get(id))
    window->SetVisible(visible);
}

void Control::Enable(int id, bool enable) {
  if (tk::SWindow* window = Get(id))
    window->EnableWindow(enable);
}

void Control::SetText(int id, const std::wstring& text) {
  if (tk::SWindow* window = Get(id))
    window->SetWindowText(text);
}

std::wstring Control::GetText(int id) const {
  tk::SWindow* window = Get(id);
  return window ? window->GetWindowText() : std::wstring();
}

int Control::GetCurSel(int id) const {
  auto* combo = Get<tk::SComboBox>(id);
  return combo ? combo->GetCurSel() : -1;
}

}  // namespace soui::helper
