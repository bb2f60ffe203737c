/*
 * Float32 NHWC kernels for the network runtime, each splitting its output over ParallelFor in
 * ranges sized by Grain from the work per iteration. Output tensors start zero-filled; the
 * channel-multiplier depthwise path and the transposed convolution add into them. Regular and
 * single-multiplier depthwise convolutions hand packed data to AVX2 or SSE kernels, chosen on
 * every call. That choice combines a one-time processor check with the flag UseSse2Only sets.
 * Broadcast reads each element before writing it, so it can work in place, and ForEach applies
 * element-wise functions in fixed-size blocks.
 */
#include "tensor_ops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "conv_kernels.h"
#include "image.h"
#include "parallel.h"

namespace imaging {
namespace {

// Atomic, so that tests may flip it while worker threads read it through UseAvx2.
std::atomic<bool> g_sse2Only{false};

// Used only by the scalar depthwise path; kNone returns v unchanged.
inline float Activate(float v, Activation act) {
  switch (act) {
    case Activation::kRelu:
      return std::max(v, 0.f);
    case Activation::kRelu6:
      return std::min(std::max(v, 0.f), 6.f);
    case Activation::kNone:
      break;
  }
  return v;
}

}  // namespace

// Takes effect at the next convolution call, since UseAvx2 reads the flag each time.
void UseSse2Only(bool only) {
  g_sse2Only = only;
}

Tensor::Tensor(std::vector<int> s, float fill) : shape(std::move(s)) {
  data.assign(Size(), fill);
}

// An empty shape gives 1, and any zero dimension gives 0.
size_t Tensor::Size() const {
  size_t n = 1;
  for (int d : shape)
    n *= size_t(d);
  return n;
}

// SAME splits the total padding with the smaller half before. Example: in 7, kernel 3, stride 2
// gives out 4 and total pad 2, so 1 before; in 6 gives out 3 and total pad 1, so 0 before. VALID
// with in 7 gives 3; an input shorter than the kernel gives 0.
void WindowAxis(int in, int kernel, int stride, bool same, int& out, int& padBefore) {
  if (same) {
    out = (in + stride - 1) / stride;
    padBefore = std::max((out - 1) * stride + kernel - in, 0) / 2;
  } else {
    out = in >= kernel ? (in - kernel) / stride + 1 : 0;
    padBefore = 0;
  }
}

namespace {

bool UseAvx2() {
  // The processor is checked once (a GCC/Clang builtin); the flag is still read on every call.
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && !g_sse2Only;
}

// Iterations per range of a loop on the worker pool that does about
// perIteration operations each: enough that a range pays for its hand-over.
int Grain(size_t perIteration) {
  // Example: 1000 operations per iteration gives 32 iterations per range; any iteration above
  // 32768 operations gets a range of 1.
  constexpr size_t kRangeWork = 32 * 1024;
  return int(std::max<size_t>(1, kRangeWork / std::max<size_t>(1, perIteration)));
}

}  // namespace

// The filter is [KH,KW,Ci,Co] flattened, so row = (ky*KW + kx)*Ci + ci. Weight k of a row lands in
// unit k / 8 at lane k % 8. Example: Co = 10 gives 2 units, the second holding channels 8 and 9
// and six zero lanes. The bias is zero-padded the same way, and biasLast stays false.
PackedConv PackConv(const Tensor& filter, const Tensor* bias) {
  PackedConv p;
  p.kh = filter.Dim(0), p.kw = filter.Dim(1), p.ci = filter.Dim(2), p.co = filter.Dim(3);
  const size_t rows = size_t(p.kh) * size_t(p.kw) * size_t(p.ci);
  const size_t units = (size_t(p.co) + kConvUnit - 1) / kConvUnit;
  p.weights.assign(units * rows * kConvUnit, 0.f);
  p.bias.assign(units * kConvUnit, 0.f);
  for (size_t row = 0; row < rows; ++row)
    for (size_t k = 0; k < size_t(p.co); ++k)
      p.weights[((k / kConvUnit) * rows + row) * kConvUnit + k % kConvUnit] =
          filter.data[row * size_t(p.co) + k];
  if (bias)
    std::copy(bias->data.begin(), bias->data.end(), p.bias.begin());
  return p;
}

Tensor Conv2D(const Tensor& x, const PackedConv& conv, const Window& w, Activation act) {
  const int H = x.Dim(1), W = x.Dim(2);
  int oh, ow, padY, padX;
  WindowAxis(H, conv.kh, w.strideY, w.same, oh, padY);
  WindowAxis(W, conv.kw, w.strideX, w.same, ow, padX);
  Tensor out({1, oh, ow, conv.co});
  const std::vector<float> zeros(size_t(conv.ci), 0.f);
  const ConvJob job{x.data.data(),   H,  W, ow, w, padY, padX, &conv, zeros.data(),
                    out.data.data(), act};
  const auto pixels = UseAvx2() ? ConvPixelsAvx2 : ConvPixelsSse;
  const size_t perPixel = size_t(conv.kh) * size_t(conv.kw) * size_t(conv.ci) * size_t(conv.co);
  // Work is split over output pixels flattened to oh*ow rather than rows, with about KH*KW*Ci*Co
  // multiply-adds each.
  ParallelFor(oh * ow, Grain(perPixel), [&](int begin, int end) { pixels(job, begin, end); });
  return out;
}

Tensor Conv2D(const Tensor& x, const Tensor& filter, const Tensor* bias, const Window& w,
              Activation act) {
  return Conv2D(x, PackConv(filter, bias), w, act);
}

Tensor DepthwiseConv2D(const Tensor& x, const Tensor& filter, const Tensor* bias, const Window& w,
                       Activation act) {
  const int H = x.Dim(1), W = x.Dim(2), C = x.Dim(3);
  const int kh = filter.Dim(0), kw = filter.Dim(1), M = filter.Dim(3), co = C * M;
  int oh, ow, padY, padX;
  WindowAxis(H, kh, w.strideY, w.same, oh, padY);
  WindowAxis(W, kw, w.strideX, w.same, ow, padX);
  Tensor out({1, oh, ow, co});
  const int grain = Grain(size_t(ow) * size_t(kh) * size_t(kw) * size_t(co));
  // A multiplier of 1 goes to the SIMD row kernels; other multipliers use the scalar loop below.
  if (M == 1) {
    const DepthwiseJob job{x.data.data(),
                           H,
                           W,
                           C,
                           filter.data.data(),
                           kh,
                           kw,
                           bias ? bias->data.data() : nullptr,
                           ow,
                           w,
                           padY,
                           padX,
                           out.data.data(),
                           act};
    const auto rows = UseAvx2() ? DepthwiseRowsAvx2 : DepthwiseRowsSse;
    ParallelFor(oh, grain, [&](int begin, int end) { rows(job, begin, end); });
    return out;
  }
  // A channel multiplier: the taps summed in place, then the bias and activation.
  ParallelFor(oh, grain, [&](int rowBegin, int rowEnd) {
    for (int oy = rowBegin; oy < rowEnd; ++oy)
      for (int ox = 0; ox < ow; ++ox) {
        float* o = &out.data[(size_t(oy) * ow + ox) * co];
        for (int ky = 0; ky < kh; ++ky) {
          const int iy = oy * w.strideY + ky - padY;
          if (iy < 0 || iy >= H)
            continue;
          for (int kx = 0; kx < kw; ++kx) {
            const int ix = ox * w.strideX + kx - padX;
            if (ix < 0 || ix >= W)
              continue;
            const float* px = &x.data[(size_t(iy) * W + ix) * C];
            const float* fk = &filter.data[(size_t(ky) * kw + kx) * co];
            for (int c = 0; c < C; ++c)
              for (int m = 0; m < M; ++m)
                o[c * M + m] += px[c] * fk[c * M + m];
          }
        }
        // Applied once per pixel, after all taps are summed.
        for (int k = 0; k < co; ++k)
          o[k] = Activate(bias ? o[k] + bias->data[size_t(k)] : o[k], act);
      }
  });
  return out;
}

// The input index a transposed convolution's output position t reads along
// one axis (stride, input size), or -1 when no input lands there.
static int TransposedSource(int t, int stride, int size) {
  // Example with stride 2: t = 4 reads input 2, t = 3 falls between inputs, a negative t lies in
  // the padding, and t/2 at or past size is beyond the input; these three give -1.
  if (t < 0 || t % stride)
    return -1;
  const int i = t / stride;
  return i < size ? i : -1;
}

Tensor Conv2DTranspose(const Tensor& x, const Tensor& filter, const std::vector<int>& outShape,
                       const Window& w) {
  const int H = x.Dim(1), W = x.Dim(2), co = x.Dim(3);
  const int kh = filter.Dim(0), kw = filter.Dim(1), ci = filter.Dim(2);
  const int oh = outShape[1], ow = outShape[2];
  int fwdH, fwdW, padY, padX;
  // WindowAxis is run on the output size to find the padding of the forward convolution that maps
  // this output shape to x.
  WindowAxis(oh, kh, w.strideY, w.same, fwdH, padY);
  WindowAxis(ow, kw, w.strideX, w.same, fwdW, padX);
  Tensor out({1, oh, ow, ci});
  // Each output row gathers from the input rows whose window covers it.
  ParallelFor(oh, Grain(size_t(ow) * size_t(kh) * size_t(kw) * size_t(ci) * size_t(co)),
              [&](int rowBegin, int rowEnd) {
                for (int oy = rowBegin; oy < rowEnd; ++oy)
                  for (int ky = 0; ky < kh; ++ky) {
                    const int iy = TransposedSource(oy + padY - ky, w.strideY, H);
                    if (iy < 0)
                      continue;
                    for (int ox = 0; ox < ow; ++ox) {
                      float* o = &out.data[(size_t(oy) * ow + ox) * ci];
                      for (int kx = 0; kx < kw; ++kx) {
                        const int ix = TransposedSource(ox + padX - kx, w.strideX, W);
                        if (ix < 0)
                          continue;
                        const float* px = &x.data[(size_t(iy) * W + ix) * co];
                        // The filter is [KH,KW,Ci,Co]: each result channel c sums over the Co
                        // input channels.
                        const float* fk = &filter.data[(size_t(ky) * kw + kx) * ci * co];
                        for (int c = 0; c < ci; ++c) {
                          float s = 0;
                          for (int k = 0; k < co; ++k)
                            s += px[k] * fk[size_t(c) * co + k];
                          o[c] += s;
                        }
                      }
                    }
                  }
              });
  return out;
}

Tensor Pool(const Tensor& x, int kernelY, int kernelX, const Window& w, bool max) {
  const int H = x.Dim(1), W = x.Dim(2), C = x.Dim(3);
  int oh, ow, padY, padX;
  WindowAxis(H, kernelY, w.strideY, w.same, oh, padY);
  WindowAxis(W, kernelX, w.strideX, w.same, ow, padX);
  Tensor out({1, oh, ow, C});
  const int grain = Grain(size_t(ow) * size_t(kernelY) * size_t(kernelX) * size_t(C));
  ParallelFor(oh, grain, [&](int rowBegin, int rowEnd) {
    std::vector<float> acc(static_cast<size_t>(C));
    for (int oy = rowBegin; oy < rowEnd; ++oy)
      for (int ox = 0; ox < ow; ++ox) {
        // The window is clamped to the image, so SAME padding contributes nothing.
        const int ya = std::max(0, oy * w.strideY - padY),
                  yb = std::min(H, oy * w.strideY - padY + kernelY);
        const int xa = std::max(0, ox * w.strideX - padX),
                  xb = std::min(W, ox * w.strideX - padX + kernelX);
        // The accumulator, allocated once per range, is reset for each output pixel.
        std::fill(acc.begin(), acc.end(), max ? -std::numeric_limits<float>::infinity() : 0.f);
        for (int iy = ya; iy < yb; ++iy)
          for (int ix = xa; ix < xb; ++ix) {
            const float* px = &x.data[(size_t(iy) * W + ix) * C];
            for (int c = 0; c < C; ++c)
              acc[size_t(c)] = max ? std::max(acc[size_t(c)], px[c]) : acc[size_t(c)] + px[c];
          }
        // The count is of in-image pixels only; the floor of 1 keeps the division defined.
        const float n = float(std::max(1, (yb - ya) * (xb - xa)));
        float* o = &out.data[(size_t(oy) * ow + ox) * C];
        for (int c = 0; c < C; ++c)
          o[c] = max ? acc[size_t(c)] : acc[size_t(c)] / n;
      }
  });
  return out;
}

Tensor Pad(const Tensor& x, const std::vector<int>& pads) {
  std::vector<int> shape(x.shape.size());
  for (size_t i = 0; i < shape.size(); ++i)
    shape[i] = x.shape[i] + pads[2 * i] + pads[2 * i + 1];
  // The constructor zero-fills, so only the source runs need copying.
  Tensor out(shape);
  // Copy runs of the innermost axis; the other axes are walked by index.
  const size_t rank = x.shape.size(), inner = size_t(x.shape.back());
  std::vector<int> idx(rank, 0);
  // A zero-sized innermost axis means there is nothing to copy, and avoids dividing by zero.
  const size_t runs = inner ? x.Size() / inner : 0;
  for (size_t r = 0; r < runs; ++r) {
    size_t off = 0;
    for (size_t i = 0; i + 1 < rank; ++i)
      off = off * size_t(shape[i]) + size_t(idx[i] + pads[2 * i]);
    off = off * size_t(shape.back()) + size_t(pads[2 * (rank - 1)]);
    std::copy_n(&x.data[r * inner], inner, &out.data[off]);
    // Steps the outer indices like an odometer, last outer axis first, carrying into the one
    // before.
    for (size_t i = rank - 1; i-- > 0;) {
      if (++idx[i] < x.shape[i])
        break;
      idx[i] = 0;
    }
  }
  return out;
}

Tensor ResizeBilinear(const Tensor& x, int outH, int outW) {
  const int H = x.Dim(1), W = x.Dim(2), C = x.Dim(3);
  Tensor out({1, outH, outW, C});
  // Half-pixel mapping: fx = (ox + 0.5)*sx - 0.5. Example: W 4 to 8 gives sx 0.5; ox 3 gives fx
  // 1.25, reading columns 1 and 2 with weight 0.25.
  const float sy = float(H) / float(outH), sx = float(W) / float(outW);
  std::vector<int> xs0(static_cast<size_t>(outW)), xs1(static_cast<size_t>(outW));
  std::vector<float> dxs(static_cast<size_t>(outW));
  for (int ox = 0; ox < outW; ++ox) {
    const float fx = (float(ox) + 0.5f) * sx - 0.5f;
    xs0[size_t(ox)] = std::max(0, int(std::floor(fx)));
    // At the edges both taps clamp to the same pixel, so the weight there has no effect.
    xs1[size_t(ox)] = std::min(W - 1, int(std::ceil(fx)));
    dxs[size_t(ox)] = fx - float(xs0[size_t(ox)]);
  }
  // Column taps are computed once above and shared by every row; about 4 operations per value set
  // the grain.
  ParallelFor(outH, Grain(size_t(outW) * size_t(C) * 4), [&](int rowBegin, int rowEnd) {
    for (int oy = rowBegin; oy < rowEnd; ++oy) {
      const float fy = (float(oy) + 0.5f) * sy - 0.5f;
      const int y0 = std::max(0, int(std::floor(fy))), y1 = std::min(H - 1, int(std::ceil(fy)));
      const float dy = fy - float(y0);
      for (int ox = 0; ox < outW; ++ox) {
        const int x0 = xs0[size_t(ox)], x1 = xs1[size_t(ox)];
        const float dx = dxs[size_t(ox)];
        const float* a = &x.data[(size_t(y0) * W + x0) * C];
        const float* b = &x.data[(size_t(y0) * W + x1) * C];
        const float* c = &x.data[(size_t(y1) * W + x0) * C];
        const float* d = &x.data[(size_t(y1) * W + x1) * C];
        float* o = &out.data[(size_t(oy) * outW + ox) * C];
        for (int k = 0; k < C; ++k) {
          const float top = a[k] + (b[k] - a[k]) * dx;
          const float bottom = c[k] + (d[k] - c[k]) * dx;
          o[k] = top + (bottom - top) * dy;
        }
      }
    }
  });
  return out;
}

namespace {

// One row of n values; a and b step by 1 or stay on one value (step 0).
template <class Op>
void BroadcastRow(float* o, const float* a, size_t stepA, const float* b, size_t stepB, size_t n,
                  Op op) {
  // When one operand repeats (step 0), its value is read once outside the loop.
  if (stepA && stepB) {
    for (size_t k = 0; k < n; ++k)
      o[k] = op(a[k], b[k]);
  } else if (stepA) {
    const float vb = *b;
    for (size_t k = 0; k < n; ++k)
      o[k] = op(a[k], vb);
  } else if (stepB) {
    const float va = *a;
    for (size_t k = 0; k < n; ++k)
      o[k] = op(va, b[k]);
  } else {
    std::fill_n(o, n, op(*a, *b));
  }
}

}  // namespace

bool Broadcast(const Tensor& a, const Tensor& b, Binary op, Tensor& out) {
  constexpr size_t kRank = 4;
  if (a.shape.size() > kRank || b.shape.size() > kRank)
    return false;
  // Right-aligned shapes padded to rank 4.
  int sa[kRank], sb[kRank], so[kRank];
  // Example: a [2,1,3] and b [4,1] pad to [1,2,1,3] and [1,1,4,1], giving [1,2,4,3]; the result
  // keeps the larger rank, [2,4,3].
  for (size_t i = 0; i < kRank; ++i) {
    const size_t ra = a.shape.size(), rb = b.shape.size();
    sa[i] = i + ra >= kRank ? a.shape[i + ra - kRank] : 1;
    sb[i] = i + rb >= kRank ? b.shape[i + rb - kRank] : 1;
    if (sa[i] != sb[i] && sa[i] != 1 && sb[i] != 1)
      return false;
    so[i] = sa[i] == 1 ? sb[i] : sa[i];
  }
  const size_t rank = std::max(a.shape.size(), b.shape.size());
  std::vector<int> shape(so + kRank - rank, so + kRank);
  // A fresh zeroed tensor is made unless out is a itself already in the result shape, which is the
  // in-place case.
  if (&out != &a || out.shape != shape)
    out = Tensor(std::move(shape));
  size_t stA[kRank], stB[kRank];
  size_t na = 1, nb = 1;
  for (size_t i = kRank; i-- > 0;) {
    // An axis of size 1 gets stride 0, so its single element is reread. Example: a padded to
    // [1,2,1,3] gets strides {0,3,0,1}.
    stA[i] = sa[i] == 1 ? 0 : na;
    stB[i] = sb[i] == 1 ? 0 : nb;
    na *= size_t(sa[i]);
    nb *= size_t(sb[i]);
  }
  // Rows of the last axis; each element reads a and b before it is written,
  // so a may be out.
  const size_t n3 = size_t(so[3]);
  const int rows = so[0] * so[1] * so[2];
  ParallelFor(rows, Grain(n3), [&](int rowBegin, int rowEnd) {
    for (int row = rowBegin; row < rowEnd; ++row) {
      // The row number is split into the first three result axes, and the output row is contiguous
      // at row * n3.
      const int i2 = row % so[2], i1 = row / so[2] % so[1], i0 = row / so[2] / so[1];
      const float* pa = &a.data[i0 * stA[0] + i1 * stA[1] + i2 * stA[2]];
      const float* pb = &b.data[i0 * stB[0] + i1 * stB[1] + i2 * stB[2]];
      float* o = &out.data[size_t(row) * n3];
      if (op == Binary::kAdd)
        BroadcastRow(o, pa, stA[3], pb, stB[3], n3, std::plus<float>());
      else
        BroadcastRow(o, pa, stA[3], pb, stB[3], n3, std::multiplies<float>());
    }
  });
  return true;
}

namespace {

// body(v) on every element, in ranges on the worker pool.
template <class Body>
void ForEach(Tensor& t, int perElement, Body body) {
  // Blocks of 4096 elements are the units ParallelFor hands out; the last block is cut at n.
  constexpr int kBlock = 4096;
  const size_t n = t.data.size();
  float* data = t.data.data();
  ParallelFor(int((n + kBlock - 1) / kBlock), Grain(size_t(kBlock) * size_t(perElement)),
              [&](int begin, int end) {
                const size_t last = std::min(n, size_t(end) * kBlock);
                for (size_t i = size_t(begin) * kBlock; i < last; ++i)
                  data[i] = body(data[i]);
              });
}

}  // namespace

void Apply(Tensor& t, Activation act) {
  // kNone leaves the tensor untouched.
  if (act == Activation::kRelu)
    ForEach(t, 1, [](float v) { return std::max(v, 0.f); });
  else if (act == Activation::kRelu6)
    ForEach(t, 1, [](float v) { return std::min(std::max(v, 0.f), 6.f); });
}

void Sigmoid(Tensor& t) {
  // 1 / (1 + e^-v) in place; perElement 16 reflects FastExp's cost when grouping blocks.
  ForEach(t, 16, [](float v) { return 1.f / (1.f + FastExp(-v)); });
}

}  // namespace imaging
