#pragma once
// Person matte of a portrait. Colour models of the background (image border)
// and of the person (face and torso seeds) label every pixel; a few rounds
// refit the models on the current labels, keep the region joined to the face
// and fill its holes; a guided filter on the full image then softens the edge
// along the photo's own structure (hair).
#include "image.h"

namespace imaging {

// Alpha in [0, 1], the image's size. face is the detected face (image coordinates).
Plane EstimateMatte(const Image& rgb, const Rect& face);

// Edge-preserving smoothing of p guided by the grey levels of guide (same size).
Plane GuidedFilter(const Image& guideGray, const Plane& p, int radius, float eps);

}  // namespace imaging
