/*
 * Tests the JPEG helpers behind stamping: FindJpegImageEnd, LoadJpegToEoi, BuildStampedJpeg and
 * WriteBytesToFile. Small images come from the jpeg_bytes builders and real ones from the test
 * data; each is written to a TempFolder and read back. Finding the end means walking marker
 * segments, so an end marker inside an Exif thumbnail or an old trailer must not stop the search.
 * Loading keeps the bytes up to that end, and stamping appends a per-selector trailer to exactly
 * those bytes, so any earlier trailer is cut off first.
 */
#include "engine/stamp.h"

#include "core/digest.h"
#include "image_support.h"
#include "jpeg_bytes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A file that cannot be opened gives an empty string, which the callers assert against.
std::string ReadFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Gives eight lowercase hex digits, zero-padded; nine chars leave room for the terminator, so 0x1a
// gives "0000001a".
std::string Hex8(uint32_t value) {
  char text[9];
  snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

TEST(LoadJpegToEoi, KeepsTheImageUpToItsOwnEndMarker) {
  using namespace jpeg_bytes;
  TempFolder dir;
  const std::string image = Image();
  // Well-formed files of 128 and 127 bytes: an APP0 segment sized to fit.
  auto sized = [](size_t total) {
    // Total minus SOI (2), the APP0 marker and length (4), the scan and EOI (2). The length counts
    // its own two bytes, hence content + 2. Only the low length byte is set, so this holds while
    // content + 2 stays below 256.
    const size_t content = total - 2 - 4 - Scan().size() - 2;
    return kSoi + "\xFF\xE0" + char(0) + char(content + 2) + std::string(content, 'a') + Scan() +
           kEoi;
  };
  struct Case {
    const char* name;
    std::string content;
    bool ok;
    std::string kept;
  };
  // The 127-byte row shows a file shorter than 128 bytes is refused even when well formed.
  const Case cases[] = {
      {"whole image", image, true, image},
      {"bytes after the end marker dropped", image + "OLDTRAILER\xFF\xD9", true, image},
      {"thumbnail end marker is not the image's", image, true, image},
      {"exactly 128 bytes", sized(128), true, sized(128)},
      {"127 bytes", sized(127), false, ""},
      {"no start marker", "\xFF\xD9" + image.substr(2), false, ""},
      {"start marker but no end marker", kSoi + std::string(200, '\0'), false, ""},
      {"segment length past the end", kSoi + QuantTable() + QuantTable() + "\xFF\xE0\x40\x00",
       false, ""},
  };
  for (const Case& c : cases) {
    const std::wstring path = dir / L"in.jpg";
    ASSERT_TRUE(WriteBytes(path, c.content)) << c.name;
    // Prefilled, so the checks show the output is replaced on success and emptied on failure,
    // never appended to.
    Bytes bytes{1, 2, 3};
    EXPECT_EQ(LoadJpegToEoi(path, bytes), c.ok) << c.name;
    EXPECT_EQ(bytes, ToBytes(c.kept)) << c.name;
  }
  Bytes bytes{1};
  EXPECT_FALSE(LoadJpegToEoi(dir / L"missing.jpg", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(LoadJpegToEoi(L"", bytes));
}

TEST(FindJpegImageEnd, WalksSegmentsNotBytes) {
  using namespace jpeg_bytes;
  const std::string image = Image();
  EXPECT_EQ(FindJpegImageEnd(ToBytes(image)), image.size());
  // A naive search would stop inside the Exif segment.
  EXPECT_LT(image.find("\xFF\xD9"), image.size() - 2);
  // An extra 0xFF before a marker is fill, which the walk must step over.
  const std::string fill = kSoi + "\xFF\xFF" + QuantTable() + Scan() + kEoi;
  EXPECT_EQ(FindJpegImageEnd(ToBytes(fill)), fill.size());
  // No end marker, or no start marker at all, gives 0.
  EXPECT_EQ(FindJpegImageEnd(ToBytes(kSoi + QuantTable() + Scan())), 0u);
  EXPECT_EQ(FindJpegImageEnd(ToBytes("\x89PNG\r\n")), 0u);
}

TEST(FindJpegImageEnd, RealFiles) {
  for (const std::wstring& path :
       {Portrait(L"frontal-plain-01-woman-white.jpg"), TestData(L"engines\\progressive.jpg"),
        TestData(L"engines\\cmyk.jpg"), TestData(L"engines\\orient_6.jpg")}) {
    const std::string bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(FindJpegImageEnd(ToBytes(bytes)), bytes.size()) << path;
  }
}

// A camera photo carries a complete JPEG thumbnail in its Exif segment; the
// stamp goes after the photo, not after the thumbnail.
TEST(LoadJpegToEoi, PhotoWithAnExifThumbnail) {
  TempFolder dir;
  const std::string photo = ReadFile(Portrait(L"frontal-plain-01-woman-white.jpg"));
  const std::string thumbnail = ReadFile(TestData(L"engines\\orient_1.jpg"));
  ASSERT_FALSE(photo.empty());
  ASSERT_FALSE(thumbnail.empty());
  const std::string body = std::string("Exif\0\0", 6) + thumbnail;
  // The APP1 length is big-endian and counts its own two bytes. Inserting right after SOI puts the
  // thumbnail's end marker before the photo's.
  const std::string app1 = std::string("\xFF\xE1", 2) + char((body.size() + 2) >> 8) +
                           char((body.size() + 2) & 0xFF) + body;
  const std::string withThumbnail = photo.substr(0, 2) + app1 + photo.substr(2);
  const std::wstring path = dir / L"camera.jpg";
  ASSERT_TRUE(WriteBytes(path, withThumbnail + "trailing"));
  Bytes bytes;
  ASSERT_TRUE(LoadJpegToEoi(path, bytes));
  EXPECT_EQ(bytes, ToBytes(withThumbnail));
}

TEST(BuildStampedJpeg, AppendsEachSelectorsTrailerByteForByte) {
  TempFolder dir;
  const std::string image = jpeg_bytes::Image();
  const std::wstring input = dir / L"in.jpg";
  // An older trailer is cut off before stamping.
  ASSERT_TRUE(WriteBytes(input, image + "\xFF\x02\x00\x08OLDTAG"));
  // Checksums cover the image alone, since the old trailer is dropped before stamping.
  const uint32_t crc = Crc32(image.data(), static_cast<unsigned>(image.size()));
  const uint32_t crcOwn =
      Crc32ForPolynomial(kStampCrcPolynomial, image.data(), static_cast<unsigned>(image.size()));
  // The digest runs over the image followed by the same six bytes that open the 103 trailer.
  const std::string md5 = Md5Hex((image + "LMV103").data(), static_cast<int>(image.size() + 6));
  struct Case {
    unsigned selector;
    std::string trailer;
  };
  const Case cases[] = {
      {101, std::string("\xFF\x02\x00\x08LMV101", 10)},
      {102, std::string("\xFF\x02\x00\x10", 4) + Hex8(crc ^ 0x5A17C3E9u) + Hex8(crc)},
      {103, "LMV103" + md5},
      {104, std::string("\xFF\x02\x00\x10", 4) + Hex8(crcOwn ^ 0x5A17C3E9u) + Hex8(crcOwn)},
      {105, std::string("\xFF\x02\x00\x08LMV105", 10)},
      {106, std::string("\xFF\x02\x00\x08LMV106", 10)},
      {107, "LMV107SEAL"},
      {108, std::string("\xFF\x02\x00\x08LMV108", 10)},
      {109, "LMV109VERIFIEDOK"},
      {110, "LMV110SEAL"},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    // Stamping twice must give identical bytes, so no trailer may depend on time or call count.
    ASSERT_TRUE(BuildStampedJpeg(c.selector, input, bytes)) << c.selector;
    EXPECT_EQ(bytes, ToBytes(image + c.trailer)) << c.selector;
    Bytes again;
    ASSERT_TRUE(BuildStampedJpeg(c.selector, input, again));
    EXPECT_EQ(again, bytes) << c.selector << " stamps the same way twice";
  }
  // Selectors outside 101 to 110 fail and leave the output empty.
  for (unsigned selector : {0u, 100u, 111u}) {
    Bytes bytes{1};
    EXPECT_FALSE(BuildStampedJpeg(selector, input, bytes)) << selector;
    EXPECT_TRUE(bytes.empty()) << selector;
  }
  Bytes bytes{1};
  EXPECT_FALSE(BuildStampedJpeg(101, dir / L"missing.jpg", bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(WriteBytesToFile, ReplacesWholeFileAndChecksItsSize) {
  TempFolder dir;
  const std::wstring path = dir / L"out.jpg";
  ASSERT_TRUE(WriteBytes(path, std::string(500, 'x')));
  const Bytes bytes = ToBytes("short");
  // The 500-byte file must shrink to five bytes, so the write truncates; a missing folder or a
  // folder path fails.
  EXPECT_TRUE(WriteBytesToFile(path, bytes));
  EXPECT_EQ(ReadFile(path), "short");
  EXPECT_FALSE(WriteBytesToFile(dir / L"no\\such\\folder\\out.jpg", bytes));
  EXPECT_FALSE(WriteBytesToFile(dir.Path(), bytes));
}
