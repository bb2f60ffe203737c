#pragma once
// Decoding of JPEG (baseline, progressive, CMYK), PNG and WebP, and encoding
// without any metadata (no EXIF, no thumbnail). Bytes in, pixels out.
#include <cstdint>
#include <vector>

#include "engine/decode_work.h"
#include "image.h"
#include "io.h"
#include "png_writer.h"

namespace imaging {

enum class Format { Unknown, Jpeg, Png, Webp };

struct Decoded {
  Image image;  // 3 channels, or 4 when the file has alpha
  Format format = Format::Unknown;
  int orientation = 1;  // EXIF orientation, 1 when absent or unusable
};

// Scans a JPEG may have: standard progressive files have 10 or fewer, and
// libjpeg's scan scripts allow 100. Each scan is a pass over its components'
// blocks, so a crafted file of hundreds of nearly empty scans would take
// minutes to decode.
constexpr int kMaxJpegScans = 100;
// Decoding work a JPEG may take: the program's own bound (scans times
// pixels, an arithmetic-coded scan weighted for its slower decoding).
constexpr int64_t kMaxScanPixels = int64_t(::kMaxScanPixels);
constexpr int64_t kArithmeticScanWeight = int64_t(::kArithmeticScanWeight);

Format SniffFormat(const std::vector<uint8_t>& bytes);
// Throws Error for anything that is not a whole, sane image of at most
// maxPixels (the fuzz target decodes 2 megapixels at most).
Decoded Decode(const std::vector<uint8_t>& bytes, int64_t maxPixels = kMaxPixels);

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);  // alpha dropped
std::vector<uint8_t> EncodePng(const Image& image,
                               PngCompression compression = PngCompression::kFast);
// The same file handed to sink as it is made; throws Error when the sink refuses.
void EncodePng(const Image& image, PngCompression compression, const ByteSink& sink);
std::vector<uint8_t> EncodeWebp(const Image& image, bool lossless, int quality);

// Best quality (searched by bisection) whose file fits in maxBytes; empty when
// not even the lowest quality fits, and then `smallest` (when given) holds the
// size in bytes of the lowest quality's file.
std::vector<uint8_t> EncodeJpegWithin(const Image& image, uint64_t maxBytes,
                                      uint64_t* smallest = nullptr);
std::vector<uint8_t> EncodeWebpWithin(const Image& image, uint64_t maxBytes);

// EXIF orientation (1..8) of a TIFF-structured EXIF block ("Exif\0\0" prefix
// optional): the IFD0 orientation entry when it is one SHORT of 1 to 8, else 1.
int ParseExifOrientation(const uint8_t* data, size_t size);
// EXIF orientation of a JPEG: that of the first Exif segment before the first
// scan whose TIFF header is valid (later ones are not read), or 1. Markers are
// found as a lenient decoder finds them (bytes before an FF and a marker code
// skipped, a length below 2 read as an empty segment).
int JpegExifOrientation(const uint8_t* data, size_t size);
// Pixels turned so that an EXIF orientation becomes 1.
Image ApplyOrientation(const Image& image, int orientation);

}  // namespace imaging
