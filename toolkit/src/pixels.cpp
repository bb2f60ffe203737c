#include "toolkit/pixels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tk::pixels {
namespace {

// x / 255, rounded, for x in 0 .. 255 * 255.
inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Each channel of a premultiplied pixel times factor / 255.
inline uint32_t Scale(uint32_t pixel, uint32_t factor) {
  return Div255((pixel >> 24) * factor) << 24 | Div255((pixel >> 16 & 255) * factor) << 16 |
         Div255((pixel >> 8 & 255) * factor) << 8 | Div255((pixel & 255) * factor);
}

// A premultiplied pixel over another.
inline uint32_t Over(uint32_t dst, uint32_t src) {
  const uint32_t alpha = src >> 24;
  if (alpha == 255)
    return src;
  return alpha == 0 ? dst : src + Scale(dst, 255 - alpha);
}

// The source pixels and their weights that make each output pixel: output o
// takes at[k] and weight[k] for k in [start[o], start[o + 1]).
struct Taps {
  std::vector<size_t> start;
  std::vector<int> at;
  std::vector<float> weight;
};

int Mirror(int i, int size) {
  if (i < 0)
    i = -i - 1;
  if (i >= size)
    i = 2 * size - i - 1;
  return std::clamp(i, 0, size - 1);
}

Taps TapsFor(int in, int out, bool smooth) {
  Taps taps;
  taps.start.reserve(static_cast<size_t>(out) + 1);
  const double scale = static_cast<double>(in) / out;
  const double radius = std::max(1.0, scale);
  for (int o = 0; o < out; ++o) {
    taps.start.push_back(taps.at.size());
    const double centre = (o + 0.5) * scale;  // source pixel i covers [i, i + 1)
    if (!smooth) {
      taps.at.push_back(std::clamp(static_cast<int>(centre), 0, in - 1));
      taps.weight.push_back(1.f);
      continue;
    }
    const size_t first = taps.weight.size();
    double total = 0;
    for (int i = static_cast<int>(std::floor(centre - radius));
         i <= static_cast<int>(std::ceil(centre + radius)); ++i) {
      const double w = 1.0 - std::abs(i + 0.5 - centre) / radius;
      if (w <= 0)
        continue;
      taps.at.push_back(Mirror(i, in));
      taps.weight.push_back(static_cast<float>(w));
      total += w;
    }
    for (size_t k = first; k < taps.weight.size(); ++k)
      taps.weight[k] = static_cast<float>(taps.weight[k] / total);
  }
  taps.start.push_back(taps.at.size());
  return taps;
}

// A pixel's four channels as floats, blue in the lowest lane.
inline __m128 Channels(uint32_t pixel) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(pixel));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// A pixel of four channel values, rounded.
inline uint32_t Pack(__m128 c) {
  c = _mm_min_ps(_mm_max_ps(_mm_add_ps(c, _mm_set1_ps(0.5f)), _mm_setzero_ps()),
                 _mm_set1_ps(255.f));
  __m128i v = _mm_cvttps_epi32(c);
  v = _mm_packs_epi32(v, v);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// Output pixel o from the pixels `taps` names for it, `step` apart from base
// (1 along a row, the row length down a column). All four channels at once,
// each summed in the taps' order as one channel alone would be.
inline uint32_t Mix(const uint32_t* base, size_t step, const Taps& taps, int o) {
  __m128 c = _mm_setzero_ps();
  for (size_t k = taps.start[o]; k < taps.start[o + 1]; ++k)
    c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(taps.weight[k]),
                                 Channels(base[static_cast<size_t>(taps.at[k]) * step])));
  return Pack(c);
}

}  // namespace

std::vector<uint32_t> Resample(const uint32_t* src, int srcWidth, int srcHeight, int srcStride,
                               int width, int height, bool smooth) {
  // A plain part (the middle of a frame, most often) stays plain at any size.
  bool plain = true;
  for (int y = 0; y < srcHeight && plain; ++y)
    for (int x = 0; x < srcWidth && plain; ++x)
      plain = src[static_cast<ptrdiff_t>(y) * srcStride + x] == src[0];
  if (plain)
    return std::vector<uint32_t>(static_cast<size_t>(width) * height, src[0]);
  // Rows first, into width x srcHeight, then columns. An axis that keeps its
  // size keeps its pixels (each takes only itself, weighing 1): not
  // resampled. A frame's edge is stretched along one axis only.
  std::vector<uint32_t> rows(static_cast<size_t>(width) * srcHeight);
  if (width == srcWidth) {
    for (int y = 0; y < srcHeight; ++y)
      std::copy_n(src + static_cast<ptrdiff_t>(y) * srcStride, width,
                  rows.begin() + static_cast<ptrdiff_t>(y) * width);
  } else {
    const Taps across = TapsFor(srcWidth, width, smooth);
    for (int y = 0; y < srcHeight; ++y) {
      const uint32_t* line = src + static_cast<ptrdiff_t>(y) * srcStride;
      for (int x = 0; x < width; ++x)
        rows[static_cast<size_t>(y) * width + x] = Mix(line, 1, across, x);
    }
  }
  if (height == srcHeight)
    return rows;
  // Each output row is a weighted sum of a few of those rows.
  const Taps down = TapsFor(srcHeight, height, smooth);
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    uint32_t* line = out.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      line[x] = Mix(rows.data() + x, static_cast<size_t>(width), down, y);
  }
  return out;
}

uint32_t Premultiply(uint32_t argb) {
  const uint32_t alpha = argb >> 24;
  return alpha << 24 | (Scale(argb, alpha) & 0x00FFFFFFu);
}

void FillRow(uint32_t* row, int count, uint32_t colour) {
  if (colour >> 24 == 255) {
    for (int i = 0; i < count; ++i)
      row[i] = colour;
    return;
  }
  for (int i = 0; i < count; ++i)
    row[i] = Over(row[i], colour);
}

void BlendPixelRow(uint32_t* dst, uint32_t src, int count, uint8_t alpha) {
  FillRow(dst, count, alpha == 255 ? src : Scale(src, alpha));
}

void BlendMaskRow(uint32_t* dst, const uint32_t* mask, int count, uint32_t colour) {
  for (int i = 0; i < count; ++i) {
    const uint32_t coverage = mask[i] >> 8 & 255;
    if (coverage != 0)
      dst[i] = Over(dst[i], coverage == 255 ? colour : Scale(colour, coverage));
  }
}

void BlendRow(uint32_t* dst, const uint32_t* src, int count, uint8_t alpha) {
  if (alpha == 255) {
    for (int i = 0; i < count; ++i)
      dst[i] = Over(dst[i], src[i]);
    return;
  }
  for (int i = 0; i < count; ++i)
    dst[i] = Over(dst[i], Scale(src[i], alpha));
}

}  // namespace tk::pixels
