#pragma once
// Person matte of a portrait. The segmentation network's probability decides
// the inside and the outside away from its edge; in a band along that edge,
// colour mixtures of the person and the background (fitted on the sure parts)
// and the network's own belief weigh every pixel, and a minimum cut with
// contrast-sensitive links between neighbours labels them. Thin spurs are
// dropped, the regions joined to the network's inside kept and holes the
// network did not see as background filled; a guided filter then softens the
// edge along the photo's own structure (hair) and edge pixels keep only the
// person's share of their colour before a lighter background.
#include <functional>
#include <vector>

#include "image.h"

namespace imaging {

// Alpha in [0, 1], the image's size. person is the network's probability of
// the person (any size; stretched to the image).
Plane EstimateMatte(const Image& rgb, const Plane& person);

// The person cut out: RGBA with EstimateMatte's alpha, where each edge pixel
// keeps the person's colour alone (its mixture with the local background
// undone), so that the old background shows no light or dark outline on a
// new one.
Image CutOut(const Image& rgb, const Plane& person);

// CutOut in two steps: the matte refined at a reduced size (the bulk of the
// work), then the photo-size rows made a band at a time, never the whole
// image. rgb must outlive it.
class CutOutRows {
 public:
  CutOutRows(const Image& rgb, const Plane& person);
  CutOutRows(const CutOutRows&) = delete;
  CutOutRows& operator=(const CutOutRows&) = delete;

  // Every row top to bottom (width * 4 bytes), handed to take one at a time
  // in order, on any thread.
  void Rows(const std::function<void(const uint8_t* row)>& take) const;

 private:
  struct Means {
    float person[3], background[3];
  };
  // Row y from its alpha.
  void Row(int y, const float* alpha, uint8_t* out) const;

  const Image converted_;  // rgb as 3 channels, when it has others
  const Image& rgb_;
  Plane alpha_;       // the refined matte
  double scale_ = 1;  // refine size per photo pixel
  // For each pixel of the refined matte, the index of its mean colours in
  // means_, or one of these.
  static constexpr int32_t kNotAsked = -1;      // no edge pixel of the photo takes them
  static constexpr int32_t kNoPersonNear = -2;  // edge pixels there keep their colour
  std::vector<int32_t> meansAt_;
  std::vector<Means> means_;
};

// Edge-preserving smoothing of p guided by the grey levels of guide (same
// size). Where the guide is nearly flat (its variance well below eps) the
// filter could only blur p, so p stays as it is there: a low-contrast edge
// (dark hair before a dark wall) keeps its own sharpness.
Plane GuidedFilter(const Image& guideGray, const Plane& p, int radius, float eps);

}  // namespace imaging
