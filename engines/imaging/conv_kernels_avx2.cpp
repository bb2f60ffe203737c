// Conv2D in AVX2 registers with fused multiply-adds (built with -mavx2 -mfma).
#include "conv_kernels_impl.h"

namespace imaging {

#if defined(__x86_64__)
constexpr int kAvx2Tile = 4;  // pixels by 24 channels in 12 of the 16 registers
constexpr int kAvx2Vectors = 3;
#else
constexpr int kAvx2Tile = 2;  // pixels by 16 channels in 4 of the 8 registers
constexpr int kAvx2Vectors = 2;
#endif

void ConvPixelsAvx2(const ConvJob& job, int begin, int end) {
  ConvPixels<F8, kAvx2Tile, kAvx2Vectors>(job, begin, end);
}

}  // namespace imaging
