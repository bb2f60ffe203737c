/*
 * Appends a stamp trailer, chosen by selector, to a JPEG and writes the result out. LoadJpegToEoi
 * reads a file and cuts it at the end-of-image marker, found by walking the marker segments.
 * BuildStampedJpeg then appends the trailer of the first recipe whose selector matches, and
 * WriteBytesToFile stores the result through a part file and a rename. A trailer is either a
 * tagged segment, a segment holding two checksums of the bytes before it, a tag followed by the
 * MD5 of everything so far, or a fixed byte sequence.
 */
#include "engine/stamp.h"

#include "core/digest.h"
#include "core/paths.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Every tag, sequence, constant and recipe of the stamp lives here; verifiers
// read them back, so they never change.
enum class TrailerKind {
  kTagSegment,       // FF 02, length = tag + 2, tag
  kChecksumSegment,  // FF 02, length = payload, 16 hex digits from a CRC
  kDigestTag,        // tag, then the MD5 text of the image with that tag
  kSequence,         // fixed bytes, no header
};

enum class Checksum { kNone, kStandard, kStampPolynomial };

// One row per selector; the checksum kinds carry empty text, so their bytes and size go unused.
struct TrailerRecipe {
  unsigned selector;
  TrailerKind kind;
  const char* bytes;  // tag or sequence
  // An explicit byte count, so no terminating zero is appended.
  size_t size;
  Checksum checksum;
};

constexpr TrailerRecipe kRecipes[] = {
    {101, TrailerKind::kTagSegment, "LMV101", 6, Checksum::kNone},
    {102, TrailerKind::kChecksumSegment, "", 0, Checksum::kStandard},
    {103, TrailerKind::kDigestTag, "LMV103", 6, Checksum::kNone},
    {104, TrailerKind::kChecksumSegment, "", 0, Checksum::kStampPolynomial},
    {105, TrailerKind::kTagSegment, "LMV105", 6, Checksum::kNone},
    {106, TrailerKind::kTagSegment, "LMV106", 6, Checksum::kNone},
    {107, TrailerKind::kSequence, "LMV107SEAL", 10, Checksum::kNone},
    {108, TrailerKind::kTagSegment, "LMV108", 6, Checksum::kNone},
    {109, TrailerKind::kSequence, "LMV109VERIFIEDOK", 16, Checksum::kNone},
    {110, TrailerKind::kSequence, "LMV110SEAL", 10, Checksum::kNone},
};

// Mixed into the checksum payload: hex(crc ^ kChecksumConstant) then hex(crc).
constexpr uint32_t kChecksumConstant = 0x5A17C3E9u;

// High byte first; only the low 16 bits of value are written.
void AppendBigEndian16(std::vector<unsigned char>& bytes, uint32_t value) {
  bytes.push_back(static_cast<unsigned char>(value >> 8));
  bytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

void AppendText(std::vector<unsigned char>& bytes, const char* text, size_t size) {
  bytes.insert(bytes.end(), text, text + size);
}

bool AppendSegment(std::vector<unsigned char>& bytes, const std::string& payload,
                   uint32_t lengthValue) {
  // The length field is only two bytes wide.
  if (lengthValue > 0xFFFF)
    return false;
  bytes.push_back(0xFF);
  bytes.push_back(0x02);
  AppendBigEndian16(bytes, lengthValue);
  AppendText(bytes, payload.data(), payload.size());
  return true;
}

bool AppendTrailer(const TrailerRecipe& recipe, std::vector<unsigned char>& bytes) {
  switch (recipe.kind) {
    case TrailerKind::kTagSegment:
      // The length counts the tag plus the two length bytes, so LMV101 gives FF 02 00 08 followed
      // by its six tag bytes.
      return AppendSegment(bytes, std::string(recipe.bytes, recipe.size),
                           static_cast<uint32_t>(recipe.size + 2));
    case TrailerKind::kChecksumSegment: {
      // The checksum covers the whole buffer at this point, which is the image through its
      // end-of-image marker.
      const unsigned length = static_cast<unsigned>(bytes.size());
      const uint32_t crc = recipe.checksum == Checksum::kStandard
                               ? Crc32(bytes.data(), length)
                               : Crc32ForPolynomial(kStampCrcPolynomial, bytes.data(), length);
      // A checksum of zero is refused.
      if (crc == 0)
        return false;
      char payload[17];
      // Two 8-digit lowercase hex values, 16 characters in all; the array has a 17th byte for the
      // terminator snprintf writes, and only the 16 are kept.
      snprintf(payload, sizeof(payload), "%08x%08x", static_cast<unsigned>(crc ^ kChecksumConstant),
               static_cast<unsigned>(crc));
      return AppendSegment(bytes, std::string(payload, 16), 16);
    }
    case TrailerKind::kDigestTag: {
      // The tag is appended before hashing, so the digest covers the image plus the tag.
      AppendText(bytes, recipe.bytes, recipe.size);
      const std::string digest = Md5Hex(bytes.data(), static_cast<int>(bytes.size()));
      // A digest this short is treated as a failure.
      if (digest.size() <= 4)
        return false;
      AppendText(bytes, digest.data(), digest.size());
      return true;
    }
    case TrailerKind::kSequence:
      AppendText(bytes, recipe.bytes, recipe.size);
      return true;
  }
  return false;
}

bool IsStandaloneMarker(unsigned char marker) {
  // Markers that carry no length field: 01 and the restart markers D0 through D7.
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Skips entropy-coded data from `pos`: stuffed FF 00 and restart markers
// belong to it. Returns the offset of the next real marker, or the size.
size_t SkipScanData(const std::vector<unsigned char>& b, size_t pos) {
  for (; pos + 1 < b.size(); ++pos) {
    if (b[pos] != 0xFF)
      continue;
    // FF followed by 00, FF or a restart marker stays within the scan data, while any other
    // marker, e.g. FF D9, ends it at pos.
    const unsigned char next = b[pos + 1];
    if (next != 0x00 && next != 0xFF && !IsStandaloneMarker(next))
      return pos;
  }
  return b.size();
}

}  // namespace

size_t FindJpegImageEnd(const std::vector<unsigned char>& b) {
  // The data must start with FF D8; 0 means it is not a JPEG, or the walk failed.
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
    return 0;
  size_t pos = 2;
  while (pos + 1 < b.size()) {
    // Anything other than FF where a marker is expected means the data is malformed.
    if (b[pos] != 0xFF)
      return 0;
    const unsigned char marker = b[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD9)
      return pos + 2;
    if (IsStandaloneMarker(marker)) {
      pos += 2;
      continue;
    }
    // A second FF D8, or no room left for the length bytes, means the data is malformed.
    if (marker == 0xD8 || pos + 3 >= b.size())
      return 0;
    // A big-endian length that includes its own two bytes; FF DB 00 43 spans 2 + 67 bytes.
    const size_t length = size_t(b[pos + 2]) << 8 | b[pos + 3];
    if (length < 2 || pos + 2 + length > b.size())
      return 0;
    pos += 2 + length;
    // After the scan header, the entropy-coded data is skipped up to the next real marker.
    if (marker == 0xDA)
      pos = SkipScanData(b, pos);
  }
  // Running out of data before FF D9 counts as failure.
  return 0;
}

bool LoadJpegToEoi(const std::wstring& path, std::vector<unsigned char>& bytes) {
  bytes.clear();
  if (path.empty())
    return false;
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  if (!file.is_open())
    return false;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // Files under 128 bytes are refused.
  if (!file || size < 128)
    return false;
  file.seekg(0, std::ios::beg);
  unsigned char start[2] = {};
  file.read(reinterpret_cast<char*>(start), 2);
  if (file.gcount() != 2 || start[0] != 0xFF || start[1] != 0xD8)
    return false;
  // The whole file is read first, then cut at the end-of-image marker.
  bytes.resize(static_cast<size_t>(size));
  file.seekg(0, std::ios::beg);
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!file || file.gcount() != size) {
    bytes.clear();
    return false;
  }
  const size_t end = FindJpegImageEnd(bytes);
  if (end == 0) {
    bytes.clear();
    return false;
  }
  // Any bytes after the end-of-image marker are dropped, including a trailer appended earlier.
  bytes.resize(end);
  return true;
}

bool BuildStampedJpeg(unsigned selector, const std::wstring& input,
                      std::vector<unsigned char>& bytes) {
  if (!LoadJpegToEoi(input, bytes))
    return false;
  // A selector with no recipe, or a trailer that fails, clears bytes and returns false.
  for (const TrailerRecipe& recipe : kRecipes) {
    if (recipe.selector != selector)
      continue;
    if (AppendTrailer(recipe, bytes))
      return true;
    break;
  }
  bytes.clear();
  return false;
}

bool WriteBytesToFile(const std::wstring& path, const std::vector<unsigned char>& bytes) {
  // Writing to a part file and then renaming means path never holds a half-written file.
  const std::wstring part = PartFileName(path);
  {
    std::ofstream file(std::filesystem::path(part), std::ios::binary | std::ios::trunc);
    if (!file.is_open())
      return false;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Leaving the scope closes the stream, so the size is checked after the flush, which catches
  // short writes; on any failure the part file is deleted.
  if (GetFileSize64(part) != bytes.size() ||
      !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(part.c_str());
    return false;
  }
  // A final size check on the renamed target.
  return GetFileSize64(path) == bytes.size();
}
