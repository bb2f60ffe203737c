#pragma once
// A photo's bytes (JPEG, PNG or WebP) made into the work copy's bytes: an
// upright JPEG whose longer side is at most kWorkCopySide pixels. The header
// is judged first (image_size.h); the decode then runs at a reduced scale
// where the format allows it (DCT scaling, WebP's scaled decode), rows are
// averaged down as they come (a PNG is never held whole), and any warning of
// a decoder (data that end before the image does) fails it, as it fails the
// engines. No file, no window: bytes in, bytes out.

#include <cstdint>
#include <string>
#include <vector>

// The longer side of the work copy.
inline constexpr std::uint32_t kWorkCopySide = 2000;
// Memory a decode may hold beyond its rows: a progressive JPEG's
// coefficients, an interlaced PNG's or a lossless WebP's whole image.
inline constexpr std::uint64_t kMaxDecodeBufferBytes = 160ull << 20;

// Why an import failed: the step ("open", "read", "header", "decode",
// "write") and what went wrong there, for the log; and when the photo itself
// is refused (its kind of file, its size, its coding), the text that tells
// the user what is wrong with it, which no retry changes.
struct ImportFailure {
  std::wstring step;
  std::wstring error;
  std::wstring refusal;
};

// The work copy's size for a photo of width x height: the longer side
// limited to kWorkCopySide, the other in proportion (at least 1).
void WorkCopySize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                  std::uint32_t& outHeight);

// Fills `jpeg` with the work copy of `photo`; false with `failure` set.
bool DecodeWorkCopy(const std::vector<unsigned char>& photo, std::vector<unsigned char>& jpeg,
                    ImportFailure& failure);
