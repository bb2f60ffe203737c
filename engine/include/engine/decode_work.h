#pragma once
// The decoding work a JPEG may take, one bound for the program's import and
// the engines: scans times pixels, at most ten scans of 40 megapixels. The
// bound was measured on the slowest data of each coding: ten dense Huffman
// scans of 40 megapixels decode in about 3 s, while one dense arithmetic-coded
// scan of 40 megapixels takes 15 to 17 s, about 60 Huffman scans' worth; an
// arithmetic-coded scan (SOF9 to SOF15) so counts 64 times.

#include <cstdint>

inline constexpr std::uint64_t kMaxScanPixels = 400'000'000;
inline constexpr std::uint64_t kArithmeticScanWeight = 64;

// True when `scans` scans of width x height are within kMaxScanPixels; no
// product overflows.
constexpr bool IsWithinScanWork(std::uint64_t width, std::uint64_t height, std::uint64_t scans,
                                bool arithmetic) {
  if (width == 0 || height == 0)
    return true;
  if (width > kMaxScanPixels / height)
    return scans == 0;
  const std::uint64_t weighted = width * height * (arithmetic ? kArithmeticScanWeight : 1);
  return scans <= kMaxScanPixels / weighted;
}
