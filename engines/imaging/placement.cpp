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
  head.top = head.crown < 0 ? TopEdge::kCut : TopEdge::kClear;
  if (rgba.channels != 4)
    return head;
  // Hair cut by the top edge: the person on the top row over the face box.
  const int boxLeft = std::clamp(int(head.left), 0, rgba.width - 1);
  const int boxRight = std::clamp(int(std::ceil(head.right)), boxLeft + 1, rgba.width);
  int onTop = 0;
  for (int x = boxLeft; x < boxRight; ++x)
    onTop += rgba.Row(0)[x * 4 + 3] >= 128;
  const bool touching = onTop * 10 >= boxRight - boxLeft;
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
  head.top = touching || firstPersonRow == 0 ? TopEdge::kCut : TopEdge::kClear;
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

// What a region must show: every side it crosses open and free of the person
// within its rows (unless sides are free: a refusal's test), and the bust
// across its bottom row (unless bust is false).
struct Rules {
  const OpenEdges& open;
  const PersonMask& mask;
  int photoW;
  bool sidesFree = false;
  bool bust = true;
};

bool Shows(const Rules& rules, const Region& r) {
  const bool pastLeft = r.x < 0;
  const bool pastRight = r.x + r.width > rules.photoW;
  if (!rules.sidesFree && !rules.mask.Empty() &&
      ((pastLeft && rules.mask.TouchesSide(true, r.y, r.y + r.height)) ||
       (pastRight && rules.mask.TouchesSide(false, r.y, r.y + r.height))))
    return false;
  return !rules.bust || rules.mask.Empty() ||
         rules.mask.Share(int(std::ceil(r.y + r.height)) - 1, r.x, r.x + r.width) >= kBustShare;
}

// A width x height region within b nearest (x, y) that shows what the rules
// ask: inside the source's sides or past an open side, at the y aimed at or
// else as low as b allows (more of the bust); of the ways that fit, the one
// nearest the centre (the first of equals).
std::optional<Region> Fit(const Bounds& b, double width, double height, double x, double y,
                          const Rules& rules) {
  std::optional<Region> best;
  if (b.yLo > b.yHi)
    return best;
  const bool sidesOpen[2] = {rules.sidesFree || rules.open.left,
                             rules.sidesFree || rules.open.right};
  for (const bool crossLeft : {false, true}) {
    for (const bool crossRight : {false, true}) {
      if ((crossLeft && !sidesOpen[0]) || (crossRight && !sidesOpen[1]))
        continue;
      const double x0 = crossLeft ? b.xLo : std::max(b.xLo, 0.0);
      const double x1 = crossRight ? b.xHi : std::min(b.xHi, rules.photoW - width);
      const double atX = std::clamp(x, x0, x1);
      if (x0 > x1 || (best && std::abs(atX - x) >= std::abs(best->x - x)))
        continue;
      for (const double atY : {std::clamp(y, b.yLo, b.yHi), b.yHi}) {
        const Region r{atX, atY, width, height};
        if (Shows(rules, r)) {
          best = r;
          break;
        }
      }
    }
  }
  return best;
}

}  // namespace

PersonMask::PersonMask(const Image& rgba) {
  if (rgba.channels != 4 || rgba.Empty())
    return;
  width_ = rgba.width, height_ = rgba.height;
  person_.resize(size_t(width_) * height_);
  leftRows_.assign(size_t(height_) + 1, 0);
  rightRows_.assign(size_t(height_) + 1, 0);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = rgba.Row(y);
    uint8_t* out = &person_[size_t(y) * width_];
    for (int x = 0; x < width_; ++x)
      out[x] = row[x * 4 + 3] >= 128;
    leftRows_[size_t(y) + 1] = leftRows_[size_t(y)] + out[0];
    rightRows_[size_t(y) + 1] = rightRows_[size_t(y)] + out[width_ - 1];
  }
}

bool PersonMask::TouchesSide(bool left, double y0, double y1) const {
  if (Empty())
    return false;
  const int first = std::clamp(int(std::floor(y0)), 0, height_);
  const int last = std::clamp(int(std::ceil(y1)), first, height_);
  const std::vector<int>& rows = left ? leftRows_ : rightRows_;
  return rows[size_t(last)] > rows[size_t(first)];
}

double PersonMask::Share(int y, double x0, double x1) const {
  if (Empty() || x1 <= x0 || y < 0 || y >= height_)
    return 0;
  const int first = std::clamp(int(std::floor(x0)), 0, width_);
  const int last = std::clamp(int(std::ceil(x1)), first, width_);
  const uint8_t* row = &person_[size_t(y) * width_];
  return std::count(row + first, row + last, uint8_t(1)) / (x1 - x0);
}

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

Region PlaceCrop(const std::vector<Head>& heads, int photoW, int photoH, int outW, int outH,
                 OpenEdges open, const PersonMask& mask) {
  if (heads.empty())
    throw Error("no face found");
  const std::string refused = "the photo cannot be framed at this size: ";
  const double aspect = double(outW) / outH;
  if (aspect > kPeopleAspect && heads.size() < 2)
    throw Error(refused + "it needs two people");
  for (const Head& h : heads) {
    if (h.top == TopEdge::kCut)
      throw Error(refused + "the crown of the head is cut off");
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
  const double faces = (leftCentre + rightCentre) / 2, boxes = (left + right) / 2;
  // From the aimed-at height down (larger heads) to the first that fits: the
  // top margin and the eye line of every head in range, the faces inside with
  // room beside them, the centres of their boxes and of their features near
  // the middle (aimed between the two: a turned face's features lie off its
  // middle), or past the sides of a cover size the boxes' alone (aimed at).
  auto search = [&](const Rules& rules, bool byBoxes) -> std::optional<Region> {
    const double centre = byBoxes ? boxes : (faces + boxes) / 2;
    for (double height = std::min(aim, high); height >= low * (1 - 1e-9); height *= kStep) {
      const double width = height * aspect;
      double yLo = rules.open.top ? -1e300 : 0.0, yHi = photoH - height;
      double xLo = boxes - width * (0.5 + kMaxOffCentre),
             xHi = boxes - width * (0.5 - kMaxOffCentre);
      if (!byBoxes) {
        xLo = std::max(xLo, faces - width * (0.5 + kMaxOffCentre));
        xHi = std::min(xHi, faces - width * (0.5 - kMaxOffCentre));
      }
      for (const Head& h : heads) {
        yLo = std::max({yLo, h.crown - f.maxMargin * height, h.eyes - f.maxEyes * height});
        yHi = std::min({yHi, h.crown - f.minMargin * height, h.eyes - f.minEyes * height});
        const double pad = kSidePad * (h.right - h.left);
        xLo = std::max(xLo, h.right + pad - width);
        xHi = std::min(xHi, h.left - pad);
      }
      if (const auto r = Fit(Bounds{xLo, xHi, yLo, yHi}, width, height, centre - width / 2,
                             topCrown - f.margin * height, rules))
        return r;
    }
    return std::nullopt;
  };
  // Inside the open edges, centred by the faces' features; with cover where
  // nothing inside the sides fits, past them, centred by the boxes.
  OpenEdges sides = open;
  sides.left = sides.right = true;
  auto frame = [&](bool bust) -> std::optional<Region> {
    if (const auto r = search(Rules{open, mask, photoW, false, bust}, false))
      return r;
    if (open.widen)
      return search(Rules{sides, mask, photoW, false, bust}, true);
    return std::nullopt;
  };
  if (const auto r = frame(true))
    return *r;
  // The reason that holds: a region without the bust across its bottom row
  // would frame the heads, or one past the sides where the person is cut by
  // them.
  if (frame(false))
    throw Error(refused + "the shoulders do not reach the bottom edge");
  if (search(Rules{sides, mask, photoW, true, false}, !open.left && !open.right))
    throw Error(refused + "the photo is too narrow for this size");
  // No room above a crown that the top edge closes off, or else below the head.
  if (!open.top && topCrown < f.minMargin * low)
    throw Error(refused + "the head touches the top edge");
  throw Error(refused + "the shoulders are not in view");
}

}  // namespace imaging
