#pragma once
// Decoding of JPEG (baseline, progressive, CMYK), PNG and WebP, and encoding
// without any metadata (no EXIF, no thumbnail). Bytes in, pixels out.
#include <cstdint>
#include <vector>

#include "image.h"

namespace imaging {

enum class Format { Unknown, Jpeg, Png, Webp };

struct Decoded {
  Image image;  // 3 channels, or 4 when the file has alpha
  Format format = Format::Unknown;
  int orientation = 1;  // EXIF orientation, 1 when absent or unusable
};

Format SniffFormat(const std::vector<uint8_t>& bytes);
// Throws Error for anything that is not a whole, sane image.
Decoded Decode(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);  // alpha dropped
// kStored: no compression, for a large work file that the next step reads at
// once (several times faster to write and read, about four times the size).
enum class PngCompression { kFast, kStored };
std::vector<uint8_t> EncodePng(const Image& image,
                               PngCompression compression = PngCompression::kFast);
std::vector<uint8_t> EncodeWebp(const Image& image, bool lossless, int quality);

// Best quality (searched by bisection) whose file fits in maxBytes; empty when
// not even the lowest quality fits.
std::vector<uint8_t> EncodeJpegWithin(const Image& image, uint64_t maxBytes);
std::vector<uint8_t> EncodeWebpWithin(const Image& image, uint64_t maxBytes);

// EXIF orientation (1..8) of a TIFF-structured EXIF block ("Exif\0\0" prefix optional).
int ParseExifOrientation(const uint8_t* data, size_t size);
// Pixels turned so that an EXIF orientation becomes 1.
Image ApplyOrientation(const Image& image, int orientation);

}  // namespace imaging
