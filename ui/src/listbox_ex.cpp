/*
 * Extends a list box with per-item padding, a hover index that carries its own tooltip, and an
 * item click event. Mouse moves pass through HitTest, which maps a point to an item and turns it
 * into coordinates inside that item's padding. SetHoverIndex fires EventLBItemHoverChanged and
 * asks the host to refresh the tooltip, which OnUpdateToolTip fills from hoverTip. A button
 * release records clickIndex unless it ended a scrollbar drag, and OnClick later consumes that
 * index to fire EventLBItemClick.
 */
#include "ui/listbox_ex.h"

#include "toolkit/host.h"

// Both event types also answer to "eventargs", so handlers matching the base class name receive
// them.
bool EventLBItemHoverChanged::IsClass(const wchar_t* name) const {
  return tk::ClassNameEquals(name, kName) || tk::ClassNameEquals(name, L"eventargs");
}

bool EventLBItemClick::IsClass(const wchar_t* name) const {
  return tk::ClassNameEquals(name, kName) || tk::ClassNameEquals(name, L"eventargs");
}

SListBoxEx::~SListBoxEx() = default;

tk::AttrStatus SListBoxEx::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name != L"itemPadding")
    return tk::SListBox::OnAttribute(name, value);
  ParseItemPadding(value);
  return tk::AttrStatus::Ok;  // always accepted
}

// One value applies to all four edges, and four are taken in the given order. Any other count, or
// any part that is unparsable or not Fixed, leaves itemPadding as it was.
void SListBoxEx::ParseItemPadding(const std::wstring& value) {
  std::vector<std::wstring> parts = tk::SplitList(value);
  if (parts.size() != 1 && parts.size() != 4)
    return;
  std::vector<tk::Length> sizes;
  for (auto& part : parts) {
    auto len = tk::ParseLength(part);
    if (!len || len->kind != tk::Length::Fixed)
      return;
    sizes.push_back(*len);
  }
  if (sizes.size() == 1)
    sizes.assign(4, sizes[0]);
  itemPadding = tk::Edges{sizes[0], sizes[1], sizes[2], sizes[3]};
}

RECT SListBoxEx::PaddingPx() const {
  // Converted with the current scale on every call; no padding set gives zero edges.
  return itemPadding ? itemPadding->ToPx(GetScale()) : RECT{0, 0, 0, 0};
}

// Example: scroll 50, item height 20, point 30 below the view's top gives y 80, index 4, r 0. The
// point is rewritten only on a hit, and a point inside an item's padding misses.
int SListBoxEx::HitTest(POINT& point) const {
  RECT c = GetViewRect();
  if (!PtInRect(&c, point))
    return -1;
  int y = GetScrollPos() + point.y - c.top;
  int h = GetItemHeight();
  // Guards the division and remainder below against a zero item height.
  if (h <= 0)
    return -1;
  int index = y / h, r = y % h;
  if (index < 0 || index >= GetCount())
    return -1;
  POINT at{point.x - c.left, r};
  RECT pad = PaddingPx();
  RECT padded{pad.left, pad.top, (c.right - c.left) - pad.right, h - pad.bottom};
  if (!PtInRect(&padded, at))
    return -1;
  // The point becomes relative to the top-left of the padded content.
  point = {at.x - pad.left, at.y - pad.top};
  return index;
}

void SListBoxEx::SetHoverIndex(int index) {
  // An unchanged index fires nothing, so moving within one item raises no repeated events.
  if (index == hoverIndex)
    return;
  int old = hoverIndex;
  hoverIndex = index;
  EventLBItemHoverChanged evt(this, old, index);
  FireEvent(evt);
  RefreshToolTip();
}

void SListBoxEx::SetHoverTip(const std::wstring& text) {
  if (text == hoverTip)
    return;
  hoverTip = text;
  RefreshToolTip();
}

void SListBoxEx::RefreshToolTip() {
  if (tk::SHostWnd* host = GetContainer())
    host->UpdateTooltip();
}

void SListBoxEx::DeleteAll() {
  tk::SListBox::DeleteAll();
  // Both indexes are reset after the base delete, since no item remains for them.
  hoverIndex = clickIndex = -1;
  RefreshToolTip();
}

bool SListBoxEx::OnUpdateToolTip(POINT, tk::ToolTipInfo& info) {
  if (hoverIndex < 0 || hoverIndex >= GetCount() || hoverTip.empty())
    return false;
  info = {this, GetItemData(hoverIndex), GetItemRect(hoverIndex), hoverTip};
  return true;
}

void SListBoxEx::OnMouseMove(POINT pt) {
  tk::SListBox::OnMouseMove(pt);
  SetHoverIndex(HitTest(pt));
}

void SListBoxEx::OnMouseLeave() {
  tk::SListBox::OnMouseLeave();
  SetHoverIndex(-1);
}

void SListBoxEx::OnLButtonUp(POINT pt) {
  // The drag state is read before the base handler, which may end the drag.
  bool scrolled = ScrollBar().Dragging();  // the end of a thumb drag is no click
  tk::SListBox::OnLButtonUp(pt);
  clickIndex = scrolled ? -1 : HitTest(pt);
}

void SListBoxEx::OnClick() {
  // Fired from the click rather than the release: the host calls it last,
  // when a handler may destroy the list.
  int index = clickIndex;
  // The index is cleared before the event fires, so nothing on this object is touched after a
  // handler has run.
  clickIndex = -1;
  if (index < 0 || index >= GetCount())
    return;
  EventLBItemClick evt(this, index);
  FireEvent(evt);
}

// The row rect is shrunk by the padding before the item is painted, matching the area HitTest
// accepts.
void SListBoxEx::DrawItem(tk::RenderTarget& rt, const RECT& rc, int index) {
  RECT r = rc;
  if (itemPadding) {
    RECT pad = PaddingPx();
    r = {rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
  }
  PaintItem(rt, r, index, SelTextColor());
}
