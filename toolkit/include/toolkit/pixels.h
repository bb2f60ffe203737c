#pragma once
// The renderer's own pixel loops on 32-bit premultiplied BGRA buffers (one
// uint32_t per pixel, 0xAARRGGBB): fills and 1:1 blends, which GDI+ does pixel
// by pixel through generic paths (and slowly under Wine).

#include <cstdint>
#include <vector>

namespace tk::pixels {

// The premultiplied pixel of a colour given as 0xAARRGGBB.
uint32_t Premultiply(uint32_t argb);
// Paints `count` pixels of `row` with the premultiplied `colour`, source over.
void FillRow(uint32_t* row, int count, uint32_t colour);
// Paints `count` premultiplied pixels of `src` over `dst`, each first scaled
// by alpha / 255.
void BlendRow(uint32_t* dst, const uint32_t* src, int count, uint8_t alpha);
// BlendRow of `count` copies of the one premultiplied pixel `src`.
void BlendPixelRow(uint32_t* dst, uint32_t src, int count, uint8_t alpha);
// Paints the premultiplied `colour` over `count` pixels of `dst`, each scaled
// by the green channel of the matching `mask` pixel (text drawn white on
// black: its coverage).
void BlendMaskRow(uint32_t* dst, const uint32_t* mask, int count, uint32_t colour);

// `width` x `height` pixels resampled from the `srcWidth` x `srcHeight`
// pixels at `src` (rows `srcStride` pixels apart). Smooth: a triangle filter
// as wide as the scale when shrinking, so that every source pixel counts, and
// linear interpolation when growing; otherwise the nearest pixel. The source
// is mirrored beyond its edges.
std::vector<uint32_t> Resample(const uint32_t* src, int srcWidth, int srcHeight, int srcStride,
                               int width, int height, bool smooth);

}  // namespace tk::pixels
