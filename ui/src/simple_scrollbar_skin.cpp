#include "ui/simple_scrollbar_skin.h"

RECT SSkinSimpleScrollbar::GetPartRect(int part, int state, bool) const {
  if (part == kLineUp || part == kLineDown || part == kCorner || part == kGripper)
    return {0, 0, 0, 0};
  if (state == 4 && !hasInactive_)
    state = 0;
  int width = image_ ? image_->Width() : 0, height = image_ ? image_->Height() : 0;
  int cw = states_ > 0
               ? static_cast<int>(static_cast<unsigned>(width) / static_cast<unsigned>(states_))
               : 0;
  RECT rc{state * cw, 0, state * cw + cw, height};
  if (part == kPageUp || part == kPageDown)
    OffsetRect(&rc, 0, height);  // below the image
  return rc;
}
