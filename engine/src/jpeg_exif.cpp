/*
 * Finds the EXIF orientation (tag 274) in IFD0 of a TIFF block, either one inside a JPEG's APP1
 * "Exif" segment or one handed in directly, with or without the "Exif\0\0" prefix. IsTiff checks
 * the block header and finds IFD0, then OrientationInIfd scans its entries. Every malformed,
 * missing or non-SHORT case gives 0, which is outside the 1-8 range of orientations.
 */
#include "engine/jpeg_exif.h"

#include <cstdint>
#include <cstring>

#include "jpeg_markers.h"

namespace {

constexpr uint32_t kOrientationTag = 274;
constexpr unsigned char kApp1 = 0xE1, kScan = 0xDA;

// "MM" blocks are big-endian and "II" blocks little-endian: bytes 01 12 give 274 big-endian and
// 4609 little-endian.
uint32_t Read16(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 8 | p[1]) : (uint32_t(p[1]) << 8 | p[0]);
}

uint32_t Read32(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (Read16(p, true) << 16 | Read16(p + 2, true))
                   : (Read16(p + 2, false) << 16 | Read16(p, false));
}

// A TIFF block with a byte order, the number 42 and an IFD0 (its entry count)
// inside the block.
bool IsTiff(const unsigned char* tiff, size_t size, bool& bigEndian, uint32_t& ifd) {
  if (size < 8)
    return false;
  if (memcmp(tiff, "MM", 2) == 0)
    bigEndian = true;
  else if (memcmp(tiff, "II", 2) == 0)
    bigEndian = false;
  else
    return false;
  ifd = Read32(tiff + 4, bigEndian);
  // The IFD offset must leave room for its own 2-byte entry count inside the block. Because size
  // is at least 8 here, size - 2 cannot wrap.
  return Read16(tiff + 2, bigEndian) == 42 && ifd >= 8 && ifd <= size - 2;
}

// The orientation entry of IFD0: one SHORT, or 0.
int OrientationInIfd(const unsigned char* tiff, size_t size, bool bigEndian, uint32_t ifd) {
  const uint32_t count = Read16(tiff + ifd, bigEndian);
  for (uint32_t i = 0; i < count; ++i) {
    // Each entry is 12 bytes: tag, type, count and a 4-byte value field. An entry that runs past
    // the block's end stops the search with 0.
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

int ReadJpegExifOrientation(const std::vector<unsigned char>& jpeg) {
  JpegMarkerWalk walk(jpeg.data(), jpeg.size());
  JpegMarker m;
  // The first APP1 Exif segment holding a valid TIFF block decides the answer, even when it has no
  // orientation entry. Segments after the first scan header are never read.
  while (walk.Next(m) && m.code != kScan) {
    if (m.code != kApp1 || m.size < 6 || memcmp(m.body, "Exif\0\0", 6) != 0)
      continue;
    bool bigEndian = false;
    uint32_t ifd = 0;
    if (IsTiff(m.body + 6, m.size - 6, bigEndian, ifd))
      return OrientationInIfd(m.body + 6, m.size - 6, bigEndian, ifd);
  }
  return 0;
}

int ReadTiffOrientation(const unsigned char* data, size_t size) {
  // The prefix is optional, so a bare TIFF block is accepted as well.
  if (size >= 6 && memcmp(data, "Exif\0\0", 6) == 0)
    data += 6, size -= 6;
  bool bigEndian = false;
  uint32_t ifd = 0;
  return IsTiff(data, size, bigEndian, ifd) ? OrientationInIfd(data, size, bigEndian, ifd) : 0;
}
