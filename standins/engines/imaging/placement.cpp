#include "placement.h"

#include <algorithm>
#include <cmath>

namespace imaging {

// Ratios of the eye-to-mouth height that give the chin below the mouth and,
// with no matte, the crown above the eyes; the search for the crown in the
// matte reaches up to kMaxCrownAboveEyes.
constexpr double kChinBelowMouth = 0.75;
constexpr double kCrownAboveEyes = 2.3;
constexpr double kMaxCrownAboveEyes = 3.5;
constexpr double kPeerSize = 0.6;   // a face this share of the largest's width is a person too
constexpr double kTouching = 0.02;  // an edge with less of the person than this share is open
constexpr double kStep = 0.995;     // of the photo height, from one framing tried to the next

Head LocateHead(const Image& rgba, const Face& face) {
  const double eyeX = (face.rightEye.x + face.leftEye.x) / 2;
  const double eyeY = (face.rightEye.y + face.leftEye.y) / 2;
  const double eyeToMouth = std::max(1.0, face.mouth.y - eyeY);
  Head head;
  head.centreX = (eyeX + face.mouth.x) / 2;
  head.eyes = eyeY;
  head.left = face.x;
  head.right = face.x + face.width;
  head.chin = face.mouth.y + eyeToMouth * kChinBelowMouth;
  head.crown = eyeY - eyeToMouth * kCrownAboveEyes;
  if (rgba.channels != 4)
    return head;
  // The crown is the first row from the top (within reach of the face) where
  // the matte over the middle of the face holds the person; gaps inside the
  // hair do not stop it. A matte with no transparency there tells nothing.
  const double halfWidth = std::max(2.0, std::abs(face.leftEye.x - face.rightEye.x) / 2);
  const int x0 = std::clamp(int(head.centreX - halfWidth), 0, rgba.width - 1);
  const int x1 = std::clamp(int(head.centreX + halfWidth), x0 + 1, rgba.width);
  const int top = std::clamp(int(eyeY - eyeToMouth * kMaxCrownAboveEyes), 0, rgba.height - 1);
  const int bottom = std::clamp(int(eyeY), top, rgba.height - 1);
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

std::vector<Face> People(const std::vector<Face>& faces) {
  double largest = 0;
  for (const Face& f : faces)
    largest = std::max(largest, f.width);
  std::vector<Face> people;
  for (const Face& f : faces)
    if (f.width >= largest * kPeerSize)
      people.push_back(f);
  return people;
}

std::vector<Head> LocateHeads(const Image& rgba, const std::vector<Face>& people) {
  std::vector<Head> heads;
  for (const Face& f : people)
    heads.push_back(LocateHead(rgba, f));
  return heads;
}

OpenEdges FindOpenEdges(const Image& rgba, const std::vector<Head>& heads, bool sides) {
  OpenEdges open;
  if (rgba.channels != 4 || heads.empty())
    return open;
  auto person = [&rgba](int x, int y) { return rgba.Row(y)[x * 4 + 3] >= 128; };
  // The top over the heads and a face's width beside them.
  double left = heads[0].left, right = heads[0].right;
  for (const Head& h : heads) {
    const double width = h.right - h.left;
    left = std::min(left, h.left - width), right = std::max(right, h.right + width);
  }
  const int x0 = std::clamp(int(left), 0, rgba.width - 1);
  const int x1 = std::clamp(int(right), x0 + 1, rgba.width);
  int count = 0;
  for (int x = x0; x < x1; ++x)
    count += person(x, 0);
  open.top = count <= (x1 - x0) * kTouching;
  if (sides) {
    int l = 0, r = 0;
    for (int y = 0; y < rgba.height; ++y)
      l += person(0, y), r += person(rgba.width - 1, y);
    open.left = l <= rgba.height * kTouching;
    open.right = r <= rgba.height * kTouching;
  }
  return open;
}

Region PlaceCrop(const std::vector<Head>& heads, int photoW, int photoH, int outW, int outH,
                 OpenEdges open) {
  if (heads.empty())
    throw Error("no face found");
  const Framing& f = heads.size() > 1 ? kPeople : kOnePerson;
  const double aspect = double(outW) / outH;
  double topCrown = heads[0].crown, leftCentre = heads[0].centreX, rightCentre = leftCentre;
  double left = heads[0].left, right = heads[0].right;
  // Photo heights: aimed at, and the range that keeps every head in its range.
  double aim = 0, low = 0, high = 1e300;
  for (const Head& h : heads) {
    topCrown = std::min(topCrown, h.crown);
    leftCentre = std::min(leftCentre, h.centreX), rightCentre = std::max(rightCentre, h.centreX);
    left = std::min(left, h.left), right = std::max(right, h.right);
    const double size = std::max(1.0, h.chin - h.crown);
    aim = std::max(aim, size / f.head);
    low = std::max(low, size / f.maxHead);
    high = std::min(high, size / f.minHead);
  }
  const double centre = (leftCentre + rightCentre) / 2;
  if (heads.size() > 1)
    aim = std::max(aim, (right - left) * kSpanShare / aspect);
  // From the aimed-at height down (larger heads) to the first that fits the
  // source: the top margin and the eye line of every head in range, the
  // faces inside with room beside them, their centre near the middle.
  for (double height = std::min(aim, high); height >= low * (1 - 1e-9); height *= kStep) {
    const double width = height * aspect;
    double yLo = open.top ? -1e300 : 0.0, yHi = photoH - height;
    double xLo = centre - width * (0.5 + kMaxOffCentre),
           xHi = centre - width * (0.5 - kMaxOffCentre);
    if (!open.left)
      xLo = std::max(xLo, 0.0);
    if (!open.right)
      xHi = std::min(xHi, photoW - width);
    for (const Head& h : heads) {
      yLo = std::max({yLo, h.crown - f.maxMargin * height, h.eyes - f.maxEyes * height});
      yHi = std::min({yHi, h.crown - f.minMargin * height, h.eyes - f.minEyes * height});
      const double pad = kSidePad * (h.right - h.left);
      xLo = std::max(xLo, h.right + pad - width);
      xHi = std::min(xHi, h.left - pad);
    }
    if (yLo > yHi || xLo > xHi)
      continue;
    Region r;
    r.width = width;
    r.height = height;
    r.x = std::clamp(centre - width / 2, xLo, xHi);
    r.y = std::clamp(topCrown - f.margin * height, yLo, yHi);
    return r;
  }
  throw Error(
      "the photo cannot be framed at this size: it needs the head and the shoulders in view, "
      "with room around the head");
}

}  // namespace imaging
