#pragma once
// The kernels' bodies, for the files that compile them for one instruction
// set each. Everything here has internal linkage, so that no file's copy
// (built with other instructions) stands in for another's.
//
// Conv2D: a tile of MR output pixels by NV vectors of output channels is
// summed in registers over every tap and input channel, in the same order for
// every output value (the bias, taps, input channels; or the taps, input
// channels, then the bias of a bias add folded in), so the tile's shape does
// not change the results. Taps outside the image read zeros.
#include <algorithm>
#include <cstddef>

#include "conv_kernels.h"

namespace imaging {
namespace {

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));

template <class V>
constexpr int kLanes = int(sizeof(V) / sizeof(float));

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

// s in every lane (s - 0 is s for every s, so no add is left).
template <class V>
inline __attribute__((always_inline)) V Splat(float s) {
  return s - V{};
}

template <class V>
inline __attribute__((always_inline)) V Activate(V v, Activation act) {
  const V zero = {};
  if (act == Activation::kNone)
    return v;
  v = v > zero ? v : zero;
  if (act == Activation::kRelu6) {
    const V six = Splat<V>(6.f);
    v = v < six ? v : six;
  }
  return v;
}

inline float Activate(float v, Activation act) {
  if (act == Activation::kNone)
    return v;
  v = std::max(v, 0.f);
  return act == Activation::kRelu6 ? std::min(v, 6.f) : v;
}

// Stores the first n lanes (all of them when n >= the lane count).
template <class V>
inline __attribute__((always_inline)) void StoreFirst(float* p, V v, int n) {
  if (n >= kLanes<V>) {
    Store(p, v);
    return;
  }
  float lanes[kLanes<V>];
  Store(lanes, v);
  std::copy_n(lanes, std::max(n, 0), p);
}

// One tile: px holds each pixel's tap pointers (MR rows of taps), o each
// pixel's output at the block's first channel, of which valid are kept.
template <class V, int MR, int NV>
__attribute__((noinline)) void ConvTile(const PackedConv& k, const float* const* px, int unit,
                                        float* const* o, int valid, Activation act) {
  constexpr int L = kLanes<V>;
  const int taps = k.kh * k.kw, ci = k.ci;
  const size_t unitSize = size_t(taps) * size_t(ci) * kConvUnit;
  const float* w = k.weights.data() + size_t(unit) * unitSize;
  const float* bias = k.bias.data() + size_t(unit) * kConvUnit;
  V acc[MR][NV];
#pragma GCC unroll 4
  for (int j = 0; j < NV; ++j) {
    const V b = k.biasLast ? V{} : Load<V>(bias + j * L);
#pragma GCC unroll 8
    for (int r = 0; r < MR; ++r)
      acc[r][j] = b;
  }
  for (int t = 0; t < taps; ++t) {
    const float* p[MR];
#pragma GCC unroll 8
    for (int r = 0; r < MR; ++r)
      p[r] = px[r * kMaxConvTaps + t];
    const float* f = w + size_t(t) * size_t(ci) * kConvUnit;
    for (int c = 0; c < ci; ++c, f += kConvUnit) {
      V wv[NV];
#pragma GCC unroll 4
      for (int j = 0; j < NV; ++j)
        wv[j] = Load<V>(f + size_t(j * L / kConvUnit) * unitSize + (j * L) % kConvUnit);
#pragma GCC unroll 8
      for (int r = 0; r < MR; ++r) {
        const V v = Splat<V>(p[r][c]);
#pragma GCC unroll 4
        for (int j = 0; j < NV; ++j)
          acc[r][j] += v * wv[j];
      }
    }
  }
  if (k.biasLast)
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
      const V b = Load<V>(bias + j * L);
#pragma GCC unroll 8
      for (int r = 0; r < MR; ++r)
        acc[r][j] += b;
    }
#pragma GCC unroll 8
  for (int r = 0; r < MR; ++r)
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j)
      StoreFirst(o[r] + j * L, Activate(acc[r][j], act), valid - j * L);
}

template <class V, int MR, int NVMax>
void ConvTileOf(int nv, const PackedConv& k, const float* const* px, int unit, float* const* o,
                int valid, Activation act) {
  if constexpr (NVMax >= 3)
    if (nv == 3)
      return ConvTile<V, MR, 3>(k, px, unit, o, valid, act);
  if (nv == 2)
    return ConvTile<V, MR, 2>(k, px, unit, o, valid, act);
  ConvTile<V, MR, 1>(k, px, unit, o, valid, act);
}

// Pixels in tiles of MR; channel blocks of up to NVMax vectors.
template <class V, int MR, int NVMax>
void ConvPixels(const ConvJob& job, int begin, int end) {
  constexpr int L = kLanes<V>;
  static_assert((NVMax * L) % kConvUnit == 0 || NVMax * L < kConvUnit, "blocks hold whole units");
  const PackedConv& k = *job.conv;
  const int ci = k.ci, co = k.co;
  const int blockUnits = std::max(1, NVMax * L / kConvUnit);
  const int units = (co + kConvUnit - 1) / kConvUnit;
  const float* px[MR * kMaxConvTaps];
  float* o[MR];
  for (int p = begin; p < end; p += MR) {
    const int m = std::min(MR, end - p);
    for (int r = 0; r < MR; ++r) {
      const int pixel = p + std::min(r, m - 1);  // a short tile repeats its last pixel
      const int oy = pixel / job.ow, ox = pixel % job.ow;
      const int y0 = oy * job.window.strideY - job.padY, x0 = ox * job.window.strideX - job.padX;
      const float** taps = px + r * kMaxConvTaps;
      for (int ky = 0; ky < k.kh; ++ky)
        for (int kx = 0; kx < k.kw; ++kx) {
          const int iy = y0 + ky, ix = x0 + kx;
          *taps++ = iy < 0 || iy >= job.H || ix < 0 || ix >= job.W
                        ? job.zeros
                        : job.x + (size_t(iy) * size_t(job.W) + size_t(ix)) * size_t(ci);
        }
      o[r] = job.out + size_t(pixel) * size_t(co);
    }
    // The repeated pixel of a short tile writes the same values twice.
    for (int unit = 0; unit < units; unit += blockUnits) {
      const int valid = std::min(co - unit * kConvUnit, blockUnits * kConvUnit);
      const int nv = (valid + L - 1) / L;
      float* at[MR];
      for (int r = 0; r < MR; ++r)
        at[r] = o[r] + unit * kConvUnit;
      ConvTileOf<V, MR, NVMax>(nv, k, px, unit, at, valid, job.act);
    }
  }
}

// Depthwise: each output pixel sums its taps in registers, a vector of
// channels at a time, in the order of the taps (those outside the image are
// skipped), then adds the bias and activates.
template <class V, int KW>
inline __attribute__((always_inline)) void DepthwisePixel(const DepthwiseJob& job, float* o, int y0,
                                                          int ky0, int ky1, int x0, int kx0,
                                                          int kx1) {
  constexpr int L = kLanes<V>;
  const size_t C = size_t(job.C), kw = size_t(job.kw), taps = size_t(KW ? KW : kx1 - kx0);
  const size_t rowStride = size_t(job.W) * C;
  // The first tap in the image, of the row and of the filter.
  const float* in = job.x + size_t(y0 + ky0) * rowStride + size_t(x0 + kx0) * C;
  const float* f = job.filter + (size_t(ky0) * kw + size_t(kx0)) * C;
  size_t c = 0;
  for (; c + L <= C; c += L) {
    V acc = {};
    for (int ky = ky0; ky < ky1; ++ky) {
      const float* row = in + size_t(ky - ky0) * rowStride + c;
      const float* fr = f + size_t(ky - ky0) * kw * C + c;
#pragma GCC unroll 8
      for (size_t kx = 0; kx < taps; ++kx)
        acc += Load<V>(row + kx * C) * Load<V>(fr + kx * C);
    }
    if (job.bias)
      acc += Load<V>(job.bias + c);
    Store(o + c, Activate(acc, job.act));
  }
  for (; c < C; ++c) {
    float acc = 0;
    for (int ky = ky0; ky < ky1; ++ky)
      for (size_t kx = 0; kx < taps; ++kx)
        acc += in[size_t(ky - ky0) * rowStride + kx * C + c] *
               f[size_t(ky - ky0) * kw * C + kx * C + c];
    if (job.bias)
      acc += job.bias[c];
    o[c] = Activate(acc, job.act);
  }
}

template <class V>
void DepthwiseRows(const DepthwiseJob& job, int begin, int end) {
  const int kh = job.kh, kw = job.kw;
  for (int oy = begin; oy < end; ++oy) {
    const int y0 = oy * job.window.strideY - job.padY;
    const int ky0 = std::max(0, -y0), ky1 = std::min(kh, job.H - y0);
    float* o = job.out + size_t(oy) * size_t(job.ow) * size_t(job.C);
    for (int ox = 0; ox < job.ow; ++ox, o += job.C) {
      const int x0 = ox * job.window.strideX - job.padX;
      const int kx0 = std::max(0, -x0), kx1 = std::min(kw, job.W - x0);
      const bool whole = kx0 == 0 && kx1 == kw;
      if (whole && kw == 3)
        DepthwisePixel<V, 3>(job, o, y0, ky0, ky1, x0, 0, 3);
      else if (whole && kw == 5)
        DepthwisePixel<V, 5>(job, o, y0, ky0, ky1, x0, 0, 5);
      else
        DepthwisePixel<V, 0>(job, o, y0, ky0, ky1, x0, kx0, kx1);
    }
  }
}

}  // namespace
}  // namespace imaging
