// The engines' decoding front (JPEG, PNG, WebP): an image is either refused
// with an Error or comes back whole and within the size limits, in the format
// its first bytes name, with a usable orientation that turns it correctly.
#include "codec.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  imaging::Decoded decoded;
  try {
    decoded = imaging::Decode(bytes);
  } catch (const imaging::Error&) {
    return 0;
  }
  const imaging::Image& image = decoded.image;
  FUZZ_CHECK(decoded.format != imaging::Format::Unknown);
  FUZZ_CHECK(decoded.format == imaging::SniffFormat(bytes));
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.width <= imaging::kMaxSide && image.height <= imaging::kMaxSide);
  FUZZ_CHECK(int64_t(image.width) * image.height <= imaging::kMaxPixels);
  FUZZ_CHECK(image.channels == 3 || image.channels == 4);
  FUZZ_CHECK(image.pixels.size() == size_t(image.width) * image.height * image.channels);
  FUZZ_CHECK(decoded.orientation >= 1 && decoded.orientation <= 8);
  if (int64_t(image.width) * image.height <= 1 << 20) {
    const imaging::Image upright = imaging::ApplyOrientation(image, decoded.orientation);
    const bool swapped = decoded.orientation >= 5;
    FUZZ_CHECK(upright.width == (swapped ? image.height : image.width));
    FUZZ_CHECK(upright.height == (swapped ? image.width : image.height));
    FUZZ_CHECK(upright.pixels.size() == image.pixels.size());
  }
  return 0;
}
