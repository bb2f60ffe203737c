#pragma once
// The pixel size a JPEG, PNG or WebP declares in its header, read from its
// bytes before any decoder allocates, against the caps of the engines and of
// the program's import.

#include <cstdint>
#include <vector>

#include "engine/decode_work.h"

// The engines' caps: 40 megapixels, 20000 pixels a side.
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;
inline constexpr std::uint32_t kMaxImageSide = 20000;
// What the import opens: 200 megapixels, 16384 pixels a side (a phone's
// largest photos are 16320 x 12240).
inline constexpr std::uint64_t kMaxPhotoPixels = 200'000'000;
inline constexpr std::uint32_t kMaxPhotoSide = 16384;

struct DeclaredSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool arithmetic = false;  // a JPEG whose frame is arithmetic-coded
};

// The size of a JPEG (its first frame header), PNG (IHDR) or WebP (VP8, VP8L
// or VP8X); false for any other bytes or a header that ends early.
bool ReadDeclaredSize(const std::vector<unsigned char>& bytes, DeclaredSize& size);

// Neither side 0 nor above kMaxImageSide, kMaxImagePixels at most, and
// `scans` scans of it within the decoding work bound.
bool IsDecodable(const DeclaredSize& size, std::uint64_t scans);

// What keeps the import from opening a photo of this size and scan count
// (0 for a PNG or WebP).
enum class PhotoVerdict {
  kOpens,
  kNoSize,       // a side of 0: no image at all
  kTooLarge,     // a side above kMaxPhotoSide or more than kMaxPhotoPixels
  kTooManyScans, // more than kMaxJpegScans, or past the decoding work bound
};
PhotoVerdict JudgePhotoSize(const DeclaredSize& size, std::uint64_t scans);
