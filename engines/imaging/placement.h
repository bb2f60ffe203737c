#pragma once
// Document-photo framing: the head (crown to chin) takes a share of the photo
// height, a margin lies above the crown, the eye line sits in its band and
// the faces are centred; people side by side are framed together, with
// smaller heads. Every pixel of the result comes from the same place of the
// source, scaled and moved: past an edge of the source there is only the
// asked colour. So the region stays inside the source at the bottom, where
// the bust must reach the photo's bottom edge, and it crosses another edge
// only where the person does not touch it within the region's rows: the top
// where background lies over the heads, a side without cover (with cover
// only where no region inside the sides frames the heads). Where the source
// is too tight for the usual head size the head is made larger and the
// margin smaller within their ranges. Where no region meets the ranges the
// photo is refused, saying what it lacks.
#include <vector>

#include "face.h"
#include "image.h"

namespace imaging {

// How the head meets the source's top edge: the crown inside with background
// above it, or the crown cut off: the person touches the edge over the head
// (hair cut by it), or the face's proportions put the crown above it.
enum class TopEdge { kClear, kCut };

struct Head {
  double crown = 0;            // y of the top of the head (hair included)
  double eyes = 0;             // y of the eye line
  double chin = 0;             // y of the chin
  double centreX = 0;          // x of the face centre
  double left = 0, right = 0;  // x of the face box's sides
  TopEdge top = TopEdge::kClear;
};

struct Region {
  double x = 0, y = 0, width = 0, height = 0;
};

// Shares of the photo height; the first of each is the one aimed at.
struct Framing {
  double head, minHead, maxHead;
  double margin, minMargin, maxMargin;
  double minEyes, maxEyes;
};
constexpr Framing kOnePerson{0.62, 0.5, 0.8, 0.09, 0.03, 0.16, 0.3, 0.52};
constexpr Framing kPeople{0.45, 0.3, 0.55, 0.09, 0.03, 0.16, 0.2, 0.45};
constexpr double kSpanShare = 1.5;      // photo width / width of several faces
constexpr double kMaxOffCentre = 0.05;  // of the photo width, where the source is tight
constexpr double kSidePad = 0.1;        // room beside each face, of its width
constexpr double kPeopleAspect = 1.2;   // a photo this much wider than tall frames two people

// Edges of the source that the region may cross: the top when only
// background lies over the heads (the result shows background beyond it); the
// sides without cover, and with cover (widen) only where no region inside
// them frames the heads. A side is crossed only by a region whose rows the
// person does not touch it in (PersonMask).
struct OpenEdges {
  bool top = false, left = false, right = false;
  bool widen = false;
};

// The person of a cut-out as the framing reads it (alpha of at least a half):
// where it touches the sides, and how much of a row it covers. Empty (an
// opaque photo, or a test of the geometry alone): nothing is known, nothing
// is refused for it.
class PersonMask {
 public:
  PersonMask() = default;
  explicit PersonMask(const Image& rgba);
  bool Empty() const { return person_.empty(); }
  // Whether the person touches the left (or right) side in a row within [y0, y1).
  bool TouchesSide(bool left, double y0, double y1) const;
  // Share of the columns [x0, x1) of row y that the person covers; columns
  // past the sides count as background.
  double Share(int y, double x0, double x1) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> person_;
  std::vector<int> leftRows_, rightRows_;  // rows touching each side before row y
};

// A bust reaches the photo's bottom edge when the person covers this share of
// the region's bottom row.
constexpr double kBustShare = 0.6;

// Head of the face in rgba: the chin from the eye line and the mouth, the
// crown from the matte above the eyes when the image has one, otherwise
// estimated from the face's proportions.
Head LocateHead(const Image& rgba, const Face& face);

// The people to frame: the largest face and every face near its size.
std::vector<Face> People(const std::vector<Face>& faces);
std::vector<Head> LocateHeads(const Image& rgba, const std::vector<Face>& people);

// The edges of rgba that the region may cross: the top when only background
// touches it near the heads; the sides when sides, otherwise as a last resort.
OpenEdges FindOpenEdges(const Image& rgba, const std::vector<Head>& heads, bool sides);

// Source region that frames the heads in an outW x outH photo, where mask
// (when not empty) shows the person cut by no side it crosses and the bust
// across the bottom row. Throws Error with the user's message when no region
// meets the ranges: a photo wider than kPeopleAspect needs two people;
// otherwise the message names the reason that holds: the crown or the chin
// cut off, the head touching a closed top edge, the photo too narrow (a
// region past the sides would frame it), the shoulders not reaching the
// bottom edge (a head thrown back or turned away), or else the shoulders not
// in view (no room below the head). The faces are centred between the middle
// of their eyes and mouths and that of their boxes, both near the photo's
// middle; past the sides of a cover size, by their boxes (the features of a
// turned face lie off its middle).
Region PlaceCrop(const std::vector<Head>& heads, int photoW, int photoH, int outW, int outH,
                 OpenEdges open, const PersonMask& mask = {});

}  // namespace imaging
