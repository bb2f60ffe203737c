/*
 * Tests helpers that read a photo's declared size and JPEG structure without decoding it, judge
 * whether it may be decoded or imported, read its Exif orientation, and save images as upright
 * JPEGs. Local builders craft byte-level inputs: an Exif APP1 segment with one IFD0 entry, a flat
 * greyscale JPEG of any declared size with a chosen frame marker, and runs of scan headers
 * appended after FlatJpeg's tables. Real portraits and fixture files check the same functions on
 * genuine images. The save tests check both what is written and what is refused.
 */
#include "engine/image_file.h"
#include "engine/image_size.h"
#include "engine/jpeg_scans.h"

#include "image_support.h"
#include "jpeg_bytes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Portrait fixtures: one upright JPEG, two carrying orientations 6 and 3, and a small PNG. The
// save tests expect all three JPEGs to come out 961 x 1116.
const wchar_t kUpright[] = L"frontal-plain-01-woman-white.jpg";
const wchar_t kOrient6[] = L"exif-orient6-frontal-plain-01.jpg";
const wchar_t kOrient3[] = L"exif-orient3-frontal-plain-01.jpg";
const wchar_t kPng[] = L"frontal-plain-03-glasses-lowres.png";

// A path that cannot be opened yields an empty vector, because the stream iterator then starts at
// its end.
std::vector<unsigned char> ReadAll(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// Copies the chars into unsigned bytes, the element type the readers take.
std::vector<unsigned char> Bytes(const std::string& s) {
  return std::vector<unsigned char>(s.begin(), s.end());
}

// An APP1 Exif segment whose IFD0 holds one entry.
std::string ExifSegment(bool bigEndian, uint16_t tag, uint16_t type, uint32_t count,
                        uint16_t value) {
  // u16 and u32 write in the byte order the TIFF header names, so one builder covers both endians.
  // u32 is made of two u16 halves, with the high half first for big-endian.
  auto u16 = [bigEndian](uint32_t v) {
    return bigEndian ? std::string{char(v >> 8), char(v & 0xFF)}
                     : std::string{char(v & 0xFF), char(v >> 8)};
  };
  auto u32 = [&](uint32_t v) {
    return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
  };
  // The TIFF part: the byte-order mark, 42, an IFD0 offset of 8 (right after this header) and an
  // entry count of 1. Then comes the 12-byte entry, whose 16-bit value fills the first half of its
  // 4-byte field, padded by u16(0), and finally a zero next-IFD offset.
  const std::string tiff = std::string(bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(1) +
                           u16(tag) + u16(type) + u32(count) + u16(value) + u16(0) + u32(0);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // The JPEG length field is big-endian and counts its own two bytes plus the body, hence
  // body.size() + 2.
  return std::string("\xFF\xE1", 2) + char((body.size() + 2) >> 8) +
         char((body.size() + 2) & 0xFF) + body;
}

// A greyscale JPEG of width x height whose every block is flat grey: one
// Huffman code of one bit for DC difference 0 and one for end of block, so
// its entropy-coded data are zero bytes. `frame` is the frame marker (C0
// baseline, C2 progressive, C9 arithmetic); with `data` false the file ends
// after its tables, for scan headers to follow.
std::string FlatJpeg(uint32_t width, uint32_t height, unsigned char frame = 0xC0,
                     bool data = true) {
  auto be16 = [](uint32_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
  auto segment = [&](unsigned char code, const std::string& body) {
    return std::string{'\xFF', char(code)} + be16(uint32_t(body.size() + 2)) + body;
  };
  // A Huffman count list with one code of length 1 and none longer, so its single symbol gets the
  // one-bit code 0.
  const std::string oneCode = std::string(1, '\x01') + std::string(15, '\0');
  std::string jpeg = std::string("\xFF\xD8", 2);
  // Quantisation table 0 of all ones; its values never matter, since every coefficient decodes to
  // zero.
  jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  jpeg += segment(frame, std::string(1, '\x08') + be16(height) + be16(width) +
                             std::string("\x01\x01\x11\x00", 4));
  jpeg += segment(0xC4, std::string(1, '\x00') + oneCode + std::string(1, '\0') +
                            std::string(1, '\x10') + oneCode + std::string(1, '\0'));
  if (!data)
    return jpeg;
  // Each side is rounded up to whole 8-pixel blocks. For 640 x 480 that is 80 x 60 = 4800 blocks
  // of two zero bits, 9600 bits, so (9600 + 7) / 8 = 1200 zero bytes.
  const uint64_t blocks = uint64_t((width + 7) / 8) * ((height + 7) / 8);
  jpeg += segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  return jpeg + std::string(size_t((blocks * 2 + 7) / 8), '\0') + "\xFF\xD9";
}

// `count` scan headers of the DC band of component 1, each with two bytes of
// data, and the end of image.
std::string DcScans(int count) {
  std::string scans;
  for (int i = 0; i < count; ++i)
    scans += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00\x00\x00", 12);
  return scans + "\xFF\xD9";
}

}  // namespace

// The size a header declares, read without decoding, and the caps it is held to.
TEST(DeclaredSize, ReadFromTheHeaderAndCapped) {
  // The PNG rows expect 300 x 400; cut to 23 bytes, the header no longer holds the full height and
  // is not read.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR", 16) +
                          std::string("\0\0\x01\x2C\0\0\x01\x90", 8);
  const std::string riff = std::string("RIFF\0\0\0\0WEBP", 12);
  struct Row {
    const char* name;
    std::string bytes;
    bool read;
    uint32_t width, height;
    bool arithmetic;
  } rows[] = {
      {"baseline JPEG", FlatJpeg(640, 480), true, 640, 480, false},
      {"progressive JPEG", FlatJpeg(65500, 65500, 0xC2, false), true, 65500, 65500, false},
      {"arithmetic JPEG (SOF9)", FlatJpeg(1633, 1225, 0xC9, false), true, 1633, 1225, true},
      {"progressive arithmetic JPEG (SOF10)", FlatJpeg(1633, 1225, 0xCA, false), true, 1633, 1225,
       true},
      {"lossless arithmetic JPEG (SOF11)", FlatJpeg(64, 48, 0xCB, false), true, 64, 48, true},
      {"differential arithmetic JPEG (SOF13)", FlatJpeg(64, 48, 0xCD, false), true, 64, 48, true},
      {"differential progressive arithmetic JPEG (SOF14)", FlatJpeg(64, 48, 0xCE, false), true, 64,
       48, true},
      {"differential lossless arithmetic JPEG (SOF15)", FlatJpeg(64, 48, 0xCF, false), true, 64, 48,
       true},
      {"extended Huffman JPEG (SOF1)", FlatJpeg(64, 48, 0xC1, false), true, 64, 48, false},
      {"lossless Huffman JPEG (SOF3)", FlatJpeg(64, 48, 0xC3, false), true, 64, 48, false},
      {"JPEG without a frame", "\xFF\xD8\xFF\xD9", false, 0, 0, false},
      {"PNG", png, true, 300, 400, false},
      {"PNG cut short", png.substr(0, 23), false, 0, 0, false},
      {"WebP VP8X", riff + std::string("VP8X\x0A\0\0\0\0\0\0\0\x1F\x4E\0\x1F\x4E\0", 18), true,
       20000, 20000, false},
      {"WebP VP8L", riff + std::string("VP8L\x05\0\0\0\x2F\x3F\xC0\xFF\x00\0", 14), true, 64, 1024,
       false},
      {"WebP VP8", riff + std::string("VP8 \x0A\0\0\0\0\0\0\x9D\x01\x2A\x40\x01\xF0\x00", 18), true,
       320, 240, false},
      {"WebP VP8 without its start code",
       riff + std::string("VP8 \x0A\0\0\0\0\0\0\x9D\x01\x2B\x40\x01\xF0\x00", 18), false, 0, 0,
       false},
      {"GIF", "GIF89a\x10\0\x10\0", false, 0, 0, false},
  };
  // ASSERT stops the test at the first row whose read result differs, before it would compare size
  // fields that were never filled.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DeclaredSize size;
    // A GIF and a JPEG with no frame marker are not read at all, so only JPEG, PNG and WebP
    // headers give a size here.
    ASSERT_EQ(ReadDeclaredSize(Bytes(row.bytes), size), row.read);
    if (row.read) {
      EXPECT_EQ(size.width, row.width);
      EXPECT_EQ(size.height, row.height);
      EXPECT_EQ(size.arithmetic, row.arithmetic);
    }
  }
  struct Cap {
    DeclaredSize size;
    uint64_t scans;
    bool decodable;
  } caps[] = {
      {{8000, 5000, false}, 10, true},  {{8000, 5001, false}, 1, false},
      {{20000, 2000, false}, 1, true},  {{20001, 16, false}, 1, false},
      {{0, 16, false}, 1, false},       {{8000, 5000, false}, 11, false},
      {{2000, 1000, false}, 100, true}, {{2000, 1000, true}, 3, true},
      {{2000, 1000, true}, 4, false},   {{1000, 1000, true}, 6, true},
      {{1000, 1000, true}, 7, false},   {{65500, 65500, false}, 1, false},
  };
  for (const Cap& cap : caps) {
    EXPECT_EQ(IsDecodable(cap.size, cap.scans), cap.decodable)
        << cap.size.width << "x" << cap.size.height << ", " << cap.scans << " scans";
  }
}

// What the import opens: 200 megapixels, 16384 a side, scans within the work bound.
TEST(DeclaredSize, TheImportsVerdict) {
  struct Row {
    DeclaredSize size;
    uint64_t scans;
    PhotoVerdict verdict;
  } rows[] = {
      {{16384, 12207, false}, 1, PhotoVerdict::kOpens},
      {{16385, 16, false}, 1, PhotoVerdict::kTooLarge},
      {{16, 16385, false}, 1, PhotoVerdict::kTooLarge},
      {{14142, 14142, false}, 1, PhotoVerdict::kOpens},
      {{14143, 14143, false}, 1, PhotoVerdict::kTooLarge},
      {{65500, 65500, false}, 1, PhotoVerdict::kTooLarge},
      {{0, 480, false}, 1, PhotoVerdict::kNoSize},
      {{640, 0, false}, 0, PhotoVerdict::kNoSize},
      {{6000, 8000, false}, 8, PhotoVerdict::kOpens},
      {{6000, 8000, false}, 9, PhotoVerdict::kTooManyScans},
      {{64, 64, false}, 100, PhotoVerdict::kOpens},
      {{64, 64, false}, 101, PhotoVerdict::kTooManyScans},
      {{2000, 1000, true}, 3, PhotoVerdict::kOpens},
      {{2000, 1000, true}, 4, PhotoVerdict::kTooManyScans},
      {{12000, 9000, false}, 0, PhotoVerdict::kOpens},  // a PNG or WebP counts no scans
  };
  for (const Row& r : rows) {
    EXPECT_EQ(JudgePhotoSize(r.size, r.scans), r.verdict)
        << r.size.width << "x" << r.size.height << (r.size.arithmetic ? " arithmetic, " : ", ")
        << r.scans << " scans";
  }
}

TEST(ReadJpegExifOrientation, ReadsTheTagFromTheBytes) {
  using namespace jpeg_bytes;
  const std::string app0 = std::string("\xFF\xE0\x00\x06JFIF", 8);
  struct Case {
    const char* name;
    std::string jpeg;
    int orientation;
  };
  // 274 is the Exif Orientation tag and 3 the TIFF SHORT type. The cases expect only that tag with
  // that type to be read, only from a segment before the first scan and only when complete, with 0
  // meaning none was found.
  const Case cases[] = {
      {"little-endian 6", kSoi + ExifSegment(false, 274, 3, 1, 6) + Scan() + kEoi, 6},
      {"big-endian 3", kSoi + ExifSegment(true, 274, 3, 1, 3) + Scan() + kEoi, 3},
      {"after an APP0", kSoi + app0 + ExifSegment(false, 274, 3, 1, 8) + Scan() + kEoi, 8},
      {"other tag", kSoi + ExifSegment(false, 275, 3, 1, 6) + Scan() + kEoi, 0},
      {"wrong type", kSoi + ExifSegment(false, 274, 4, 1, 6) + Scan() + kEoi, 0},
      {"no Exif", kSoi + app0 + QuantTable() + Scan() + kEoi, 0},
      {"Exif after the scan", kSoi + Scan() + ExifSegment(false, 274, 3, 1, 6) + kEoi, 0},
      {"cut inside the Exif", (kSoi + ExifSegment(false, 274, 3, 1, 6)).substr(0, 30), 0},
      {"not a JPEG", "\x89PNG\r\n\x1A\n", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadJpegExifOrientation(Bytes(c.jpeg)), c.orientation) << c.name;
  EXPECT_EQ(ReadJpegExifOrientation(ReadAll(Portrait(kOrient6))), 6);
  EXPECT_EQ(ReadJpegExifOrientation(ReadAll(Portrait(kOrient3))), 3);
  // The upright fixture carries an explicit orientation of 1, unlike the JPEGs SaveImageAsJpeg
  // writes, which read as 0.
  EXPECT_EQ(ReadJpegExifOrientation(ReadAll(Portrait(kUpright))), 1);
}

// Crafted Exif segment orders (scripts/make-crafted-fixtures.py), kept as the
// exif fuzz target's reproducers: the first valid segment decides, as in the
// engines' reader (tests/engine_executables).
TEST(ReadJpegExifOrientation, FirstValidExifSegmentDecides) {
  std::ifstream expected(std::filesystem::path(TestData(L"jpeg\\expected.txt")));
  std::string file;
  int orientation = 0, files = 0;
  // expected.txt holds whitespace-separated pairs of a file name and its orientation. Each name is
  // widened char by char, so the names are taken as plain ASCII.
  while (expected >> file >> orientation) {
    ++files;
    const std::wstring name(file.begin(), file.end());
    EXPECT_EQ(ReadJpegExifOrientation(ReadAll(FuzzRegression(L"exif", name))), orientation) << file;
  }
  // Without this check, a list that failed to open or parse would pass with zero comparisons.
  EXPECT_GE(files, 10);
}

TEST(CountJpegScans, CountsScanHeadersOnly) {
  const std::string soi("\xFF\xD8", 2), eoi("\xFF\xD9", 2);
  const std::string sos = std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  // The segment's length counts itself plus four bytes, and those four bytes are two scan markers.
  // The counter must skip a segment's body by its length rather than scan it for markers.
  const std::string app = std::string("\xFF\xE1\x00\x06", 4) + std::string("\xFF\xDA\xFF\xDA", 4);
  // Entropy-coded data with a stuffed FF and a restart marker.
  const std::string data = std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7);
  struct Case {
    const char* name;
    std::vector<unsigned char> jpeg;
    size_t scans;
  };
  // The cases expect scans to be counted only up to the end-of-image marker. Stuffed FF 00 and
  // restart markers inside scan data are not scans. Fill FF bytes, a zero-length segment and stray
  // bytes before a marker must not hide the scan that follows. A non-JPEG input counts zero.
  const Case cases[] = {
      {"baseline", ReadAll(TestData(L"engines\\orient_1.jpg")), 1},
      {"progressive", ReadAll(TestData(L"engines\\progressive.jpg")), 10},
      {"crafted, 101 scans", ReadAll(TestData(L"jpeg\\scans-101.jpg")), 101},
      {"scan data with FF 00 and RST0", Bytes(soi + sos + data + sos + data + eoi), 2},
      {"scan markers inside a segment", Bytes(soi + app + sos + data + eoi), 1},
      {"after the end of image", Bytes(soi + sos + data + eoi + sos + data), 1},
      {"fill bytes before a marker", Bytes(soi + "\xFF\xFF" + sos + data + "\xFF" + sos + eoi), 2},
      {"an empty segment (length 0) before the scan",
       Bytes(soi + std::string("\xFF\xE0\0\0", 4) + sos + data + eoi), 1},
      {"bytes a decoder discards before a marker",
       Bytes(soi + std::string("\0\x12", 2) + sos + data + eoi), 1},
      {"not a JPEG", Bytes("GIF89a" + sos), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountJpegScans(c.jpeg), c.scans) << c.name;
}

TEST(SaveImageAsJpeg, WritesUprightJpegs) {
  TempFolder dir;
  struct Case {
    const wchar_t* source;
    ImageSize size;
    bool compareWithUpright;
  };
  const Case cases[] = {
      {kUpright, {961, 1116}, true},
      {kOrient6, {961, 1116}, true},
      {kOrient3, {961, 1116}, true},
      {kPng, {115, 115}, false},
  };
  for (const Case& c : cases) {
    const std::wstring target = dir / (std::filesystem::path(c.source).stem().wstring() + L".jpg");
    // Each saved file must start with the SOI bytes, carry no orientation tag, and have the
    // upright size. The two rotated sources coming out at the same 961 x 1116 shows the turn was
    // applied to their pixels.
    ASSERT_TRUE(SaveImageAsJpeg(Portrait(c.source), target)) << c.source;
    const std::vector<unsigned char> bytes = ReadAll(target);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8) << c.source;
    EXPECT_EQ(ReadJpegExifOrientation(bytes), 0) << c.source << " keeps no orientation tag";
    const ImageSize size = ReadImageSize(target);
    EXPECT_EQ(size.width, c.size.width) << c.source;
    EXPECT_EQ(size.height, c.size.height) << c.source;
    if (c.compareWithUpright) {
      // Turned the wrong way, a portrait differs by far more than re-encoding does.
      const double difference = MeanPixelDifference(target, Portrait(kUpright));
      EXPECT_GE(difference, 0) << c.source;
      // Paired with the next test's bound of more than 20, the limit of 8 tells a turned portrait
      // from re-encoding loss.
      EXPECT_LT(difference, 8) << c.source;
    }
  }
}

TEST(MeanPixelDifference, TellsATurnedPortraitApart) {
  // Orientation 3 is a half turn, so its stored pixels differ from the upright portrait by more
  // than 20 on average.
  EXPECT_GT(MeanPixelDifference(Portrait(kOrient3), Portrait(kUpright)), 20);
}

TEST(SaveImageAsJpeg, ExistingTargetIsKept) {
  TempFolder dir;
  const std::wstring target = dir / L"copy.jpg";
  ASSERT_TRUE(SaveImageAsJpeg(Portrait(kPng), target));
  const std::vector<unsigned char> first = ReadAll(target);
  // Saving onto an existing target still returns true but keeps the first file, still the
  // 115-pixel-wide image made from the PNG.
  EXPECT_TRUE(SaveImageAsJpeg(Portrait(kUpright), target));
  EXPECT_EQ(ReadAll(target), first);
  EXPECT_EQ(ReadImageSize(target).width, 115u);
}

TEST(SaveImageAsJpeg, RefusesWhatItCannotRead) {
  TempFolder dir;
  const std::wstring text = dir / L"not-an-image.jpg";
  ASSERT_TRUE(WriteBytes(text, std::string(300, 'x')));
  // Images the engines refuse for their size or decoding work: a flat one
  // GDI+ decodes at once, and bombs that kept it busy for seconds.
  const std::wstring wide = dir / L"wide.jpg", huge = dir / L"huge.jpg";
  const std::wstring manyScans = dir / L"scans.jpg", arithmetic = dir / L"arithmetic.jpg";
  ASSERT_TRUE(WriteBytes(wide, FlatJpeg(20001, 16)));
  // With data false, FlatJpeg stops after its tables, so DcScans supplies the scan headers the
  // size and scan checks see, without megabytes of entropy-coded data.
  ASSERT_TRUE(WriteBytes(huge, FlatJpeg(65500, 65500, 0xC0, false) + DcScans(1)));
  ASSERT_TRUE(WriteBytes(manyScans, FlatJpeg(20000, 20000, 0xC2, false) + DcScans(100)));
  ASSERT_TRUE(WriteBytes(arithmetic, FlatJpeg(1633, 1225, 0xC9, false) + DcScans(77)));
  struct Case {
    const char* name;
    std::wstring source;
    std::wstring target;
  };
  // The crafted files each break a limit tested above: a width of 20001, a 65500-pixel square, 100
  // progressive scans of 400 megapixels, and 77 arithmetic scans of 1633 x 1225, about 2
  // megapixels.
  const Case cases[] = {
      {"undecodable", text, dir / L"a.jpg"},
      {"missing source", dir / L"missing.jpg", dir / L"b.jpg"},
      {"empty source", L"", dir / L"c.jpg"},
      {"empty target", Portrait(kUpright), L""},
      {"too many scans", TestData(L"jpeg\\scans-101.jpg"), dir / L"d.jpg"},
      {"wider than the engines take", wide, dir / L"e.jpg"},
      {"65500 x 65500", huge, dir / L"f.jpg"},
      {"100 scans of 20000 x 20000", manyScans, dir / L"g.jpg"},
      {"77 arithmetic scans of 2 megapixels", arithmetic, dir / L"h.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SaveImageAsJpeg(c.source, c.target)) << c.name;
    // A refused save must leave no file at its target.
    if (!c.target.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.target)) << c.name;
    }
  }
}

TEST(FixExifOrientation, NothingToApply) {
  // A null image and an upright image both report that no orientation was applied.
  EXPECT_FALSE(FixExifOrientation(nullptr));
  // The unique_ptr deletes the loaded image when the test ends.
  std::unique_ptr<Gdiplus::Image> image(LoadGdipImage(Portrait(kUpright).c_str()));
  ASSERT_TRUE(image);
  EXPECT_FALSE(FixExifOrientation(image.get()));
  CLSID clsid;
  // The test expects a non-negative result, meaning a JPEG encoder was found.
  EXPECT_GE(GetJpegEncoderClsid(&clsid), 0);
}
