#include "placement.h"

#include <algorithm>
#include <cmath>

namespace imaging {

// The face box of the cascade runs from the brows to just below the mouth;
// these ratios of its height give the chin and, with no matte, the crown.
constexpr double kChinBelowBox = 0.12;
constexpr double kCrownAboveBox = 0.55;
constexpr double kMaxCrownAboveBox = 1.0;

Head LocateHead(const Image& rgba, const Rect& face) {
  Head head;
  head.centreX = face.x + face.width / 2.0;
  head.chin = face.y + face.height * (1 + kChinBelowBox);
  head.crown = face.y - face.height * kCrownAboveBox;
  if (rgba.channels != 4)
    return head;
  // The crown is the first row from the top (within reach of the face) where
  // the matte over the middle of the face holds the person; gaps inside the
  // hair do not stop it. A matte with no transparency there tells nothing.
  const int x0 = std::clamp(face.x + face.width / 4, 0, rgba.width - 1);
  const int x1 = std::clamp(face.x + face.width * 3 / 4, x0 + 1, rgba.width);
  const int top = std::clamp(int(face.y - face.height * kMaxCrownAboveBox), 0, rgba.height - 1);
  const int bottom = std::clamp(face.y, top, rgba.height - 1);
  int firstPersonRow = -1;
  bool transparent = false;
  for (int y = top; y <= bottom; ++y) {
    int person = 0;
    for (int x = x0; x < x1; ++x)
      person += rgba.Row(y)[x * 4 + 3] >= 128;
    transparent = transparent || person < x1 - x0;
    if (firstPersonRow < 0 && person * 10 >= (x1 - x0))
      firstPersonRow = y;
  }
  if (transparent && firstPersonRow >= 0)
    head.crown = firstPersonRow;
  return head;
}

Region PlaceCrop(const Head& head, int photoW, int photoH, int outW, int outH, bool cover) {
  const double headHeight = std::max(1.0, head.chin - head.crown);
  Region r;
  r.height = headHeight / kHeadShare;
  r.width = r.height * outW / outH;
  r.x = head.centreX - r.width / 2;
  r.y = head.crown - r.height * kCrownMargin;
  if (!cover)
    return r;
  // Shrink to fit (keeping the aspect) around the head, then slide inside.
  const double shrink = std::min({1.0, photoW / r.width, photoH / r.height});
  if (shrink < 1) {
    const double anchorY = head.crown;
    const double topShare = (anchorY - r.y) / r.height;
    r.width *= shrink;
    r.height *= shrink;
    r.x = head.centreX - r.width / 2;
    r.y = anchorY - topShare * r.height;
  }
  r.x = std::clamp(r.x, 0.0, std::max(0.0, photoW - r.width));
  r.y = std::clamp(r.y, 0.0, std::max(0.0, photoH - r.height));
  return r;
}

}  // namespace imaging
