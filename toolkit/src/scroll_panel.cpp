/*
 * Gives a window a vertical scroll bar. Attributes pick its skin, width, wheel speed and
 * visibility, and SetScrollRange sizes the bar from the content height. Mouse events go to the
 * VScrollBar member, and OnScrolled is called whenever its position changes so that a subclass can
 * move its content. The bar shows only when it is enabled and the content is taller than the
 * client; GetViewRect then leaves it out.
 */
#include "toolkit/scroll_panel.h"

#include "toolkit/app.h"
#include "toolkit/skin.h"

namespace tk {

AttrStatus SScrollPanel::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"sbSkin") {
    // A skin reference must start with '#'.
    if (value.empty() || value[0] != L'#')
      return AttrStatus::BadValue;
    sbSkin_ = value;
  } else if (name == L"sbWid" || name == L"scrollSpeed") {
    auto len = ParseLength(value);
    if (!len || len->kind != Length::Fixed)
      return AttrStatus::BadValue;
    if (name == L"sbWid")
      sbWid_ = *len;
    else
      speed_ = *len;
  } else if (name == L"sbShow") {
    return SetBool(sbShow_, value);
  } else {
    return SWindow::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

int SScrollPanel::BarWidth() const {
  if (!sbShow_)
    return 0;
  // An explicit width wins; otherwise the scroll bar skin's ideal size is used. No application, no
  // skin name or a skin of another kind gives 0.
  if (sbWid_)
    return sbWid_->ToPx(GetScale());
  SApplication* app = SApplication::Get();
  SSkinObj* skin = app && !sbSkin_.empty() ? app->Skins().Get(sbSkin_, GetScale()) : nullptr;
  auto* bar = dynamic_cast<SSkinScrollbar*>(skin);
  return bar ? bar->GetIdealSize() : 0;
}

void SScrollPanel::SetScrollRange(int total) {
  RECT client = GetClientRect();
  int page = std::max<int>(client.bottom - client.top, 0);
  // Records visibility, thumb and position before the change so that a repaint is requested only
  // when one of them changes.
  const bool wasShown = barShown_;
  const RECT thumb = bar_.ThumbRect();
  const int oldPos = bar_.Pos();
  barShown_ = sbShow_ && total > page;
  int barWidth = barShown_ ? BarWidth() : 0;
  bar_.SetRect({client.right - barWidth, client.top, client.right, client.bottom});
  bar_.SetRange(total, page);
  // The bar, and what this window draws at the scroll position, change
  // without this window moving.
  const RECT now = bar_.ThumbRect();
  if (barShown_ != wasShown || bar_.Pos() != oldPos || !EqualRect(&thumb, &now))
    Invalidate();
}

RECT SScrollPanel::GetViewRect() const {
  RECT view = GetClientRect();
  if (barShown_)
    view.right = std::max<int>(view.left, bar_.Rect().left);
  return view;
}

bool SScrollPanel::SetScrollPos(int to, bool redraw) {
  if (!bar_.SetPos(to))
    return false;
  OnScrolled();
  if (redraw)
    Invalidate();
  return true;
}

bool SScrollPanel::OnMouseWheel(int delta) {
  if (bar_.Max() == 0)
    return false;  // nothing to scroll: an ancestor may
  // A positive delta scrolls up. One notch of WHEEL_DELTA (120) with a speed of 40 pixels moves
  // the position 40 up.
  SetScrollPos(bar_.Pos() - MulDiv(delta, speed_.ToPx(GetScale()), WHEEL_DELTA));
  return true;
}

bool SScrollPanel::BarLButtonDown(POINT pt) {
  if (!barShown_)
    return false;
  int before = bar_.Pos();
  if (!bar_.OnLButtonDown(pt))
    return false;
  if (bar_.Pos() != before)
    OnScrolled();
  Invalidate();
  return true;
}

bool SScrollPanel::BarMouseMove(POINT pt) {
  bool dragging = bar_.Dragging();
  VScrollBar::Hit hover = bar_.HoverPart();
  bool moved = bar_.OnMouseMove(pt);
  if (moved)
    OnScrolled();
  if (moved || bar_.HoverPart() != hover)
    Invalidate();
  // Reports whether a drag was already in progress when the move arrived, not whether the position
  // changed.
  return dragging;
}

bool SScrollPanel::BarLButtonUp() {
  if (!bar_.OnLButtonUp())
    return false;
  Invalidate();
  return true;
}

void SScrollPanel::OnLButtonDown(POINT pt) {
  BarLButtonDown(pt);
}

void SScrollPanel::OnLButtonUp(POINT) {
  BarLButtonUp();
}

void SScrollPanel::OnMouseMove(POINT pt) {
  BarMouseMove(pt);
}

void SScrollPanel::OnMouseLeave() {
  if (bar_.HoverPart() == VScrollBar::kNone)
    return;
  bar_.OnMouseLeave();
  Invalidate();
}

void SScrollPanel::DrawScrollBar(RenderTarget& rt) {
  SApplication* app = SApplication::Get();
  if (!barShown_ || !app || sbSkin_.empty())
    return;
  bar_.Draw(rt, app->Skins().Get(sbSkin_, GetScale()), GetScale(), IsDisabled(true));
}

}  // namespace tk
