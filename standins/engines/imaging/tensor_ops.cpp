/*
 * Float tensor kernels for the graph runner: convolutions (plain, depthwise, transposed), pooling,
 * padding, bilinear resizing, broadcast add and multiply, and activations. Image tensors are dense
 * row-major with layout batch, height, width, channels; the kernels read only dimensions 1 to 3,
 * so they work on a batch of one. WindowAxis supplies the output size and leading padding for
 * every windowed op. Conv2D picks an AVX2+FMA pixel kernel at run time unless UseSse2Only(true)
 * was called, falls back to a 4-lane one, and splits output rows over ParallelFor.
 */
#include "tensor_ops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "image.h"
#include "parallel.h"

namespace imaging {
namespace {

// Written by UseSse2Only and read by UseAvx2 on every Conv2D call; atomic so setting and reading
// it from different threads is well defined.
std::atomic<bool> g_sse2Only{false};

// Scalar form, used for the output channels left over after the vector blocks.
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

void UseSse2Only(bool only) {
  g_sse2Only = only;
}

// data is assigned in the body, after shape is set, so Size() sees the new shape.
Tensor::Tensor(std::vector<int> s, float fill) : shape(std::move(s)) {
  data.assign(Size(), fill);
}

// An empty shape gives 1 (a scalar); any zero dimension gives 0.
size_t Tensor::Size() const {
  size_t n = 1;
  for (int d : shape)
    n *= size_t(d);
  return n;
}

// SAME pads so the output is ceil(in/stride), with any odd pixel of padding going after. Example:
// in 6, kernel 3, stride 2 gives out 3 and total padding 1, so padBefore 0. VALID with in 7,
// kernel 3, stride 2 gives (7-3)/2+1 = 3; an input smaller than the kernel gives 0.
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

// The taps of one output pixel: its input pixels and their filter slices.
struct Taps {
  // One entry per in-bounds kernel position: pixel points at that input pixel's ci channels,
  // filter at the ci x co filter slice for that position.
  const float* pixel[kMaxConvTaps];
  const float* filter[kMaxConvTaps];
  int count = 0;
};

// Compiler vector extensions: 4 and 8 floats whose arithmetic and comparisons work lane by lane.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));

// memcpy loads and stores need no alignment, so any channel offset into tensor data can be used.
template <class V>
inline __attribute__((always_inline)) V Load(const float* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
inline __attribute__((always_inline)) void Store(float* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

template <class V>
inline __attribute__((always_inline)) V Activate(V v, Activation act) {
  const V zero = {};
  if (act == Activation::kNone)
    return v;
  // The comparison yields a lane mask, so the select clamps each lane separately.
  v = v > zero ? v : zero;
  if (act == Activation::kRelu6) {
    const V six = zero + 6.f;
    v = v < six ? v : six;
  }
  return v;
}

// One output pixel: four vectors of output channels are summed in registers
// over every tap and input channel, then single vectors, then the remainder.
template <class V>
inline __attribute__((always_inline)) void ConvPixel(float* o, const Taps& t, int ci, int co,
                                                     const float* bias, Activation act) {
  // Example: with co = 40, the 8-lane version does one block of 32, then one vector of 8; the
  // 4-lane version does two blocks of 16, then two vectors of 4. A co below L is handled entirely
  // by the scalar loop.
  constexpr int L = sizeof(V) / sizeof(float);
  int k = 0;
  for (; k + 4 * L <= co; k += 4 * L) {
    V a0 = {}, a1 = {}, a2 = {}, a3 = {};
    if (bias) {
      a0 = Load<V>(bias + k), a1 = Load<V>(bias + k + L);
      a2 = Load<V>(bias + k + 2 * L), a3 = Load<V>(bias + k + 3 * L);
    }
    for (int i = 0; i < t.count; ++i) {
      const float* px = t.pixel[i];
      const float* f = t.filter[i] + k;
      // Within a tap's slice, input channel c's row of co outputs starts at c*co, hence the step
      // of co.
      for (int c = 0; c < ci; ++c, f += co) {
        // Broadcasts the input channel's value to every lane.
        const V v = V{} + px[c];
        a0 += v * Load<V>(f);
        a1 += v * Load<V>(f + L);
        a2 += v * Load<V>(f + 2 * L);
        a3 += v * Load<V>(f + 3 * L);
      }
    }
    Store(o + k, Activate(a0, act));
    Store(o + k + L, Activate(a1, act));
    Store(o + k + 2 * L, Activate(a2, act));
    Store(o + k + 3 * L, Activate(a3, act));
  }
  for (; k + L <= co; k += L) {
    V a = bias ? Load<V>(bias + k) : V{};
    for (int i = 0; i < t.count; ++i) {
      const float* px = t.pixel[i];
      const float* f = t.filter[i] + k;
      for (int c = 0; c < ci; ++c, f += co)
        a += (V{} + px[c]) * Load<V>(f);
    }
    Store(o + k, Activate(a, act));
  }
  for (; k < co; ++k) {
    float a = bias ? bias[k] : 0.f;
    for (int i = 0; i < t.count; ++i)
      for (int c = 0; c < ci; ++c)
        a += t.pixel[i][c] * t.filter[i][size_t(c) * co + k];
    o[k] = Activate(a, act);
  }
}

void ConvPixelSse(float* o, const Taps& t, int ci, int co, const float* bias, Activation act) {
  ConvPixel<F4>(o, t, ci, co, bias, act);
}

// Only this function is compiled for AVX2 and FMA, and it is called only when UseAvx2 holds.
__attribute__((target("avx2,fma"))) void ConvPixelAvx2(float* o, const Taps& t, int ci, int co,
                                                       const float* bias, Activation act) {
  ConvPixel<F8>(o, t, ci, co, bias, act);
}

bool UseAvx2() {
  // The CPU check runs once; the SSE2-only flag is still read on every call.
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && !g_sse2Only;
}

}  // namespace

// The filter is laid out kernel height, kernel width, input channels, output channels, and the
// bias, when given, holds co values. Padding positions are left out of the taps rather than read
// as zeros, so edge pixels sum fewer terms.
Tensor Conv2D(const Tensor& x, const Tensor& filter, const Tensor* bias, const Window& w,
              Activation act) {
  const int H = x.Dim(1), W = x.Dim(2), ci = x.Dim(3);
  const int kh = filter.Dim(0), kw = filter.Dim(1), co = filter.Dim(3);
  int oh, ow, padY, padX;
  WindowAxis(H, kh, w.strideY, w.same, oh, padY);
  WindowAxis(W, kw, w.strideX, w.same, ow, padX);
  Tensor out({1, oh, ow, co});
  const auto pixel = UseAvx2() ? ConvPixelAvx2 : ConvPixelSse;
  // Each worker has its own Taps and writes only its own output rows.
  ParallelFor(oh, 4, [&](int rowBegin, int rowEnd) {
    Taps taps;
    for (int oy = rowBegin; oy < rowEnd; ++oy)
      for (int ox = 0; ox < ow; ++ox) {
        taps.count = 0;
        for (int ky = 0; ky < kh; ++ky) {
          const int iy = oy * w.strideY + ky - padY;
          if (iy < 0 || iy >= H)
            continue;
          for (int kx = 0; kx < kw; ++kx) {
            const int ix = ox * w.strideX + kx - padX;
            if (ix < 0 || ix >= W)
              continue;
            taps.pixel[taps.count] = &x.data[(size_t(iy) * W + ix) * ci];
            taps.filter[taps.count++] = &filter.data[(size_t(ky) * kw + kx) * ci * co];
          }
        }
        pixel(&out.data[(size_t(oy) * ow + ox) * co], taps, ci, co,
              bias ? bias->data.data() : nullptr, act);
      }
  });
  return out;
}

// The filter is laid out kernel height, kernel width, C, M; input channel c feeds output channels
// c*M to c*M+M-1. Each tap is summed into the output pixel with +=, and no bias or activation is
// applied here.
Tensor DepthwiseConv2D(const Tensor& x, const Tensor& filter, const Window& w) {
  const int H = x.Dim(1), W = x.Dim(2), C = x.Dim(3);
  const int kh = filter.Dim(0), kw = filter.Dim(1), M = filter.Dim(3), co = C * M;
  int oh, ow, padY, padX;
  WindowAxis(H, kh, w.strideY, w.same, oh, padY);
  WindowAxis(W, kw, w.strideX, w.same, ow, padX);
  Tensor out({1, oh, ow, co});
  ParallelFor(oh, 4, [&](int rowBegin, int rowEnd) {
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
            if (M == 1) {
              for (int c = 0; c < C; ++c)
                o[c] += px[c] * fk[c];
            } else {
              for (int c = 0; c < C; ++c)
                for (int m = 0; m < M; ++m)
                  o[c * M + m] += px[c] * fk[c * M + m];
            }
          }
        }
      }
  });
  return out;
}

// The filter's third dimension gives the output channels and its fourth must match x's channels.
// WindowAxis runs on the output size to get the padding of the forward convolution that maps this
// output back to x.
Tensor Conv2DTranspose(const Tensor& x, const Tensor& filter, const std::vector<int>& outShape,
                       const Window& w) {
  const int H = x.Dim(1), W = x.Dim(2), co = x.Dim(3);
  const int kh = filter.Dim(0), kw = filter.Dim(1), ci = filter.Dim(2);
  const int oh = outShape[1], ow = outShape[2];
  int fwdH, fwdW, padY, padX;
  WindowAxis(oh, kh, w.strideY, w.same, fwdH, padY);
  WindowAxis(ow, kw, w.strideX, w.same, fwdW, padX);
  Tensor out({1, oh, ow, ci});
  // Each output row gathers from the input rows whose window covers it.
  for (int oy = 0; oy < oh; ++oy)
    for (int ky = 0; ky < kh; ++ky) {
      // Output row oy takes input row iy when iy*stride + ky - padY equals oy. Example: stride 2,
      // padY 0, oy 4: ky 0 gives iy 2, ky 1 gives an odd t and is skipped, and ky 2 gives iy 1.
      const int t = oy + padY - ky;
      if (t < 0 || t % w.strideY)
        continue;
      const int iy = t / w.strideY;
      if (iy >= H)
        continue;
      for (int ox = 0; ox < ow; ++ox) {
        float* o = &out.data[(size_t(oy) * ow + ox) * ci];
        for (int kx = 0; kx < kw; ++kx) {
          const int u = ox + padX - kx;
          if (u < 0 || u % w.strideX)
            continue;
          const int ix = u / w.strideX;
          if (ix >= W)
            continue;
          const float* px = &x.data[(size_t(iy) * W + ix) * co];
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
  return out;
}

Tensor Pool(const Tensor& x, int kernelY, int kernelX, const Window& w, bool max) {
  const int H = x.Dim(1), W = x.Dim(2), C = x.Dim(3);
  int oh, ow, padY, padX;
  WindowAxis(H, kernelY, w.strideY, w.same, oh, padY);
  WindowAxis(W, kernelX, w.strideX, w.same, ow, padX);
  Tensor out({1, oh, ow, C});
  std::vector<float> acc(static_cast<size_t>(C));
  for (int oy = 0; oy < oh; ++oy)
    for (int ox = 0; ox < ow; ++ox) {
      // The window is clipped to the image, so padding never enters a max and is not counted in an
      // average. Example: a 3x3 SAME window at a corner averages the 4 pixels inside and divides
      // by 4.
      const int ya = std::max(0, oy * w.strideY - padY),
                yb = std::min(H, oy * w.strideY - padY + kernelY);
      const int xa = std::max(0, ox * w.strideX - padX),
                xb = std::min(W, ox * w.strideX - padX + kernelX);
      std::fill(acc.begin(), acc.end(), max ? -std::numeric_limits<float>::infinity() : 0.f);
      for (int iy = ya; iy < yb; ++iy)
        for (int ix = xa; ix < xb; ++ix) {
          const float* px = &x.data[(size_t(iy) * W + ix) * C];
          for (int c = 0; c < C; ++c)
            acc[size_t(c)] = max ? std::max(acc[size_t(c)], px[c]) : acc[size_t(c)] + px[c];
        }
      // An empty window divides by 1, giving 0 for an average and negative infinity for a max.
      const float n = float(std::max(1, (yb - ya) * (xb - xa)));
      float* o = &out.data[(size_t(oy) * ow + ox) * C];
      for (int c = 0; c < C; ++c)
        o[c] = max ? acc[size_t(c)] : acc[size_t(c)] / n;
    }
  return out;
}

// pads holds a before and an after count for each axis. The output is the constructed tensor with
// each innermost row of x copied in at its offset by the before-pads.
Tensor Pad(const Tensor& x, const std::vector<int>& pads) {
  std::vector<int> shape(x.shape.size());
  for (size_t i = 0; i < shape.size(); ++i)
    shape[i] = x.shape[i] + pads[2 * i] + pads[2 * i + 1];
  Tensor out(shape);
  // Copy runs of the innermost axis; the other axes are walked by index.
  const size_t rank = x.shape.size(), inner = size_t(x.shape.back());
  std::vector<int> idx(rank, 0);
  const size_t runs = inner ? x.Size() / inner : 0;
  for (size_t r = 0; r < runs; ++r) {
    size_t off = 0;
    for (size_t i = 0; i + 1 < rank; ++i)
      off = off * size_t(shape[i]) + size_t(idx[i] + pads[2 * i]);
    off = off * size_t(shape.back()) + size_t(pads[2 * (rank - 1)]);
    std::copy_n(&x.data[r * inner], inner, &out.data[off]);
    // Advances the outer indexes like an odometer, last outer axis fastest, matching the order of
    // rows in x.data.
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
  // Uses half-pixel centres, with source positions clamped to the edge. Example: W 4 to outW 8
  // gives sx 0.5; output column 3 maps to 1.25, blending columns 1 and 2 with weight 0.25. Column
  // 0 maps to -0.25, where both taps clamp to column 0.
  const float sy = float(H) / float(outH), sx = float(W) / float(outW);
  std::vector<int> xs0(static_cast<size_t>(outW)), xs1(static_cast<size_t>(outW));
  std::vector<float> dxs(static_cast<size_t>(outW));
  for (int ox = 0; ox < outW; ++ox) {
    const float fx = (float(ox) + 0.5f) * sx - 0.5f;
    xs0[size_t(ox)] = std::max(0, int(std::floor(fx)));
    xs1[size_t(ox)] = std::min(W - 1, int(std::ceil(fx)));
    dxs[size_t(ox)] = fx - float(xs0[size_t(ox)]);
  }
  for (int oy = 0; oy < outH; ++oy) {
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
  return out;
}

// Returns false, leaving out untouched, for a rank above 4 or for dimensions that differ with
// neither being 1. The output takes the larger rank. Example: a [1,8,8,16] with b [16] reads b per
// channel.
bool Broadcast(const Tensor& a, const Tensor& b, Binary op, Tensor& out) {
  constexpr size_t kRank = 4;
  if (a.shape.size() > kRank || b.shape.size() > kRank)
    return false;
  // Right-aligned shapes padded to rank 4.
  int sa[kRank], sb[kRank], so[kRank];
  for (size_t i = 0; i < kRank; ++i) {
    const size_t ra = a.shape.size(), rb = b.shape.size();
    sa[i] = i + ra >= kRank ? a.shape[i + ra - kRank] : 1;
    sb[i] = i + rb >= kRank ? b.shape[i + rb - kRank] : 1;
    if (sa[i] != sb[i] && sa[i] != 1 && sb[i] != 1)
      return false;
    so[i] = sa[i] == 1 ? sb[i] : sa[i];
  }
  const size_t rank = std::max(a.shape.size(), b.shape.size());
  out = Tensor(std::vector<int>(so + kRank - rank, so + kRank));
  size_t stA[kRank], stB[kRank];
  size_t na = 1, nb = 1;
  // Strides run from the innermost axis. An axis of size 1 gets stride 0, so its single element
  // repeats across the output.
  for (size_t i = kRank; i-- > 0;) {
    stA[i] = sa[i] == 1 ? 0 : na;
    stB[i] = sb[i] == 1 ? 0 : nb;
    na *= size_t(sa[i]);
    nb *= size_t(sb[i]);
  }
  const bool add = op == Binary::kAdd;
  float* o = out.data.data();
  const size_t n3 = size_t(so[3]);
  for (int i0 = 0; i0 < so[0]; ++i0)
    for (int i1 = 0; i1 < so[1]; ++i1)
      for (int i2 = 0; i2 < so[2]; ++i2) {
        const float* pa = &a.data[i0 * stA[0] + i1 * stA[1] + i2 * stA[2]];
        const float* pb = &b.data[i0 * stB[0] + i1 * stB[1] + i2 * stB[2]];
        // When both sides vary along the last axis, that axis's stride is 1 for both, so the rows
        // are combined directly.
        if (stA[3] && stB[3]) {
          for (size_t k = 0; k < n3; ++k)
            o[k] = add ? pa[k] + pb[k] : pa[k] * pb[k];
        } else {
          for (size_t k = 0; k < n3; ++k) {
            const float va = pa[k * stA[3]], vb = pb[k * stB[3]];
            o[k] = add ? va + vb : va * vb;
          }
        }
        o += n3;
      }
  return true;
}

// Acts in place; kNone leaves the values unchanged.
void Apply(Tensor& t, Activation act) {
  if (act == Activation::kRelu)
    for (float& v : t.data)
      v = std::max(v, 0.f);
  else if (act == Activation::kRelu6)
    for (float& v : t.data)
      v = std::min(std::max(v, 0.f), 6.f);
}

// Acts in place, computing 1/(1+e^-v) for each value with FastExp.
void Sigmoid(Tensor& t) {
  for (float& v : t.data)
    v = 1.f / (1.f + FastExp(-v));
}

}  // namespace imaging
