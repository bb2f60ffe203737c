/*
 * A combo box control configured from layout XML through its attributes and its <dropdown>,
 * <liststyle> and <items> child elements. It keeps an item list and a selection index, and opens a
 * reusable popup list placed at the box's screen rectangle. SetCurSel is the one place the index
 * changes and fires the selection event, and a choice made in the popup closes the list before
 * selecting. Painting draws a state-dependent button skin at the right edge, then the selected
 * item's text inside the insets.
 */
#include "toolkit/combobox.h"

#include <pugixml.hpp>

#include "core/format.h"
#include "core/text.h"
#include "toolkit/app.h"
#include "toolkit/combo_dropdown.h"
#include "toolkit/loader.h"
#include "toolkit/skin.h"

namespace tk {
namespace {

// The element's attributes as a style, checked on `probe`; faults to `errors`.
AttrList ReadStyle(const pugi::xml_node& node, SWindow& probe, std::vector<std::wstring>& errors) {
  // Each attribute is tried on `probe` only to report faults, and the style keeps the raw name and
  // value pairs.
  AttrList style;
  for (auto a : node.attributes()) {
    std::wstring n = XmlText(a.name()), v = XmlText(a.value());
    AttrStatus status = probe.ApplyAttribute(n, v, true);
    if (status == AttrStatus::Unknown)
      errors.push_back(FormatString(L"unknown attribute \"{}\" on <{}>", n, XmlText(node.name())));
    else if (status == AttrStatus::BadValue)
      errors.push_back(
          FormatString(L"bad value \"{}\" of \"{}\" on <{}>", v, n, XmlText(node.name())));
    // Kept even when reported unknown or bad, so a fault is recorded but the pair is not dropped.
    style.emplace_back(n, v);
  }
  return style;
}

}  // namespace

SComboBox::SComboBox() {
  clickable_ = true;
  // Set through OnAttribute so it takes the same path as a layout attribute.
  OnAttribute(L"focusable", L"1");
  height = Length{Length::Fill};
}

SComboBox::~SComboBox() = default;

AttrStatus SComboBox::OnAttribute(const std::wstring& name, const std::wstring& value) {
  // Only a true value is accepted, because the box has no edit mode. "0" or unparseable text gives
  // BadValue.
  if (name == L"dropDown") {
    // Only the drop-down list: the box has no edit of its own.
    return ParseBool(value).value_or(false) ? AttrStatus::Ok : AttrStatus::BadValue;
  }
  if (name == L"curSel") {
    auto v = ParseInt(value);
    // -1 means no selection. The index is not checked against the item count here; GetCurSel does
    // that when it is read.
    if (!v || *v < -1)
      return AttrStatus::BadValue;
    cur_ = *v;  // items may come later in the layout
  } else if (name == L"btnSkin") {
    // A skin reference must start with '#', so "" and "btn" are both rejected.
    if (value.empty() || value[0] != L'#')
      return AttrStatus::BadValue;
    btnSkin_ = value;
  } else if (name == L"inset") {
    auto e = ParseEdges(value);
    if (!e)
      return AttrStatus::BadValue;
    inset_ = *e;
  } else {
    return SWindow::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

// Returns false only for elements it does not handle, so the caller can deal with them. Handled
// elements return true even when errors were recorded.
bool SComboBox::TakeChildElement(const pugi::xml_node& node, std::vector<std::wstring>& errors) {
  std::string element = node.name();
  if (element == "dropdown") {
    SWindow probe;
    dropStyle_ = ReadStyle(node, probe, errors);
  } else if (element == "liststyle") {
    // Probed as a list box, so list-specific attributes are checked against the class that uses
    // them.
    SListBox probe;
    listStyle_ = ReadStyle(node, probe, errors);
  } else if (element == "items") {
    for (auto item : node.children()) {
      // Text and comment nodes between items are skipped silently.
      if (item.type() != pugi::node_element)
        continue;
      if (std::string(item.name()) != "item") {
        errors.push_back(FormatString(L"unknown element <{}> in <items>", XmlText(item.name())));
        continue;
      }
      for (auto a : item.attributes())
        if (std::string(a.name()) != "text")
          errors.push_back(FormatString(L"unknown attribute \"{}\" on <item>", XmlText(a.name())));
      // A text attribute wins and is kept as written, while element content is trimmed. For
      // example, <item> Red </item> gives "Red".
      items_.push_back(item.attribute("text") ? XmlText(item.attribute("text").value())
                                              : Trim(XmlText(item.child_value())));
    }
  } else {
    return false;
  }
  return true;
}

int SComboBox::GetCurSel() const {
  // A stored index that is out of range reads as -1. For example, cur_ 5 with 3 items gives -1.
  return cur_ >= 0 && cur_ < GetCount() ? cur_ : -1;
}

bool SComboBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount())
    return false;
  // Reselecting the current item succeeds without repainting or firing an event.
  if (index == GetCurSel())
    return true;
  cur_ = index;
  Invalidate();
  EventCBSelChange evt(this, index);
  FireEvent(evt);
  return true;
}

std::wstring SComboBox::GetLBText(int index) const {
  return index >= 0 && index < GetCount() ? items_[index] : std::wstring();
}

SComboDropDown* SComboBox::GetDropDown() const {
  // A popup that was made but is now closed has no window, so this returns non-null only while the
  // list is open.
  return popup_ && popup_->GetHwnd() ? popup_.get() : nullptr;
}

bool SComboBox::DropDown() {
  SHostWnd* host = GetContainer();
  // An already open list counts as success.
  if (GetDropDown())
    return true;
  if (!host || !host->GetHwnd() || items_.empty())
    return false;
  // The popup is made once and reused on every later opening.
  if (!popup_)
    popup_ = std::make_unique<SComboDropDown>(this);
  RECT box = GetWindowRect();
  // Converts the box's two corners from host client coordinates to screen coordinates, where the
  // popup is placed.
  MapWindowPoints(host->GetHwnd(), nullptr, reinterpret_cast<POINT*>(&box), 2);
  bool open = popup_->Open(host->GetHwnd(), box);
  Invalidate();
  return open;
}

void SComboBox::CloseUp() {
  if (!GetDropDown())
    return;
  popup_->Close();
  Invalidate();
}

void SComboBox::OnDropDownChoice(int index) {
  // Closing comes first, so selection-change handlers see the list already closed.
  CloseUp();
  SetCurSel(index);
}

void SComboBox::OnClick() {
  if (GetDropDown())
    CloseUp();
  else
    DropDown();
}

bool SComboBox::OnKeyDown(UINT key) {
  // Escape is consumed only when it closes an open list; every other key is passed on.
  if (key != VK_ESCAPE || !GetDropDown())
    return false;
  CloseUp();
  return true;
}

void SComboBox::OnKillFocus() {
  CloseUp();
}

RECT SComboBox::ButtonRect() const {
  SApplication* app = SApplication::Get();
  SSkinObj* skin = app && !btnSkin_.empty() ? app->Skins().Get(btnSkin_, GetScale()) : nullptr;
  RECT rc = GetClientRect();
  if (!skin)
    return {rc.right, rc.top, rc.right, rc.top};
  SIZE size = skin->GetSkinSize(GetScale());
  // The button is centred vertically. For example, a 30-pixel-tall client area with a 20-pixel
  // skin gives top 5.
  int top = rc.top + (rc.bottom - rc.top - size.cy) / 2;
  return {rc.right - size.cx, top, rc.right, top + size.cy};
}

SIZE SComboBox::MeasureContent(int) {
  SApplication* app = SApplication::Get();
  RECT inset = inset_.ToPx(GetScale());
  RECT button = ButtonRect();
  SIZE text{0, 0};
  // Width comes from the widest item and height from the tallest, not from the selected one.
  for (auto& item : items_) {
    SIZE t = app ? app->Fonts().Measure(item, GetFont(), -1) : SIZE{0, 0};
    text.cx = std::max(text.cx, t.cx);
    text.cy = std::max(text.cy, t.cy);
  }
  if (items_.empty() && app)
    text.cy = app->Fonts().Measure(L"", GetFont(), -1).cy;
  return {text.cx + inset.left + inset.right + (button.right - button.left),
          std::max<LONG>(text.cy + inset.top + inset.bottom, button.bottom - button.top)};
}

void SComboBox::OnPaint(RenderTarget& rt) {
  SWindow::OnPaint(rt);
  RECT button = ButtonRect();
  SApplication* app = SApplication::Get();
  if (button.right > button.left && app) {
    // State priority is disabled (3), then open (2), then hover (1), then normal (0).
    int state = IsDisabled(true) ? 3 : GetDropDown() ? 2 : (GetState() & kStateHover) != 0 ? 1 : 0;
    app->Skins().Get(btnSkin_, GetScale())->Draw(rt, button, state, GetScale());
  }
  RECT inset = inset_.ToPx(GetScale());
  RECT rc = GetWindowRect();
  RECT text{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right,
            rc.bottom - inset.bottom};
  if (button.right > button.left)
    text.right = std::min(text.right, button.left);
  // With no selection GetLBText returns an empty string.
  DrawText(rt, text, GetLBText(GetCurSel()), GetTextColor());
}

}  // namespace tk
