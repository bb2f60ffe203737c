#pragma once
// Document-photo framing: the head (crown to chin) takes a fixed share of the
// photo height, a fixed margin lies above the crown, and the face is centred.
#include "image.h"

namespace imaging {

constexpr double kHeadShare = 0.62;    // crown to chin / photo height
constexpr double kCrownMargin = 0.09;  // above the crown / photo height

struct Head {
  double crown = 0;    // y of the top of the head (hair included)
  double chin = 0;     // y of the chin
  double centreX = 0;  // x of the face centre
};

struct Region {
  double x = 0, y = 0, width = 0, height = 0;
};

// Head of the face in rgba: the crown from the matte above the face when the
// image has one, otherwise estimated from the face's proportions.
Head LocateHead(const Image& rgba, const Rect& face);

// Source region that frames the head in an outW x outH photo. With cover the
// region stays inside the photo (smaller when it must be), else it may reach
// outside, where the result is transparent.
Region PlaceCrop(const Head& head, int photoW, int photoH, int outW, int outH, bool cover);

}  // namespace imaging
