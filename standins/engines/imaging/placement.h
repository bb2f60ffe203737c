#pragma once
// Document-photo framing: the head (crown to chin) takes a fixed share of the
// photo height, a fixed margin lies above the crown, and the face is centred.
// Several people side by side are framed together, centred on their faces.
#include <vector>

#include "face.h"
#include "image.h"

namespace imaging {

constexpr double kHeadShare = 0.62;    // crown to chin / photo height
constexpr double kCrownMargin = 0.09;  // above the crown / photo height
constexpr double kSpanShare = 1.5;     // photo width / width of several faces

struct Head {
  double crown = 0;    // y of the top of the head (hair included)
  double chin = 0;     // y of the chin
  double centreX = 0;  // x of the face centre
  double span = 0;     // width the faces take side by side (0 for one face)
};

struct Region {
  double x = 0, y = 0, width = 0, height = 0;
};

// Head of the face in rgba: the chin from the eye line and the mouth, the
// crown from the matte above the eyes when the image has one, otherwise
// estimated from the face's proportions.
Head LocateHead(const Image& rgba, const Face& face);

// The people to frame: the largest face and every face near its size.
std::vector<Face> People(const std::vector<Face>& faces);
// One head spanning the heads of the people.
Head LocateHeads(const Image& rgba, const std::vector<Face>& people);

// Source region that frames the head in an outW x outH photo. With cover the
// region stays inside the photo (smaller when it must be), else it may reach
// outside, where the result is transparent.
Region PlaceCrop(const Head& head, int photoW, int photoH, int outW, int outH, bool cover);

}  // namespace imaging
