#pragma once
// Person matte of a portrait. Colour mixtures of the background (image
// border) and of the person (face and torso seeds, with a head prior that
// favours the hair above the face) weigh every pixel; a minimum cut with
// contrast-sensitive links between neighbours labels them. A few rounds refit
// the mixtures on the labels, drop thin spurs, keep the region joined to the
// face and fill its holes; a guided filter then softens the edge along the
// photo's own structure (hair) and edge pixels keep only the person's share of
// their colour before a lighter background.
#include "image.h"

namespace imaging {

// Alpha in [0, 1], the image's size. face is the detected face (image coordinates).
Plane EstimateMatte(const Image& rgb, const Rect& face);

// Edge-preserving smoothing of p guided by the grey levels of guide (same size).
Plane GuidedFilter(const Image& guideGray, const Plane& p, int radius, float eps);

}  // namespace imaging
