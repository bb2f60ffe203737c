// The engines' decoding front (JPEG, PNG, WebP): an image is either refused
// with an Error or comes back whole and within the size limits, in the format
// its first bytes name, with a usable orientation that turns it correctly. A
// JPEG the engines decode has a scan count the program accepts too.
//
// Images are decoded up to 2 megapixels: larger ones come near the one-second
// time-out just filling their buffers on a busy machine, while at this size
// work out of proportion to the pixels (thousands of scans) still shows.
#include "codec.h"
#include "engine/jpeg_scans.h"
#include "support.h"

namespace {

constexpr int64_t kPixels = 1 << 21;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  imaging::Decoded decoded;
  try {
    decoded = imaging::Decode(bytes, kPixels);
  } catch (const imaging::Error&) {
    return 0;
  }
  const imaging::Image& image = decoded.image;
  FUZZ_CHECK(decoded.format != imaging::Format::Unknown);
  FUZZ_CHECK(decoded.format == imaging::SniffFormat(bytes));
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.width <= imaging::kMaxSide && image.height <= imaging::kMaxSide);
  FUZZ_CHECK(int64_t(image.width) * image.height <= kPixels);
  FUZZ_CHECK(image.channels == 3 || image.channels == 4);
  FUZZ_CHECK(image.pixels.size() == size_t(image.width) * image.height * image.channels);
  FUZZ_CHECK(decoded.orientation >= 1 && decoded.orientation <= 8);
  if (decoded.format == imaging::Format::Jpeg) {
    const size_t scans = CountJpegScans(bytes);
    FUZZ_CHECK(scans >= 1 && scans <= ::kMaxJpegScans);
  }
  const imaging::Image upright = imaging::ApplyOrientation(image, decoded.orientation);
  const bool swapped = decoded.orientation >= 5;
  FUZZ_CHECK(upright.width == (swapped ? image.height : image.width));
  FUZZ_CHECK(upright.height == (swapped ? image.width : image.height));
  FUZZ_CHECK(upright.pixels.size() == image.pixels.size());
  return 0;
}
