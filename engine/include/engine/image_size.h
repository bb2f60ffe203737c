#pragma once
// The pixel size a JPEG, PNG or WebP declares in its header, read from its
// bytes before any decoder allocates, against the one pixel cap the program
// and the engines share.

#include <cstdint>
#include <vector>

// The engines' caps: 40 megapixels, 20000 pixels a side.
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;
inline constexpr std::uint32_t kMaxImageSide = 20000;
// Decoding work a JPEG may take, as in the engines: scans times pixels, at
// most ten scans of the largest image; an arithmetic-coded scan counts eight
// times, its decoding being that much slower.
inline constexpr std::uint64_t kMaxScanPixels = 10 * kMaxImagePixels;
inline constexpr std::uint64_t kArithmeticScanWeight = 8;

struct DeclaredSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool arithmetic = false;  // a JPEG whose frame is arithmetic-coded
};

// The size of a JPEG (its first frame header), PNG (IHDR) or WebP (VP8, VP8L
// or VP8X); false for any other bytes or a header that ends early.
bool ReadDeclaredSize(const std::vector<unsigned char>& bytes, DeclaredSize& size);

// Neither side 0 nor above kMaxImageSide, kMaxImagePixels at most, and
// `scans` scans of it within kMaxScanPixels.
bool IsDecodable(const DeclaredSize& size, std::uint64_t scans);
