#pragma once
// Resampling with a triangle filter widened by the reduction factor (so
// reductions average every source pixel), alpha premultiplied.
#include <functional>
#include <vector>

#include "image.h"

namespace imaging {

// Source region (may reach outside the image) to outW x outH. Outside the image
// an RGBA source gives transparent pixels; other sources repeat their edge.
Image ResampleRegion(const Image& src, double x, double y, double w, double h, int outW, int outH);
Image Resize(const Image& src, int outW, int outH);
// Fill outW x outH keeping the aspect, centred (the "^" resize plus a centre extent).
Image ResizeCover(const Image& src, int outW, int outH);
Plane ResizePlane(const Plane& src, int outW, int outH);

// Source indices and weights of one output index along one axis.
struct Taps {
  int first = 0;  // first source index (may be negative)
  std::vector<float> weights;
};

// ResizePlane's rows one at a time: the taps made once, then any row on any
// thread. src must outlive it.
class PlaneRowResizer {
 public:
  PlaneRowResizer(const Plane& src, int outW, int outH);
  // Row y into out (outW values); line is room for one source row.
  void Row(int y, float* line, float* out) const;

 private:
  const Plane& src_;
  std::vector<Taps> tx_, ty_;
};

// ResizePlane's rows one at a time, each handed to take (on any thread, in any
// order) without the whole plane being kept.
void ResizePlaneRows(const Plane& src, int outW, int outH,
                     const std::function<void(int y, float* row)>& take);

}  // namespace imaging
