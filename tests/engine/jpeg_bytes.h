#pragma once
// Small hand-made JPEG byte streams: the structure the stamp walks, no pixels.

#include <string>

namespace jpeg_bytes {

// APP1 "Exif" segment that embeds a complete thumbnail, FF D8 ... FF D9.
inline std::string ExifWithThumbnail() {
  const std::string thumbnail = std::string("\xFF\xD8\xFF\xDA\x00\x04\x11\x22\x33\xFF\xD9", 11);
  const std::string body = std::string("Exif\0\0", 6) + thumbnail + std::string(20, '\x44');
  return std::string("\xFF\xE1", 2) + char((body.size() + 2) >> 8) +
         char((body.size() + 2) & 0xFF) + body;
}

// A quantisation-table segment, to bring the file above 128 bytes.
inline std::string QuantTable() {
  return std::string("\xFF\xDB\x00\x43", 4) + std::string(65, '\x01');
}

// Scan header and entropy-coded data holding a stuffed FF 00 and a restart marker.
inline std::string Scan() {
  return std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) +
         std::string("\x12\x34\xFF\x00\x56\xFF\xD0\x78\x9A\xBC", 10);
}

inline const std::string kSoi("\xFF\xD8", 2);
inline const std::string kEoi("\xFF\xD9", 2);

// A complete small JPEG whose own end marker is the last pair.
inline std::string Image() {
  return kSoi + ExifWithThumbnail() + QuantTable() + Scan() + kEoi;
}

}  // namespace jpeg_bytes
