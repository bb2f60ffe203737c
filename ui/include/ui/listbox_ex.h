#pragma once
// SListBoxEx ("listboxex"): the toolkit's list box with "itemPadding", which
// shrinks the part of each item that is drawn and hit, the events
// EventLBItemHoverChanged and EventLBItemClick judged against the padded item,
// and a tooltip for the hovered item whose text the owner sets.

#include <windows.h>

#include <optional>
#include <string>

#include "toolkit/event.h"
#include "toolkit/listbox.h"

struct EventLBItemHoverChanged : tk::EventArgs {
  static constexpr int kId = 10000001;
  static constexpr const wchar_t* kName = L"on_listboxex_item_hover_changed";
  EventLBItemHoverChanged(tk::SWindow* from, int oldHover, int newHover)
      : tk::EventArgs(kId, from), oldIndex(oldHover), newIndex(newHover) {}
  bool IsClass(const wchar_t* name) const;
  int oldIndex;
  int newIndex;
};

struct EventLBItemClick : tk::EventArgs {
  static constexpr int kId = 10000002;
  static constexpr const wchar_t* kName = L"on_listboxex_item_click";
  EventLBItemClick(tk::SWindow* from, int item) : tk::EventArgs(kId, from), index(item) {}
  bool IsClass(const wchar_t* name) const;
  int index;
};

class SListBoxEx : public tk::SListBox {
  TK_CLASS(SListBoxEx, tk::SListBox, L"listboxex")
 public:
  SListBoxEx() = default;
  ~SListBoxEx() override;

  tk::AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  // One part sets all four sides, four set left, top, right and bottom; any
  // other count or a part that is no size changes nothing.
  void ParseItemPadding(const std::wstring& value);
  // Stores a changed text and has the host update its tooltip at once.
  void SetHoverTip(const std::wstring& text);
  int GetHoverIndex() const { return hoverIndex; }
  // The item under `point` (host coordinates) inside its padded rectangle,
  // with `point` made relative to that rectangle; -1 for none.
  int HitTest(POINT& point) const;
  void RefreshToolTip();

  void DeleteAll() override;
  bool OnUpdateToolTip(POINT pt, tk::ToolTipInfo& info) override;
  void OnMouseMove(POINT pt) override;
  void OnMouseLeave() override;
  void OnLButtonUp(POINT pt) override;
  void OnClick() override;

 protected:
  void DrawItem(tk::RenderTarget& rt, const RECT& rc, int index) override;

 private:
  // The padding in pixels; zeros while unset.
  RECT PaddingPx() const;
  void SetHoverIndex(int index);

  std::optional<tk::Edges> itemPadding;
  int hoverIndex = -1;
  std::wstring hoverTip;
  int clickIndex = -1;  // the padded item the last release was on
};
