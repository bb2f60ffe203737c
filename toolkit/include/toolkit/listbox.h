#pragma once
// SListBox ("listbox"): a scrolling list of items {text, image index, data},
// one row of "itemHeight" each, drawn by DrawItem. A press selects the item
// under the mouse; press and release on one item fire the command event. The
// hot item follows the mouse; "hotTrack" gives it the hot look.
//
// Item looks: "itemSkin" (state 0 normal, 1 hot, 2 selected) or the colours
// "colorItemBkgnd", "colorItemBkgnd2" (odd rows), "colorItemHotBkgnd",
// "colorItemSelBkgnd"; text in "colorText", "colorTextHover" (hot, else
// "colorSelText") and "colorSelText"; "iconSkin" draws the item's image index
// at "icon-x"/"icon-y"; "text-x"/"text-y" place the text (with "text-y" at
// that offset from the top, else centred). Unset offsets follow the icon.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/scroll_panel.h"

namespace tk {

struct ListItem {
  std::wstring text;
  int image = -1;  // -1: no icon
  LPARAM data = 0;
};

class SListBox : public SScrollPanel {
  TK_CLASS(SListBox, SScrollPanel, L"listbox")
 public:
  SListBox();
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;

  // Items. Deleting them all also clears the selection and the hot item.
  virtual void DeleteAll();
  // Inserts at `index` (-1 or past the end: appends); the new item's index.
  int AddString(const std::wstring& text, int image = -1, LPARAM data = 0, int index = -1);
  int GetCount() const { return static_cast<int>(items_.size()); }
  const ListItem* GetItem(int index) const;  // null when out of range
  LPARAM GetItemData(int index) const;       // 0 when out of range
  int GetCurSel() const { return sel_; }
  // -1 clears the selection; false (nothing changed) when out of range.
  bool SetCurSel(int index);
  int GetHotItem() const { return hot_; }
  // Scrolls as little as needed for the item to be wholly in view.
  void EnsureVisible(int index);

  int GetItemHeight() const;  // pixels at the window's scale
  // The item's row at its scrolled place, whole width of the view.
  RECT GetItemRect(int index) const;
  // The item under `pt` (host coordinates); -1 for none.
  int HitItem(POINT pt) const;

  void UpdateChildrenPosition() override;
  void OnMouseMove(POINT pt) override;
  void OnMouseLeave() override;
  void OnLButtonDown(POINT pt) override;
  void OnLButtonUp(POINT pt) override;
  void OnCaptureLost() override;
  void OnClick() override;

 protected:
  void OnPaint(RenderTarget& rt) override;
  virtual void DrawItem(RenderTarget& rt, const RECT& rc, int index);
  // Draws item `index` into `rc`; `hotText` colours the hot item's text.
  void PaintItem(RenderTarget& rt, const RECT& rc, int index, Color hotText);
  Color SelTextColor() const { return colorSelText_; }
  // The rows and the scroll range after the items or the size changed.
  void UpdateRange();

 private:
  void SetHot(int index);

  std::vector<ListItem> items_;
  int sel_ = -1, hot_ = -1;
  int pressed_ = -1, clicked_ = -1;  // the item pressed; the item clicked
  bool hotTrack_ = false;
  Length itemHeight_{Length::Fixed, 20};
  std::wstring itemSkin_, iconSkin_;
  std::optional<Length> iconX_, iconY_, textX_, textY_;
  Color colorItemBkgnd_ = kNoColor, colorItemBkgnd2_ = kNoColor, colorItemSelBkgnd_ = kNoColor,
        colorItemHotBkgnd_ = kNoColor, colorSelText_ = kNoColor, colorTextHover_ = kNoColor;
};

}  // namespace tk
