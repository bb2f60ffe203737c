#pragma once
// SComboBox ("combobox"): a drop-down list. The box shows the selected item's
// text inside "inset", with the "btnSkin" button at its right; a click drops
// the list down in a popup host of its own under the box, which closes on a
// choice, a click outside, Escape, when the box loses the focus (a click
// gives it the focus) or when another window takes the mouse capture.
// Choosing an item, or SetCurSel from code, fires EVT_CB_SELCHANGE when the
// selection changes.
//
// Its child elements: <items><item text="..."/>...</items> (or the item's
// text as content); <dropdown .../> holds the attributes of the popup's root
// window (skin, padding, ...); <liststyle .../> those of the list box in it
// (class, itemHeight, colours, sbShow, ...). Without a height the box fills
// its parent's height.

#include <memory>
#include <string>
#include <vector>

#include "toolkit/uidef.h"
#include "toolkit/window.h"

namespace tk {

class SComboDropDown;

struct EventCBSelChange : EventArgs {
  EventCBSelChange(SWindow* from, int sel) : EventArgs(EVT_CB_SELCHANGE, from), curSel(sel) {}
  int curSel;
};

class SComboBox : public SWindow {
  TK_CLASS(SComboBox, SWindow, L"combobox")
 public:
  SComboBox();
  ~SComboBox() override;
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  bool TakeChildElement(const pugi::xml_node& node, std::vector<std::wstring>& errors) override;

  int GetCount() const { return static_cast<int>(items_.size()); }
  // The selection; -1 for none (also while "curSel" names no item).
  int GetCurSel() const;
  // -1 clears it; false (nothing changed) when out of range. A change fires
  // EVT_CB_SELCHANGE.
  bool SetCurSel(int index);
  // The text of an item; empty when out of range.
  std::wstring GetLBText(int index) const;

  // Opens the list under the box; false when it cannot be made.
  bool DropDown();
  void CloseUp();
  // The open popup; null while closed.
  SComboDropDown* GetDropDown() const;

  void OnClick() override;
  bool OnKeyDown(UINT key) override;
  void OnKillFocus() override;

 protected:
  SIZE MeasureContent(int widthLimit) override;
  void OnPaint(RenderTarget& rt) override;

 private:
  friend class SComboDropDown;
  // The popup's choice: closes it, then selects.
  void OnDropDownChoice(int index);
  RECT ButtonRect() const;

  std::vector<std::wstring> items_;
  int cur_ = -1;
  std::wstring btnSkin_;
  Edges inset_;
  AttrList dropStyle_, listStyle_;
  std::unique_ptr<SComboDropDown> popup_;
};

}  // namespace tk
