#pragma once
// Document-photo framing: the head (crown to chin) takes a share of the photo
// height, a margin lies above the crown, the eye line sits in its band and
// the faces are centred; people side by side are framed together, with
// smaller heads. The region stays inside the source at the bottom, so the
// bust reaches the photo's bottom edge, and at any other edge that cuts the
// person: it crosses the top only where background lies over the heads, and
// without cover a side, beyond which the person goes on where it touches
// that side (never a cut shoulder) and background lies elsewhere. Where the
// source is too tight for the usual head size the head is made larger within
// its range; with cover, a photo that no region inside it frames is framed
// past its sides, as without cover. Where no region meets the ranges the
// photo is refused, saying what it lacks.
#include <vector>

#include "face.h"
#include "image.h"

namespace imaging {

// How the head meets the source's top edge: the crown inside with background
// above it, the person touching the edge over the face, or the crown cut off
// (the face's proportions put it above the edge).
enum class TopEdge { kClear, kTouching, kCut };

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
// sides without cover (see ExtendSides), and with cover (widen) only where no
// region inside them frames the heads.
struct OpenEdges {
  bool top = false, left = false, right = false;
  bool widen = false;
};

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

// rgba with left and right columns added: where the bust reaches a side (the
// person's run up from the bottom row), the columns next to it mirrored below
// a top that falls outwards as the shoulder there falls (the bust goes on);
// transparent elsewhere.
Image ExtendSides(const Image& rgba, int left, int right);

// Source region that frames the heads in an outW x outH photo. Throws Error
// with the user's message when no region meets the ranges: a photo wider than
// kPeopleAspect needs two people; otherwise the message names the crown or
// the chin cut off, the head touching the top edge, or else the shoulders not
// in view (no room below the head, or the person cut by a side). The faces
// are centred by their eyes and mouths; past the sides of a cover size, by
// their boxes (the features of a turned face lie off its middle).
Region PlaceCrop(const std::vector<Head>& heads, int photoW, int photoH, int outW, int outH,
                 OpenEdges open);

}  // namespace imaging
