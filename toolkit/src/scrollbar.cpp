/*
 * Models a vertical scroll bar over content of total_ pixels shown page_ at a time, with the
 * position clamped to 0..Max(). ThumbRect maps the position to a thumb in the track. HitTest and
 * the mouse handlers turn clicks into page steps or a thumb drag. Draw paints the track and thumb
 * through a skin.
 */
#include "toolkit/scrollbar.h"

#include <algorithm>

#include "toolkit/skin.h"

namespace tk {

// The thumb is page/total of the track, but never shorter than twice the track's width, capped at
// the track length. For example, length 200, page 100 and total 400 give a thumb of 50; position
// 150 of max 300 then puts its top at track.top + 75.
RECT VScrollBar::ThumbRect(const RECT& track, int total, int page, int pos) {
  int length = track.bottom - track.top;
  // When everything fits, the thumb is an empty rectangle at the track's corner.
  if (total <= page || page <= 0 || length <= 0)
    return {track.left, track.top, track.left, track.top};
  int minimum = std::min<int>(2 * (track.right - track.left), length);
  int thumb = std::max<int>(MulDiv(length, page, total), minimum);
  int max = total - page;
  int top = track.top + MulDiv(length - thumb, std::clamp(pos, 0, max), max);
  return {track.left, top, track.right, top + thumb};
}

void VScrollBar::SetRange(int total, int page) {
  total_ = std::max(total, 0);
  page_ = std::max(page, 0);
  pos_ = std::clamp(pos_, 0, Max());
}

bool VScrollBar::SetPos(int pos) {
  int clamped = std::clamp(pos, 0, Max());
  if (clamped == pos_)
    return false;
  pos_ = clamped;
  return true;
}

VScrollBar::Hit VScrollBar::HitTest(POINT pt) const {
  if (!PtInRect(&rect_, pt) || Max() == 0)
    return kNone;
  RECT thumb = ThumbRect();
  if (pt.y < thumb.top)
    return kTrackAbove;
  return pt.y < thumb.bottom ? kThumb : kTrackBelow;
}

bool VScrollBar::OnLButtonDown(POINT pt) {
  switch (HitTest(pt)) {
    case kNone:
      // A click on the bar with nothing to scroll is still reported as handled.
      return PtInRect(&rect_, pt) != FALSE;
    case kTrackAbove:
      SetPos(pos_ - page_);
      return true;
    case kTrackBelow:
      SetPos(pos_ + page_);
      return true;
    case kThumb:
      dragging_ = true;
      dragY_ = pt.y;
      dragPos_ = pos_;
      return true;
  }
  return false;
}

bool VScrollBar::OnMouseMove(POINT pt) {
  if (!dragging_) {
    hover_ = HitTest(pt);
    return false;
  }
  RECT thumb = ThumbRect();
  // Pointer movement maps to position by Max over the free track, so dragging the full free length
  // scrolls by Max.
  int room = (rect_.bottom - rect_.top) - (thumb.bottom - thumb.top);
  if (room <= 0)
    return false;
  return SetPos(dragPos_ + MulDiv(pt.y - dragY_, Max(), room));
}

bool VScrollBar::OnLButtonUp() {
  bool was = dragging_;
  dragging_ = false;
  return was;
}

void VScrollBar::Draw(RenderTarget& rt, SSkinObj* skin, int scale, bool disabled) const {
  RECT thumb = ThumbRect();
  if (!skin || thumb.bottom <= thumb.top)
    return;
  // State 0 is normal, 1 hover, 2 dragging and 3 disabled.
  int state = disabled ? 3 : dragging_ ? 2 : hover_ == kThumb ? 1 : 0;
  auto* bar = dynamic_cast<SSkinScrollbar*>(skin);
  if (!bar) {
    skin->Draw(rt, thumb, state, scale);
    return;
  }
  int track = disabled ? 3 : 0;
  RECT above{rect_.left, rect_.top, rect_.right, thumb.top};
  RECT below{rect_.left, thumb.bottom, rect_.right, rect_.bottom};
  if (above.bottom > above.top)
    bar->DrawPart(rt, above, SSkinScrollbar::kPageUp, track, true, 255);
  if (below.bottom > below.top)
    bar->DrawPart(rt, below, SSkinScrollbar::kPageDown, track, true, 255);
  bar->DrawPart(rt, thumb, SSkinScrollbar::kThumb, ClampState(state, bar->States()), true, 255);
}

}  // namespace tk
