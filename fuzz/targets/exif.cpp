// EXIF orientation: the program's reader of a JPEG's APP1 segment and the
// engines' reader of a TIFF block (a JPEG APP1 body or a WebP EXIF chunk).
// The engines' reader gives 1 to 8; where the program's reader finds a usable
// orientation in the first Exif segment, the engines' reader agrees.
#include <cstring>

#include "codec.h"
#include "engine/jpeg_exif.h"
#include "support.h"

namespace {

// The body of the first Exif APP1 segment before the scan, or none.
bool FirstExifBody(const std::vector<unsigned char>& b, size_t& at, size_t& length) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
    return false;
  size_t pos = 2;
  while (pos + 4 <= b.size() && b[pos] == 0xFF && b[pos + 1] != 0xDA && b[pos + 1] != 0xD9) {
    const size_t segment = size_t(b[pos + 2]) << 8 | b[pos + 3];
    if (segment < 2 || pos + 2 + segment > b.size())
      return false;
    if (b[pos + 1] == 0xE1 && segment - 2 > 6 && memcmp(&b[pos + 4], "Exif\0\0", 6) == 0) {
      at = pos + 4;
      length = segment - 2;
      return true;
    }
    pos += 2 + segment;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int block = imaging::ParseExifOrientation(data, size);
  FUZZ_CHECK(block >= 1 && block <= 8);

  const std::vector<unsigned char> jpeg(data, data + size);
  const int orientation = ReadJpegExifOrientation(jpeg);
  FUZZ_CHECK(orientation >= 0 && orientation <= 0xFFFF);
  size_t at = 0, length = 0;
  if (!FirstExifBody(jpeg, at, length)) {
    FUZZ_CHECK(orientation == 0);
    return 0;
  }
  if (orientation >= 1 && orientation <= 8)
    FUZZ_CHECK(imaging::ParseExifOrientation(&jpeg[at], length) == orientation);
  return 0;
}
