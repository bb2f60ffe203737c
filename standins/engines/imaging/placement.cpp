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
constexpr double kPeerSize = 0.6;  // a face this share of the largest's width is a person too

Head LocateHead(const Image& rgba, const Face& face) {
  const double eyeX = (face.rightEye.x + face.leftEye.x) / 2;
  const double eyeY = (face.rightEye.y + face.leftEye.y) / 2;
  const double eyeToMouth = std::max(1.0, face.mouth.y - eyeY);
  Head head;
  head.centreX = (eyeX + face.mouth.x) / 2;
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

Head LocateHeads(const Image& rgba, const std::vector<Face>& people) {
  Head all;
  double left = 0, right = 0, leftCentre = 0, rightCentre = 0;
  for (size_t i = 0; i < people.size(); ++i) {
    const Head h = LocateHead(rgba, people[i]);
    const double l = people[i].x, r = people[i].x + people[i].width;
    if (i == 0) {
      all = h;
      left = l, right = r, leftCentre = rightCentre = h.centreX;
      continue;
    }
    all.crown = std::min(all.crown, h.crown);
    all.chin = std::max(all.chin, h.chin);
    left = std::min(left, l), right = std::max(right, r);
    leftCentre = std::min(leftCentre, h.centreX), rightCentre = std::max(rightCentre, h.centreX);
  }
  if (people.size() > 1) {
    all.centreX = (leftCentre + rightCentre) / 2;
    all.span = right - left;
  }
  return all;
}

Region PlaceCrop(const Head& head, int photoW, int photoH, int outW, int outH, bool cover) {
  const double headHeight = std::max(1.0, head.chin - head.crown);
  Region r;
  r.height = headHeight / kHeadShare;
  r.width = r.height * outW / outH;
  if (head.span * kSpanShare > r.width) {
    r.width = head.span * kSpanShare;
    r.height = r.width * outH / outW;
  }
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
