// Depthwise convolutions in AVX2 registers (built with -mavx2 but without
// fused multiply-adds, so that they round as the SSE2 ones do).
#include "conv_kernels_impl.h"

namespace imaging {

void DepthwiseRowsAvx2(const DepthwiseJob& job, int begin, int end) {
  DepthwiseRows<F8>(job, begin, end);
}

}  // namespace imaging
