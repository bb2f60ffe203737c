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

// Edge-preserving smoothing of p guided by the grey levels of guide (same
// size). Where the guide is nearly flat (its variance well below eps) the
// filter could only blur p, so p stays as it is there: a low-contrast edge
// (dark hair before a dark wall) keeps its own sharpness.
Plane GuidedFilter(const Image& guideGray, const Plane& p, int radius, float eps);

}  // namespace imaging
