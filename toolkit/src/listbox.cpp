/*
 * A scrolling list of text items, each with an optional icon index and caller data, drawn in rows
 * of one fixed height. The scroll range is the item count times the row height, and UpdateRange
 * recomputes it whenever the items or the height change. Mouse handling tracks three indices: hot
 * for hover, pressed from button-down, and clicked when the release lands on the pressed item.
 * OnClick fires the command only for such a completed click. Painting draws just the rows in view,
 * clipped to the view, and then the scroll bar.
 */
#include "toolkit/listbox.h"

#include "toolkit/app.h"
#include "toolkit/skin.h"

namespace tk {
namespace {

// Returns null when there is no application or the name is empty.
SSkinObj* SkinByName(const std::wstring& name, int scale) {
  SApplication* app = SApplication::Get();
  return app && !name.empty() ? app->Skins().Get(name, scale) : nullptr;
}

}  // namespace

SListBox::SListBox() = default;

AttrStatus SListBox::OnAttribute(const std::wstring& name, const std::wstring& value) {
  // Offsets and the item height must be Fixed lengths. Skin names must start with '#'.
  if (name == L"itemHeight" || name == L"icon-x" || name == L"icon-y" || name == L"text-x" ||
      name == L"text-y") {
    auto len = ParseLength(value);
    if (!len || len->kind != Length::Fixed)
      return AttrStatus::BadValue;
    if (name == L"itemHeight")
      itemHeight_ = *len;
    else
      (name == L"icon-x"   ? iconX_
       : name == L"icon-y" ? iconY_
       : name == L"text-x" ? textX_
                           : textY_) = *len;
    // Recomputed after any of these values is set, because the scroll range depends on the item
    // height.
    UpdateRange();
  } else if (name == L"itemSkin" || name == L"iconSkin") {
    if (value.empty() || value[0] != L'#')
      return AttrStatus::BadValue;
    (name == L"itemSkin" ? itemSkin_ : iconSkin_) = value;
  } else if (name == L"colorItemBkgnd" || name == L"colorItemBkgnd2" ||
             name == L"colorItemSelBkgnd" || name == L"colorItemHotBkgnd" ||
             name == L"colorSelText" || name == L"colorTextHover") {
    auto c = ParseColor(value);
    if (!c)
      return AttrStatus::BadValue;
    (name == L"colorItemBkgnd"      ? colorItemBkgnd_
     : name == L"colorItemBkgnd2"   ? colorItemBkgnd2_
     : name == L"colorItemSelBkgnd" ? colorItemSelBkgnd_
     : name == L"colorItemHotBkgnd" ? colorItemHotBkgnd_
     : name == L"colorSelText"      ? colorSelText_
                                    : colorTextHover_) = *c;
  } else if (name == L"hotTrack") {
    return SetBool(hotTrack_, value);
  } else {
    return SScrollPanel::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

void SListBox::DeleteAll() {
  items_.clear();
  // Sets every index to -1, meaning no item.
  sel_ = hot_ = pressed_ = clicked_ = -1;
  UpdateRange();
  Invalidate();
}

// An index out of range, including -1, appends the item. Example: with sel_ 2, inserting at 1
// moves sel_ to 3.
int SListBox::AddString(const std::wstring& text, int image, LPARAM data, int index) {
  if (index < 0 || index > GetCount())
    index = GetCount();
  items_.insert(items_.begin() + index, ListItem{text, image, data});
  for (int* at : {&sel_, &hot_})
    if (*at >= index)
      ++*at;  // the same item stays selected or hot
  UpdateRange();
  Invalidate();
  return index;
}

const ListItem* SListBox::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? &items_[index] : nullptr;
}

LPARAM SListBox::GetItemData(int index) const {
  const ListItem* item = GetItem(index);
  return item ? item->data : 0;
}

// -1 clears the selection. Any other out-of-range index is refused with false.
bool SListBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount())
    return false;
  if (index != sel_) {
    sel_ = index;
    Invalidate();
  }
  return true;
}

// Scrolls the least amount that shows the whole row: to the row's top when it is above the view,
// otherwise so its bottom meets the view's bottom. Example: 20 px rows, a 100 px view at scroll 0
// and index 7 give bottom 160 > 100, so the scroll becomes 60.
void SListBox::EnsureVisible(int index) {
  if (!GetItem(index))
    return;
  RECT view = GetViewRect();
  int h = GetItemHeight(), page = view.bottom - view.top;
  int top = index * h, bottom = top + h;
  if (top < GetScrollPos())
    SetScrollPos(top);
  else if (bottom > GetScrollPos() + page)
    SetScrollPos(bottom - page);
}

int SListBox::GetItemHeight() const {
  return itemHeight_.ToPx(GetScale());
}

RECT SListBox::GetItemRect(int index) const {
  RECT view = GetViewRect();
  int h = GetItemHeight();
  int top = view.top + index * h - GetScrollPos();
  return {view.left, top, view.right, top + h};
}

// Example: view.top 10, scroll 45, 20 px rows and pt.y 30 give (30 - 10 + 45) / 20 = 3. A point
// below the last item gives -1.
int SListBox::HitItem(POINT pt) const {
  RECT view = GetViewRect();
  int h = GetItemHeight();
  if (!PtInRect(&view, pt) || h <= 0)
    return -1;
  int index = (pt.y - view.top + GetScrollPos()) / h;
  return index < GetCount() ? index : -1;
}

void SListBox::UpdateRange() {
  SetScrollRange(GetCount() * GetItemHeight());
}

void SListBox::UpdateChildrenPosition() {
  UpdateRange();
  SScrollPanel::UpdateChildrenPosition();
}

void SListBox::SetHot(int index) {
  if (index == hot_)
    return;
  hot_ = index;
  if (hotTrack_)
    Invalidate();
}

void SListBox::OnMouseMove(POINT pt) {
  if (BarMouseMove(pt))
    return;  // dragging the thumb
  SetHot(HitItem(pt));
}

void SListBox::OnMouseLeave() {
  SScrollPanel::OnMouseLeave();
  SetHot(-1);
}

// A press on the scroll bar goes to the bar. A press on an item selects it at once, before the
// button is released.
void SListBox::OnLButtonDown(POINT pt) {
  pressed_ = clicked_ = -1;
  if (BarLButtonDown(pt))
    return;
  pressed_ = HitItem(pt);
  if (pressed_ >= 0)
    SetCurSel(pressed_);
}

void SListBox::OnLButtonUp(POINT pt) {
  BarLButtonUp();
  // The click counts only if the release is on the same item that was pressed.
  clicked_ = pressed_ >= 0 && HitItem(pt) == pressed_ ? pressed_ : -1;
  pressed_ = -1;
}

void SListBox::OnCaptureLost() {
  SScrollPanel::OnCaptureLost();
  pressed_ = -1;
}

void SListBox::OnClick() {
  if (clicked_ < 0)
    return;  // the press was on the bar or outside the items
  // clicked_ is reset before the command fires, so a later OnClick without a new press does
  // nothing.
  clicked_ = -1;
  FireCommand();
}

void SListBox::OnPaint(RenderTarget& rt) {
  SScrollPanel::OnPaint(rt);
  int h = GetItemHeight();
  RECT view = GetViewRect();
  if (h > 0 && view.right > view.left && view.bottom > view.top) {
    rt.PushClip(view);
    // first is the row at the scroll position. last adds enough rows to cover the view, plus one
    // for a partly shown row, capped at the count. Example: 20 px rows, scroll 30 and a 100 px
    // view give first 1 and last 1 + 5 + 1 = 7.
    int first = GetScrollPos() / h;
    int last = std::min<int>(GetCount(), first + (view.bottom - view.top + h - 1) / h + 1);
    for (int i = first; i < last; ++i)
      DrawItem(rt, GetItemRect(i), i);
    rt.PopClip();
  }
  DrawScrollBar(rt);
}

void SListBox::DrawItem(RenderTarget& rt, const RECT& rc, int index) {
  PaintItem(rt, rc, index, colorTextHover_ != kNoColor ? colorTextHover_ : colorSelText_);
}

// Odd rows may use the second background colour. With an item skin, selection and hover become
// skin states 2 and 1 instead of background colours; the text colours apply either way. hotText is
// the text colour used for the hovered row.
void SListBox::PaintItem(RenderTarget& rt, const RECT& rc, int index, Color hotText) {
  const ListItem* item = GetItem(index);
  if (!item || rc.right <= rc.left || rc.bottom <= rc.top)
    return;
  int scale = GetScale();
  SSkinObj* skin = SkinByName(itemSkin_, scale);
  Color back = colorItemBkgnd_, text = GetTextColor();
  int state = 0;
  if (index % 2 == 1 && colorItemBkgnd2_ != kNoColor)
    back = colorItemBkgnd2_;
  if (index == sel_) {
    if (skin)
      state = 2;
    else if (colorItemSelBkgnd_ != kNoColor)
      back = colorItemSelBkgnd_;
    if (colorSelText_ != kNoColor)
      text = colorSelText_;
  } else if (hotTrack_ && index == hot_) {
    if (skin)
      state = 1;
    else if (colorItemHotBkgnd_ != kNoColor)
      back = colorItemHotBkgnd_;
    if (hotText != kNoColor)
      text = hotText;
  }
  if (back != kNoColor)
    rt.FillRect(rc, back);
  if (skin)
    skin->Draw(rt, rc, state, scale);

  int h = GetItemHeight();
  RECT textRc = rc;
  SSkinObj* icon = item->image != -1 ? SkinByName(iconSkin_, scale) : nullptr;
  if (icon) {
    SIZE size = icon->GetSkinSize(scale);
    // Without explicit offsets, the icon sits h/6 from the left edge and is centred vertically,
    // and the text starts h/6 after it. text-x overrides that text position.
    int x = rc.left + (iconX_ ? iconX_->ToPx(scale) : h / 6);
    int y = rc.top + (iconY_ ? iconY_->ToPx(scale) : (h - size.cy) / 2);
    RECT iconRc{x, y, x + size.cx, y + size.cy};
    icon->Draw(rt, iconRc, item->image, scale);
    textRc.left = iconRc.right + h / 6;
  }
  if (textX_)
    textRc.left = rc.left + textX_->ToPx(scale);
  unsigned align = kEndEllipsis;
  if (textY_)
    textRc.top = rc.top + textY_->ToPx(scale);
  else
    align |= kAlignVCenter;
  rt.DrawText(item->text, textRc, GetFont(), text, align);
}

}  // namespace tk
