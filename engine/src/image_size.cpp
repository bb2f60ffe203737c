/*
 * Reads the width and height that a JPEG, PNG or WebP header declares, without decoding any
 * pixels, and judges them against the caps. ReadDeclaredSize picks the format by the file's first
 * bytes and hands the whole buffer to one reader. IsDecodable answers yes or no, while
 * JudgePhotoSize returns a verdict that names the first check that failed. For a JPEG, both take
 * the scan count that CountJpegScans found in the same bytes.
 */
#include "engine/image_size.h"

#include <cstring>

#include "engine/jpeg_scans.h"
#include "jpeg_markers.h"

namespace {

// Big-endian 16 bits: bytes 01 2C give 300.
std::uint32_t Big16(const unsigned char* p) {
  return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t Big32(const unsigned char* p) {
  return Big16(p) << 16 | Big16(p + 2);
}

// Little-endian over `bytes` bytes, with the last byte the highest: 10 02 00 read as 3 bytes gives
// 0x000210, which is 528.
std::uint32_t Little(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | p[i];
  return value;
}

// Frame headers: SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(unsigned char code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool ReadJpegSize(const std::vector<unsigned char>& bytes, DeclaredSize& size) {
  JpegMarkerWalk walk(bytes.data(), bytes.size());
  JpegMarker m;
  // Only markers before the first scan header are looked at, so a frame header found after the
  // image data is never taken.
  while (walk.Next(m) && m.code != 0xDA) {
    if (!IsFrameHeader(m.code))
      continue;
    // The frame header body is precision (1 byte), height (2 bytes at +1) and width (2 bytes at
    // +3). Fewer than 5 bytes cannot hold both sides, so the file is rejected rather than the
    // search going on.
    if (m.size < 5)
      return false;
    // SOF9 to SOF15 code arithmetically.
    size = {Big16(m.body + 3), Big16(m.body + 1), m.code >= 0xC9};
    return true;
  }
  return false;
}

bool ReadPngSize(const std::vector<unsigned char>& bytes, DeclaredSize& size) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (bytes.size() < 24 || memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return false;
  // After the 8-byte signature come the chunk length (bytes 8-11), "IHDR" (12-15), the width at 16
  // and the height at 20.
  size = {Big32(bytes.data() + 16), Big32(bytes.data() + 20), false};
  return true;
}

bool ReadWebpSize(const std::vector<unsigned char>& bytes, DeclaredSize& size) {
  // The first chunk's name and length, then its bytes that hold the size.
  const auto body = [&bytes](const char* name, size_t need) -> const unsigned char* {
    // Bytes 12-15 name the first chunk and 16-19 give its length; its body starts at 20. A null
    // result means the name differs or the body is shorter than `need`.
    return bytes.size() >= 20 + need && memcmp(bytes.data() + 12, name, 4) == 0 ? bytes.data() + 20
                                                                                : nullptr;
  };
  if (const unsigned char* b = body("VP8X", 10)) {  // canvas size less one, 24 bits each
    // Each side is stored minus one: a stored 0x0003BF gives 960.
    size = {Little(b + 4, 3) + 1, Little(b + 7, 3) + 1, false};
    return true;
  }
  if (const unsigned char* b = body("VP8L", 5)) {  // signature 0x2F, 14 bits each less one
    const std::uint32_t bits = Little(b + 1, 4);
    // Bits 0-13 hold the width minus one and bits 14-27 the height minus one. The size is filled
    // in even when the signature byte is wrong, but the result is then false.
    size = {(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, false};
    return b[0] == 0x2F;
  }
  if (const unsigned char* b = body("VP8 ", 10)) {  // frame tag, start code, 14 bits each
    // The top 2 bits of each 16-bit side are a scale code, so they are masked off to leave 14
    // bits.
    size = {Little(b + 6, 2) & 0x3FFF, Little(b + 8, 2) & 0x3FFF, false};
    return b[3] == 0x9D && b[4] == 0x01 && b[5] == 0x2A;
  }
  return false;
}

}  // namespace

bool ReadDeclaredSize(const std::vector<unsigned char>& bytes, DeclaredSize& size) {
  const unsigned char* b = bytes.data();
  // The order of checks fixes the format: JPEG by FF D8 FF, PNG by its 8-byte signature, WebP by
  // RIFF....WEBP. Anything else has no declared size.
  if (bytes.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
    return ReadJpegSize(bytes, size);
  if (bytes.size() >= 8 && memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
    return ReadPngSize(bytes, size);
  if (bytes.size() >= 12 && memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "WEBP", 4) == 0)
    return ReadWebpSize(bytes, size);
  return false;
}

bool IsDecodable(const DeclaredSize& size, std::uint64_t scans) {
  // The product is taken in 64 bits, so two 32-bit sides cannot wrap before the pixel cap is
  // checked.
  const std::uint64_t pixels = std::uint64_t(size.width) * size.height;
  return size.width != 0 && size.height != 0 && size.width <= kMaxImageSide &&
         size.height <= kMaxImageSide && pixels <= kMaxImagePixels &&
         IsWithinScanWork(size.width, size.height, scans, size.arithmetic);
}

PhotoVerdict JudgePhotoSize(const DeclaredSize& size, std::uint64_t scans) {
  // Checks run in order: a missing side first, then the side and pixel caps, then the scan work.
  // The first one that fails names the verdict.
  if (size.width == 0 || size.height == 0)
    return PhotoVerdict::kNoSize;
  if (size.width > kMaxPhotoSide || size.height > kMaxPhotoSide ||
      std::uint64_t(size.width) * size.height > kMaxPhotoPixels)
    return PhotoVerdict::kTooLarge;
  if (scans > kMaxJpegScans || !IsWithinScanWork(size.width, size.height, scans, size.arithmetic))
    return PhotoVerdict::kTooManyScans;
  return PhotoVerdict::kOpens;
}
