#pragma once
// VScrollBar: the vertical scroll bar of a scrolling control, drawn inside
// it rather than as a window of its own. It keeps the range (content and
// page lengths) and the position, lays out the thumb, pages on clicks on the
// track and follows a dragged thumb. Drawn with a scrollbar skin's parts
// (track above and below the thumb, thumb) or any skin's cells for the thumb.

#include <windows.h>

#include "toolkit/render.h"

namespace tk {

class SSkinObj;

class VScrollBar {
 public:
  enum Hit { kNone, kTrackAbove, kThumb, kTrackBelow };

  // The thumb inside `track` for content `total` long seen through `page`,
  // scrolled to `pos`: as long as the page's share of the content, at least
  // twice the bar's width (never longer than the track). Empty when
  // everything fits.
  static RECT ThumbRect(const RECT& track, int total, int page, int pos);

  void SetRect(const RECT& rc) { rect_ = rc; }
  const RECT& Rect() const { return rect_; }
  // Content and page lengths; the position is clamped to the new range.
  void SetRange(int total, int page);
  int Max() const { return total_ > page_ ? total_ - page_ : 0; }
  int Pos() const { return pos_; }
  // Clamped to 0..Max(); true when the position moved.
  bool SetPos(int pos);
  RECT ThumbRect() const { return ThumbRect(rect_, total_, page_, pos_); }
  Hit HitTest(POINT pt) const;

  // Mouse, in host coordinates. A press on the thumb starts a drag, one on
  // the track pages towards the point; true when the press was on the bar.
  bool OnLButtonDown(POINT pt);
  // Drags the thumb or tracks the hover; true when the position moved.
  bool OnMouseMove(POINT pt);
  // Ends a drag; true when there was one.
  bool OnLButtonUp();
  void OnMouseLeave() { hover_ = kNone; }
  Hit HoverPart() const { return hover_; }
  bool Dragging() const { return dragging_; }

  // Track and thumb; the owner's `scale` sizes dp borders of a plain skin.
  void Draw(RenderTarget& rt, SSkinObj* skin, int scale, bool disabled) const;

 private:
  RECT rect_{0, 0, 0, 0};
  int total_ = 0, page_ = 0, pos_ = 0;
  Hit hover_ = kNone;
  bool dragging_ = false;
  int dragY_ = 0, dragPos_ = 0;  // where the drag started
};

}  // namespace tk
