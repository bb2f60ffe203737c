// The kernels in SSE2 registers: i686 has eight of them, x86_64 sixteen.
#include "conv_kernels_impl.h"

namespace imaging {

#if defined(__x86_64__)
constexpr int kSseTile = 4;  // pixels by 8 channels
#else
constexpr int kSseTile = 2;
#endif

void ConvPixelsSse(const ConvJob& job, int begin, int end) {
  ConvPixels<F4, kSseTile, 2>(job, begin, end);
}

void DepthwiseRowsSse(const DepthwiseJob& job, int begin, int end) {
  DepthwiseRows<F4>(job, begin, end);
}

}  // namespace imaging
