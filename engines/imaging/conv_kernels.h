#pragma once
// The convolution kernels, compiled once per instruction set: SSE2
// (conv_kernels_sse.cpp), AVX2 with FMA for Conv2D (conv_kernels_avx2.cpp)
// and AVX2 without FMA for the depthwise one (depthwise_avx2.cpp, so that
// its sums round as the SSE2 ones do). tensor_ops.cpp picks one at run time.
#include "tensor_ops.h"

namespace imaging {

struct ConvJob {
  const float* x;  // [H, W, ci]
  int H, W;
  int ow;
  Window window;
  int padY, padX;
  const PackedConv* conv;
  const float* zeros;  // ci zeros: the taps outside the image
  float* out;          // [oh, ow, co]
  Activation act;
};

// Output pixels [begin, end) in row-major order.
void ConvPixelsSse(const ConvJob& job, int begin, int end);
void ConvPixelsAvx2(const ConvJob& job, int begin, int end);

struct DepthwiseJob {
  const float* x;  // [H, W, C]
  int H, W, C;
  const float* filter;  // [kh, kw, C], a multiplier of 1
  int kh, kw;
  const float* bias;  // [C] or null: added after the sum
  int ow;
  Window window;
  int padY, padX;
  float* out;  // [oh, ow, C]
  Activation act;
};

// Output rows [begin, end).
void DepthwiseRowsSse(const DepthwiseJob& job, int begin, int end);
void DepthwiseRowsAvx2(const DepthwiseJob& job, int begin, int end);

}  // namespace imaging
