#pragma once
// Resampling with a triangle filter widened by the reduction factor (so
// reductions average every source pixel), alpha premultiplied.
#include <functional>

#include "image.h"

namespace imaging {

// Source region (may reach outside the image) to outW x outH. Outside the image
// an RGBA source gives transparent pixels; other sources repeat their edge.
Image ResampleRegion(const Image& src, double x, double y, double w, double h, int outW, int outH);
Image Resize(const Image& src, int outW, int outH);
// Fill outW x outH keeping the aspect, centred (the "^" resize plus a centre extent).
Image ResizeCover(const Image& src, int outW, int outH);
Plane ResizePlane(const Plane& src, int outW, int outH);
// ResizePlane's rows one at a time, each handed to take (on any thread, in any
// order) without the whole plane being kept.
void ResizePlaneRows(const Plane& src, int outW, int outH,
                     const std::function<void(int y, float* row)>& take);

}  // namespace imaging
