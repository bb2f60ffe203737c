#include "engine/jpeg_exif.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kOrientationTag = 274;

uint32_t Read16(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 8 | p[1]) : (uint32_t(p[1]) << 8 | p[0]);
}

uint32_t Read32(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (Read16(p, true) << 16 | Read16(p + 2, true))
                   : (Read16(p + 2, false) << 16 | Read16(p, false));
}

// The orientation entry of IFD0 in a TIFF block (an Exif segment's body).
int OrientationInTiff(const unsigned char* tiff, size_t size) {
  if (size < 8)
    return 0;
  bool bigEndian;
  if (memcmp(tiff, "MM", 2) == 0)
    bigEndian = true;
  else if (memcmp(tiff, "II", 2) == 0)
    bigEndian = false;
  else
    return 0;
  if (Read16(tiff + 2, bigEndian) != 42)
    return 0;
  const uint32_t ifd = Read32(tiff + 4, bigEndian);
  if (ifd > size - 2)
    return 0;
  const uint32_t count = Read16(tiff + ifd, bigEndian);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
    if (entry + 12 > size)
      return 0;
    if (Read16(tiff + entry, bigEndian) != kOrientationTag)
      continue;
    const bool isOneShort =
        Read16(tiff + entry + 2, bigEndian) == 3 && Read32(tiff + entry + 4, bigEndian) == 1;
    return isOneShort ? static_cast<int>(Read16(tiff + entry + 8, bigEndian)) : 0;
  }
  return 0;
}

}  // namespace

int ReadJpegExifOrientation(const std::vector<unsigned char>& b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
    return 0;
  size_t pos = 2;
  // Segments before the first scan; stop at anything that is not one.
  while (pos + 4 <= b.size() && b[pos] == 0xFF) {
    const unsigned char marker = b[pos + 1];
    if (marker == 0xDA || marker == 0xD9)
      return 0;
    const size_t length = size_t(b[pos + 2]) << 8 | b[pos + 3];
    if (length < 2 || pos + 2 + length > b.size())
      return 0;
    const unsigned char* body = b.data() + pos + 4;
    const size_t bodySize = length - 2;
    if (marker == 0xE1 && bodySize > 6 && memcmp(body, "Exif\0\0", 6) == 0)
      return OrientationInTiff(body + 6, bodySize - 6);
    pos += 2 + length;
  }
  return 0;
}
