#include "placement.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace imaging {

// Ratios of the eye-to-mouth height that give the chin below the mouth and,
// with no matte, the crown above the eyes; the search for the crown in the
// matte reaches up to kMaxCrownAboveEyes.
constexpr double kChinBelowMouth = 0.75;
constexpr double kCrownAboveEyes = 2.3;
constexpr double kMaxCrownAboveEyes = 3.5;
constexpr double kPeerSize = 0.6;   // a face this share of the largest's width is a person too
constexpr double kTouching = 0.02;  // a top edge with less of the person than this share is open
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
  const bool cut = head.crown < 0;
  head.top = cut ? TopEdge::kCut : TopEdge::kClear;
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
  if (!transparent || firstPersonRow < 0)
    return head;
  head.crown = firstPersonRow;
  // The person at the source's top row over the face: the head reaches it.
  head.top = firstPersonRow > 0 ? TopEdge::kClear : cut ? TopEdge::kCut : TopEdge::kTouching;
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

namespace {

bool IsPerson(const Image& rgba, int x, int y) {
  return rgba.Row(y)[x * 4 + 3] >= 128;
}

// The region's corner: x within xLo..xHi, y within yLo..yHi.
struct Bounds {
  double xLo, xHi, yLo, yHi;
};

// A width x height region within b nearest (x, y): inside the source's sides
// or past an open side; of the ways that fit, the one nearest the centre (the
// first of equals).
std::optional<Region> Fit(const Bounds& b, double width, double height, double x, double y,
                          int photoW, const OpenEdges& open) {
  std::optional<Region> best;
  if (b.yLo > b.yHi)
    return best;
  for (const bool crossLeft : {false, true}) {
    for (const bool crossRight : {false, true}) {
      if ((crossLeft && !open.left) || (crossRight && !open.right))
        continue;
      const double x0 = crossLeft ? b.xLo : std::max(b.xLo, 0.0);
      const double x1 = crossRight ? b.xHi : std::min(b.xHi, photoW - width);
      const double atX = std::clamp(x, x0, x1);
      if (x0 <= x1 && (!best || std::abs(atX - x) < std::abs(best->x - x)))
        best = Region{atX, std::clamp(y, b.yLo, b.yHi), width, height};
    }
  }
  return best;
}

}  // namespace

OpenEdges FindOpenEdges(const Image& rgba, const std::vector<Head>& heads, bool sides) {
  OpenEdges open;
  if (rgba.channels != 4 || heads.empty())
    return open;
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
    count += IsPerson(rgba, x, 0);
  open.top = count <= (x1 - x0) * kTouching;
  open.left = open.right = sides;
  open.widen = !sides;
  return open;
}

namespace {

// Top row of the person's run that reaches the bottom row in column x; the
// height when the bottom row there is not the person.
int BustTop(const Image& rgba, int x) {
  int y = rgba.height;
  while (y > 0 && rgba.Row(y - 1)[size_t(x) * 4 + 3] >= 128)
    --y;
  return y;
}

// How far the bust's top falls per column outwards from the edge column
// `edge` (step -1 or +1 leads inwards): the shoulder's slope near that side,
// kept between a nearly level and a steep shoulder.
double ShoulderFall(const Image& rgba, int edge, int step) {
  const int reach = std::max(3, std::min(60, rgba.width / 8));
  const int inner = edge + step * (reach - 1);
  const int top = BustTop(rgba, edge), innerTop = BustTop(rgba, inner);
  const double fall =
      innerTop < rgba.height && top < rgba.height ? double(top - innerTop) / (reach - 1) : 0;
  return std::clamp(fall, 0.25, 2.0);
}

}  // namespace

Image ExtendSides(const Image& rgba, int left, int right) {
  Image out(rgba.width + left + right, rgba.height, 4);
  const int w = rgba.width;
  // Beyond each side the bust's top goes on falling as the shoulder there does.
  const int leftTop = BustTop(rgba, 0), rightTop = BustTop(rgba, w - 1);
  const double leftFall = ShoulderFall(rgba, 0, 1), rightFall = ShoulderFall(rgba, w - 1, -1);
  // The source column mirrored into column x of the result (out of reach: the
  // edge column).
  auto mirrored = [&](int x) {
    const int k = x < left ? left - 1 - x : w - 1 - (x - left - w);
    return x < left ? std::min(k, w - 1) : std::max(k, 0);
  };
  for (int y = 0; y < rgba.height; ++y) {
    const uint8_t* in = rgba.Row(y);
    uint8_t* row = out.Row(y);
    std::copy(in, in + size_t(w) * 4, row + size_t(left) * 4);
    for (int x = 0; x < out.width; ++x) {
      bool beyond = false;
      if (x < left)
        beyond = y + 1 > leftTop + leftFall * (left - x);
      else if (x >= left + w)
        beyond = y + 1 > rightTop + rightFall * (x - left - w + 1);
      if (beyond)
        std::copy(in + size_t(mirrored(x)) * 4, in + size_t(mirrored(x)) * 4 + 4,
                  row + size_t(x) * 4);
    }
  }
  return out;
}

Region PlaceCrop(const std::vector<Head>& heads, int photoW, int photoH, int outW, int outH,
                 OpenEdges open) {
  if (heads.empty())
    throw Error("no face found");
  const std::string refused = "the photo cannot be framed at this size: ";
  const double aspect = double(outW) / outH;
  if (aspect > kPeopleAspect && heads.size() < 2)
    throw Error(refused + "it needs two people");
  for (const Head& h : heads) {
    if (h.top == TopEdge::kCut)
      throw Error(refused + "the crown of the head is cut off");
    if (h.top == TopEdge::kTouching)
      throw Error(refused + "the head touches the top edge");
    if (h.chin >= photoH)
      throw Error(refused + "the chin is cut off");
  }
  const Framing& f = heads.size() > 1 ? kPeople : kOnePerson;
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
  if (heads.size() > 1)
    aim = std::max(aim, (right - left) * kSpanShare / aspect);
  // From the aimed-at height down (larger heads) to the first that fits: the
  // top margin and the eye line of every head in range, the faces inside with
  // room beside them, their centre near the middle.
  auto search = [&](const OpenEdges& edges, double centre) -> std::optional<Region> {
    for (double height = std::min(aim, high); height >= low * (1 - 1e-9); height *= kStep) {
      const double width = height * aspect;
      double yLo = edges.top ? -1e300 : 0.0, yHi = photoH - height;
      double xLo = centre - width * (0.5 + kMaxOffCentre),
             xHi = centre - width * (0.5 - kMaxOffCentre);
      for (const Head& h : heads) {
        yLo = std::max({yLo, h.crown - f.maxMargin * height, h.eyes - f.maxEyes * height});
        yHi = std::min({yHi, h.crown - f.minMargin * height, h.eyes - f.minEyes * height});
        const double pad = kSidePad * (h.right - h.left);
        xLo = std::max(xLo, h.right + pad - width);
        xHi = std::min(xHi, h.left - pad);
      }
      if (const auto r = Fit(Bounds{xLo, xHi, yLo, yHi}, width, height, centre - width / 2,
                             topCrown - f.margin * height, photoW, edges))
        return r;
    }
    return std::nullopt;
  };
  if (const auto r = search(open, (leftCentre + rightCentre) / 2))
    return *r;
  if (open.widen) {
    OpenEdges sides = open;
    sides.left = sides.right = true;
    if (const auto r = search(sides, (left + right) / 2))
      return *r;
  }
  // No room above a crown that the top edge closes off, or else below the head.
  if (!open.top && topCrown < f.minMargin * low)
    throw Error(refused + "the head touches the top edge");
  throw Error(refused + "the shoulders are not in view");
}

}  // namespace imaging
