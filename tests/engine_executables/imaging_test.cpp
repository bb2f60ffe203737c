#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>

#include "fixtures.h"
#include "made_photos.h"
#include "imaging/codec.h"
#include "imaging/face.h"
#include "imaging/io.h"
#include "imaging/matte.h"
#include "imaging/max_flow.h"
#include "imaging/parallel.h"
#include "imaging/person.h"
#include "imaging/placement.h"
#include "imaging/resample.h"
#include "imaging/tasks.h"

namespace {

using namespace imaging;

Decoded Load(const std::string& name) {
  return Decode(ReadFileBytes(Fixture(name)));
}

const FaceDetector& Faces() {
  static const FaceDetector faces =
      FaceDetector::Load(std::filesystem::path(MODELS_DIR) / kFaceModel);
  return faces;
}

const PersonSegmenter& Segmenter() {
  static const PersonSegmenter people =
      PersonSegmenter::Load(std::filesystem::path(MODELS_DIR) / kPersonModel);
  return people;
}

struct HeadTruth {
  double crown, chin, centreX;
};
HeadTruth PortraitHead() {
  HeadTruth h{};
  std::ifstream(Fixture("portrait_head.txt")) >> h.crown >> h.chin >> h.centreX;
  return h;
}

// Mean absolute difference of two same-sized images over RGB.
double MeanDiff(const Image& a, const Image& b) {
  const Image x = ToRgb(a), y = ToRgb(b);
  double sum = 0;
  for (size_t i = 0; i < x.pixels.size(); ++i)
    sum += std::abs(int(x.pixels[i]) - int(y.pixels[i]));
  return sum / double(x.pixels.size());
}

// A folder of its own under the temporary folder, removed with what it holds.
class TempDir {
 public:
  explicit TempDir(const char* name) : path_(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Intersection over union of two mattes thresholded at 0.5.
double MatteIoU(const Plane& a, const Plane& b) {
  size_t both = 0, either = 0;
  for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
    const bool x = a.values[i] > 0.5f, y = b.values[i] > 0.5f;
    both += x && y;
    either += x || y;
  }
  return either ? double(both) / double(either) : 1.0;
}

TEST(Decode, ReadsEveryKind) {
  struct Case {
    const char* file;
    Format format;
    int w, h, channels;
  };
  const Case cases[] = {
      {"progressive.jpg", Format::Jpeg, 105, 130, 3},
      {"cmyk.jpg", Format::Jpeg, 105, 130, 3},
      {"sample.webp", Format::Webp, 105, 130, 3},
      {"portrait_alpha.png", Format::Png, 420, 520, 3},
      {"orient_6.jpg", Format::Jpeg, 16, 24, 3},
  };
  for (const Case& c : cases) {
    const Decoded d = Load(c.file);
    EXPECT_EQ(d.format, c.format) << c.file;
    EXPECT_EQ(d.image.width, c.w) << c.file;
    EXPECT_EQ(d.image.height, c.h) << c.file;
    EXPECT_EQ(d.image.channels, c.channels) << c.file;
  }
  // The three encodings of one picture agree (CMYK converted back to RGB).
  const Image reference = Load("progressive.jpg").image;
  EXPECT_LT(MeanDiff(Load("cmyk.jpg").image, reference), 8.0);
  EXPECT_LT(MeanDiff(Load("sample.webp").image, reference), 8.0);
}

TEST(Decode, RefusesBrokenFiles) {
  for (const char* file : {"broken_empty.png", "broken_text.jpg", "broken_truncated.jpg",
                           "broken_truncated.png", "broken_huge.png"}) {
    EXPECT_THROW(Load(file), Error) << file;
  }
}

// A progressive JPEG of one scan more than the limit is refused, not decoded
// (hundreds of nearly empty scans over a large image take minutes).
TEST(Decode, RefusesAJpegOfTooManyScans) {
  try {
    Decode(ReadFileBytes(TestData() / "jpeg" / "scans-101.jpg"));
    ADD_FAILURE() << "decoded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG has more than 100 scans");
  }
}

// A grey progressive arithmetic-coded JPEG of width x height: its DC scan,
// then one scan for each AC coefficient 1 to scans - 1, each with no data.
std::vector<uint8_t> ArithmeticScans(int width, int height, int scans) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8};
  auto segment = [&jpeg](uint8_t code, std::vector<uint8_t> body) {
    const size_t length = body.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, code, uint8_t(length >> 8), uint8_t(length)});
    jpeg.insert(jpeg.end(), body.begin(), body.end());
  };
  std::vector<uint8_t> table(65, 1);
  table[0] = 0;
  segment(0xDB, table);
  segment(0xCA, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1,
                 1, 0x11, 0});
  for (int k = 0; k < scans; ++k)
    segment(0xDA, {1, 1, 0, uint8_t(k), uint8_t(k), 0});
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

// Decoding work is bounded by scans times pixels, an arithmetic-coded scan
// (here SOF10) counting 64 times, as dense arithmetic data decode that much
// slower: 3 such scans of 2 megapixels are decoded, the 4th stops the decoding.
TEST(Decode, StopsAJpegOfTooMuchDecodingWork) {
  EXPECT_EQ(Decode(ArithmeticScans(2000, 1000, 3)).image.width, 2000);
  try {
    Decode(ArithmeticScans(2000, 1000, 4));
    ADD_FAILURE() << "decoded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG needs too much decoding work (4 scans of 2000x1000)");
  }
}

// A PNG whose zlib stream runs on after the image's rows with 4 GiB of
// zeros: the rows are decoded and the rest never inflated (seconds of work).
TEST(Decode, ZlibDataAfterAPngsRowsIsNotInflated) {
  const std::vector<uint8_t> png = MakePngWithZerosAfter(64, 48, 4);
  const auto start = std::chrono::steady_clock::now();
  const Decoded decoded = Decode(png);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(decoded.image.width, 64);
  EXPECT_EQ(decoded.image.height, 48);
  uint8_t expected[3];
  QuarterColour(50, 40, 64, 48, expected);
  EXPECT_NEAR(decoded.image.Row(40)[50 * 3], expected[0], 8);
}

// Crafted Exif segment orders (scripts/make-crafted-fixtures.py), kept as the
// exif fuzz target's reproducers: the first valid segment decides, as in the
// program's reader (tests/engine); its value outside 1 to 8 or none gives 1.
TEST(Orientation, FirstValidExifSegmentDecides) {
  std::ifstream expected(TestData() / "jpeg" / "expected.txt");
  std::string file;
  int orientation = 0, files = 0;
  while (expected >> file >> orientation) {
    ++files;
    const Decoded d = Decode(ReadFileBytes(FuzzRegression("exif", file)));
    EXPECT_EQ(d.orientation, orientation >= 1 && orientation <= 8 ? orientation : 1) << file;
  }
  EXPECT_GE(files, 10);
}

TEST(Orientation, EveryExifValueComesOutUpright) {
  const Image upright = Load("orient_upright.png").image;
  for (int n = 1; n <= 8; ++n) {
    const Decoded d = Load("orient_" + std::to_string(n) + ".jpg");
    EXPECT_EQ(d.orientation, n) << n;
    const Image turned = ApplyOrientation(d.image, d.orientation);
    ASSERT_EQ(turned.width, upright.width) << n;
    ASSERT_EQ(turned.height, upright.height) << n;
    EXPECT_LT(MeanDiff(turned, upright), 10.0) << n;
  }
}

TEST(Encode, JpegWithinLimitIsTheBestThatFits) {
  const Image image = Load("portrait_blue.jpg").image;
  for (uint64_t limit : {6000u, 15000u, 40000u}) {
    const auto bytes = EncodeJpegWithin(image, limit);
    ASSERT_FALSE(bytes.empty()) << limit;
    EXPECT_LE(bytes.size(), limit) << limit;
    // The next quality up would not fit (or the best was reached).
    const Image back = Decode(bytes).image;
    EXPECT_EQ(back.width, image.width);
    bool nextFits = false;
    for (int q = 100; q >= 1; --q) {
      const auto b = EncodeJpeg(image, q);
      if (b.size() <= limit) {
        nextFits = b.size() > bytes.size();
        break;
      }
    }
    EXPECT_FALSE(nextFits) << limit;
  }
  EXPECT_TRUE(EncodeJpegWithin(image, 300).empty());
}

// The size search of the tasks counts 1000 bytes a KB: the file meets its
// limit however an upload form reads "KB".
TEST(Encode, SizeLimitIsMetAtAThousandBytesAKb) {
  TempDir dir("lumidor_kb");
  WriteFileAtomic(dir / "in.png", EncodePng(Load("portrait_blue.jpg").image));
  const uint8_t white[3] = {255, 255, 255};
  for (uint64_t kb = 4; kb <= 40; kb += 2) {
    JpegWithin(dir / "in.png", dir / "jout.jpg", kb, nullptr);
    EXPECT_LE(ReadFileBytes(dir / "jout.jpg").size(), kb * 1000) << kb;
    AddBackground(dir / "in.png", dir / "bgc.jpg", white, kb, nullptr);
    EXPECT_LE(ReadFileBytes(dir / "bgc.jpg").size(), kb * 1000) << kb;
  }
}

// A limit below the image's smallest JPEG names the limit it needs, and that
// limit is met by the same image, for the composition and the plain size pass.
TEST(Encode, ALimitTooSmallNamesOneThatIsMet) {
  TempDir dir("lumidor_needs");
  WriteFileAtomic(dir / "in.png", EncodePng(Load("portrait_blue.jpg").image));
  const uint8_t white[3] = {255, 255, 255};
  using Task = std::function<void(uint64_t kb)>;
  const std::pair<const char*, Task> tasks[] = {
      {"composition",
       [&](uint64_t kb) { AddBackground(dir / "in.png", dir / "o.jpg", white, kb, nullptr); }},
      {"size pass", [&](uint64_t kb) { JpegWithin(dir / "in.png", dir / "o.jpg", kb, nullptr); }},
  };
  for (const auto& [name, run] : tasks) {
    uint64_t needs = 0;
    try {
      run(1);
      ADD_FAILURE() << name << ": 1 KB was met";
    } catch (const Error& e) {
      const std::string text = e.what();
      const size_t at = text.find("; it needs ");
      ASSERT_NE(at, std::string::npos) << name << ": " << text;
      needs = std::stoull(text.substr(at + 11));
      EXPECT_EQ(text.substr(text.size() - 3), " KB") << name;
    }
    ASSERT_GT(needs, 1u) << name;
    run(needs);
    EXPECT_LE(ReadFileBytes(dir / "o.jpg").size(), needs * 1000) << name;
    EXPECT_THROW(run(needs - 1), Error) << name;
  }
}

TEST(Encode, WritesNoMetadata) {
  const Image image = ApplyOrientation(Load("orient_6.jpg").image, 6);
  const auto jpeg = EncodeJpeg(image, 90);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[3], 0xE0);  // JFIF follows SOI directly: no APP1 (EXIF)
  const std::string bytes(jpeg.begin(), jpeg.end());
  EXPECT_EQ(bytes.find("Exif"), std::string::npos);
}

// Both compressions give the same pixels back, RGB and RGBA; stored is larger.
TEST(Encode, PngKeepsEveryPixel) {
  const Image rgb = Load("portrait_blue.jpg").image;
  Image rgba = ToRgba(rgb);
  for (size_t i = 0; i < rgba.pixels.size() / 4; ++i)
    rgba.pixels[i * 4 + 3] = uint8_t(i * 7);
  const Image* images[] = {&rgb, &rgba};
  for (const Image* image : images) {
    const auto fast = EncodePng(*image, PngCompression::kFast);
    const auto stored = EncodePng(*image, PngCompression::kStored);
    EXPECT_GT(stored.size(), fast.size());
    for (const auto* bytes : {&fast, &stored}) {
      const Decoded d = Decode(*bytes);
      EXPECT_EQ(d.format, Format::Png);
      EXPECT_EQ(d.image.channels, image->channels);
      EXPECT_EQ(d.image.pixels, image->pixels);
    }
    // Handed to a sink piece by piece, the file is the same.
    std::vector<uint8_t> streamed;
    EncodePng(*image, PngCompression::kStored, [&](const uint8_t* data, size_t n) {
      streamed.insert(streamed.end(), data, data + n);
      return true;
    });
    EXPECT_EQ(streamed, stored);
  }
}

// A sink that stops taking bytes stops the encoding with an error, at once.
TEST(Encode, PngStopsWhenTheSinkRefuses) {
  const Image image = Load("portrait_blue.jpg").image;
  size_t taken = 0, callsAfter = 0;
  bool refused = false;
  try {
    EncodePng(image, PngCompression::kStored, [&](const uint8_t*, size_t n) {
      callsAfter += refused;
      refused = refused || taken >= 1000;
      taken += n;
      return !refused;
    });
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be written"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(callsAfter, 0u);
}

// A target written from pieces: whole when the producer finishes; untouched,
// with no temporary left beside it, when it throws.
TEST(WriteFile, FromPiecesIsAtomic) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / L"lumidor_io_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path target = dir / L"out.png";
  WriteFileAtomic(target, std::vector<uint8_t>{'o', 'l', 'd'});
  auto pieces = [](const ByteSink& sink) {
    const uint8_t a[] = {'n', 'e'}, b[] = {'w'};
    EXPECT_TRUE(sink(a, 2));
    EXPECT_TRUE(sink(b, 1));
  };
  WriteFileAtomic(target, pieces);
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
  try {
    WriteFileAtomic(target, [&](const ByteSink& sink) {
      pieces(sink);
      throw Error("the encoder failed");
    });
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the encoder failed");
  }
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(dir);
}

TEST(Resample, CoverKeepsTheCentre) {
  Image src(40, 10, 3);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x)
      src.Row(y)[x * 3] = x < 10 || x >= 30 ? 255 : 0;  // red bands at both ends
  const Image out = ResizeCover(src, 20, 20);
  ASSERT_EQ(out.width, 20);
  ASSERT_EQ(out.height, 20);
  EXPECT_LT(out.Row(10)[10 * 3], 10);  // the middle, no red
  // Outside an RGBA source the region is transparent.
  const Image rgba = ResampleRegion(Image(40, 40, 4), -40, 0, 80, 40, 8, 4);
  const Image opaque = ToRgba(Image(40, 40, 3));
  const Image shifted = ResampleRegion(opaque, -40, 0, 80, 40, 8, 4);
  EXPECT_EQ(shifted.Row(1)[0 * 4 + 3], 0);
  EXPECT_EQ(shifted.Row(1)[6 * 4 + 3], 255);
  EXPECT_EQ(rgba.Row(1)[6 * 4 + 3], 0);
}

// A head of 200 pixels (crown to chin) with its eye line 110 below the crown
// and a face box 140 wide.
Head HeadAt(double crown, double centreX) {
  return Head{crown, crown + 110, crown + 200, centreX, centreX - 70, centreX + 70};
}

// Every framing keeps the bust to the bottom edge and the source's closed
// edges outside the photo, and each head within its ranges; the usual framing where the source has
// room, a larger head where it is tight, with cover the usual framing past
// the sides (the face box centred) where nothing inside fits, a refusal that
// says why where nothing fits.
TEST(Placement, FramesTheHeadInsideTheSource) {
  struct Case {
    const char* name;
    std::vector<Head> heads;
    int photoW, photoH, outW, outH;
    OpenEdges open;
    // kLarger: moved, a larger head; kWidened: aimed, past a side
    enum { kAimed, kMoved, kLarger, kWidened, kRefused } outcome;
    const char* refusal = "";  // the end of the message
  };
  const OpenEdges top{true, false, false}, all{true, true, true}, cover{true, false, false, true};
  Head cut = HeadAt(-30, 300), touching = HeadAt(0, 300);
  cut.top = touching.top = TopEdge::kCut;
  // A three-quarter face: its eyes and mouth 20 pixels left of its box's middle.
  Head turned = HeadAt(200, 80);
  turned.centreX -= 20;
  // A close-up: the head fills three quarters of the height, face box
  // included, with background above it.
  const Head closeUp{60, 390, 660, 300, 90, 510};
  const char *const kTwo = "it needs two people", *const kTop = "the head touches the top edge",
                    *const kCrown = "the crown of the head is cut off",
                    *const kChin = "the chin is cut off",
                    *const kShoulders = "the shoulders are not in view",
                    *const kNarrow = "the photo is too narrow for this size";
  const Case cases[] = {
      {"room around", {HeadAt(200, 300)}, 600, 1000, 295, 413, {}, Case::kAimed},
      {"square", {HeadAt(200, 300)}, 600, 1000, 600, 600, {}, Case::kAimed},
      {"one person, wide", {HeadAt(200, 300)}, 600, 1000, 626, 413, {}, Case::kRefused, kTwo},
      {"crown near the top, open top", {HeadAt(10, 300)}, 600, 1000, 295, 413, top, Case::kAimed},
      {"crown at the top, closed", {HeadAt(2, 300)}, 600, 1000, 295, 413, {}, Case::kRefused, kTop},
      {"head touching the top", {touching}, 600, 1000, 295, 413, top, Case::kRefused, kCrown},
      {"crown cut off", {cut}, 600, 1000, 295, 413, top, Case::kRefused, kCrown},
      {"chin cut off", {HeadAt(40, 300)}, 600, 230, 295, 413, top, Case::kRefused, kChin},
      {"ends below the shoulders", {HeadAt(40, 300)}, 600, 300, 295, 413, top, Case::kLarger},
      {"ends at the chin", {HeadAt(40, 300)}, 600, 245, 295, 413, top, Case::kRefused, kShoulders},
      {"close-up, background above", {closeUp}, 600, 800, 295, 413, top, Case::kLarger},
      {"close-up, closed top", {closeUp}, 600, 800, 295, 413, {}, Case::kLarger},
      {"head near a side", {HeadAt(200, 105)}, 600, 1000, 295, 413, {}, Case::kMoved},
      {"head at a side", {HeadAt(200, 60)}, 600, 1000, 295, 413, {}, Case::kRefused, kNarrow},
      {"head at an open side", {HeadAt(200, 60)}, 600, 1000, 295, 413, all, Case::kAimed},
      {"head near a side, cover", {HeadAt(200, 105)}, 600, 1000, 295, 413, cover, Case::kMoved},
      {"head at a side, cover", {HeadAt(200, 60)}, 600, 1000, 295, 413, cover, Case::kWidened},
      {"photo too narrow", {HeadAt(200, 80)}, 160, 1000, 295, 413, {}, Case::kRefused, kNarrow},
      {"photo too narrow, cover", {turned}, 160, 1000, 295, 413, cover, Case::kWidened},
      {"square past open sides", {HeadAt(200, 150)}, 300, 1000, 600, 600, all, Case::kAimed},
      {"square, closed sides", {HeadAt(200, 150)}, 300, 1000, 600, 600, top, Case::kLarger},
      {"square, cover", {HeadAt(200, 150)}, 300, 1000, 600, 600, cover, Case::kLarger},
      {"two people", {HeadAt(200, 300), HeadAt(220, 620)}, 1000, 800, 626, 413, {}, Case::kAimed},
      {"two people, tight below",
       {HeadAt(60, 300), HeadAt(90, 620)},
       1000,
       440,
       626,
       413,
       top,
       Case::kLarger},
      {"two people far apart",
       {HeadAt(200, 150), HeadAt(200, 1850)},
       2000,
       800,
       626,
       413,
       {},
       Case::kRefused,
       kShoulders},
  };
  for (const Case& c : cases) {
    Region r;
    try {
      r = PlaceCrop(c.heads, c.photoW, c.photoH, c.outW, c.outH, c.open);
    } catch (const Error& e) {
      EXPECT_EQ(c.outcome, Case::kRefused) << c.name << ": " << e.what();
      EXPECT_EQ(e.what(), std::string("the photo cannot be framed at this size: ") + c.refusal)
          << c.name;
      continue;
    }
    ASSERT_NE(c.outcome, Case::kRefused) << c.name;
    const Framing& f = c.heads.size() > 1 ? kPeople : kOnePerson;
    EXPECT_NEAR(r.width / r.height, double(c.outW) / c.outH, 1e-9) << c.name;
    EXPECT_LE(r.y + r.height, c.photoH + 1e-6) << c.name;
    EXPECT_TRUE(c.open.top || r.y >= -1e-9) << c.name;
    const bool widened = c.outcome == Case::kWidened;
    EXPECT_TRUE(c.open.left || widened || r.x >= -1e-9) << c.name;
    EXPECT_TRUE(c.open.right || widened || r.x + r.width <= c.photoW + 1e-6) << c.name;
    if (widened) {
      EXPECT_TRUE(r.x < -1e-9 || r.x + r.width > c.photoW + 1e-6) << c.name;
    }
    double left = 1e9, right = -1e9;
    for (const Head& h : c.heads) {
      const double head = (h.chin - h.crown) / r.height;
      EXPECT_GE(head, f.minHead - 1e-9) << c.name;
      EXPECT_LE(head, f.maxHead + 1e-9) << c.name;
      EXPECT_GE((h.crown - r.y) / r.height, f.minMargin - 1e-9) << c.name;
      EXPECT_LE((h.crown - r.y) / r.height, f.maxMargin + 1e-9) << c.name;
      EXPECT_GE((h.eyes - r.y) / r.height, f.minEyes - 1e-9) << c.name;
      EXPECT_LE((h.eyes - r.y) / r.height, f.maxEyes + 1e-9) << c.name;
      EXPECT_GT(h.left, r.x) << c.name;
      EXPECT_LT(h.right, r.x + r.width) << c.name;
      left = std::min(left, h.centreX), right = std::max(right, h.centreX);
    }
    const double offCentre = ((left + right) / 2 - (r.x + r.width / 2)) / r.width;
    if (c.outcome == Case::kAimed) {
      const Head& h = c.heads.front();
      if (c.heads.size() == 1) {
        EXPECT_NEAR((h.chin - h.crown) / r.height, f.head, 1e-9) << c.name;
      }
      EXPECT_NEAR((h.crown - r.y) / r.height, f.margin, 1e-9) << c.name;
      EXPECT_NEAR(offCentre, 0, 1e-9) << c.name;
    } else if (widened) {
      const Head& h = c.heads.front();
      EXPECT_NEAR((h.chin - h.crown) / r.height, f.head, 1e-9) << c.name;
      EXPECT_NEAR((h.crown - r.y) / r.height, f.margin, 1e-9) << c.name;
      EXPECT_NEAR((h.left + h.right) / 2, r.x + r.width / 2, 1e-9) << c.name;
    } else {
      EXPECT_LE(std::abs(offCentre), kMaxOffCentre + 1e-9) << c.name;
    }
    if (c.outcome == Case::kLarger) {
      const Region aimed = PlaceCrop(c.heads, 100000, 100000, c.outW, c.outH, all);
      EXPECT_LT(r.height, aimed.height * 0.99) << c.name;
    }
  }
}

// Only a top edge that the person does not touch is open; the sides are
// open without cover, and with cover only when nothing inside them fits.
TEST(Placement, FindsTheEdgesThatShowBackground) {
  Image rgba(100, 100, 4);
  const std::vector<Head> heads = {HeadAt(10, 50)};
  for (int y = 60; y < 100; ++y)
    rgba.Row(y)[0 * 4 + 3] = 255;  // a shoulder at the left edge
  OpenEdges open = FindOpenEdges(rgba, heads, true);
  EXPECT_TRUE(open.top && open.left && open.right);
  EXPECT_FALSE(open.widen);
  open = FindOpenEdges(rgba, heads, false);
  EXPECT_FALSE(open.left || open.right) << "sides stay closed with cover";
  EXPECT_TRUE(open.widen) << "until nothing inside them fits";
  rgba.Row(0)[50 * 4 + 3] = rgba.Row(0)[51 * 4 + 3] = rgba.Row(0)[52 * 4 + 3] = 255;
  EXPECT_FALSE(FindOpenEdges(rgba, heads, true).top) << "hair cut by the top edge";
  open = FindOpenEdges(Image(100, 100, 3), heads, true);
  EXPECT_FALSE(open.top || open.left || open.right || open.widen) << "an opaque photo";
  EXPECT_FALSE(FindOpenEdges(Image(100, 100, 3), heads, false).widen) << "an opaque photo";
}

// An RGBA mask of w x h: the person (opaque) in each rectangle, transparent
// elsewhere.
Image MaskWith(int w, int h, const std::vector<Rect>& person) {
  Image rgba(w, h, 4);
  for (const Rect& r : person)
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x)
        rgba.Row(y)[x * 4 + 3] = 255;
  return rgba;
}

// A side is crossed only where the person does not touch it within the
// region's rows (past it the photo shows only the asked colour, never a
// person cut straight); where no other frame fits, the photo is refused as
// too narrow. A bust that does not cover the region's bottom row is refused
// with its own reason.
TEST(Placement, ShowsThePersonCutByNoSide) {
  struct Case {
    const char* name;
    double centreX;  // of the head (HeadAt, crown at 200)
    std::vector<Rect> person;
    enum { kInside, kPastLeft, kRefused } outcome;
    const char* refusal = "";
  };
  const Rect bust{40, 400, 360, 600}, bustAtSide{0, 400, 400, 600};
  const Case cases[] = {
      {"bust clear of the side", 120, {bust}, Case::kPastLeft},
      {"bust touching the side", 120, {bustAtSide}, Case::kInside},
      {"hair touching the side", 120, {bust, {0, 200, 60, 130}}, Case::kInside},
      {"bust touching the side, head at it",
       80,
       {bustAtSide},
       Case::kRefused,
       "the photo is too narrow for this size"},
      {"a neck only",
       300,
       {{265, 400, 70, 600}},
       Case::kRefused,
       "the shoulders do not reach the bottom edge"},
  };
  const OpenEdges all{true, true, true};
  for (const Case& c : cases) {
    const PersonMask mask(MaskWith(600, 1000, c.person));
    Region r;
    try {
      r = PlaceCrop({HeadAt(200, c.centreX)}, 600, 1000, 600, 600, all, mask);
    } catch (const Error& e) {
      EXPECT_EQ(c.outcome, Case::kRefused) << c.name << ": " << e.what();
      EXPECT_EQ(e.what(), std::string("the photo cannot be framed at this size: ") + c.refusal)
          << c.name;
      continue;
    }
    ASSERT_NE(c.outcome, Case::kRefused) << c.name;
    EXPECT_EQ(r.x < 0, c.outcome == Case::kPastLeft) << c.name << ": x " << r.x;
    EXPECT_LE(r.x + r.width, 600 + 1e-6) << c.name;
    EXPECT_GE(mask.Share(int(std::ceil(r.y + r.height)) - 1, r.x, r.x + r.width), kBustShare)
        << c.name;
  }
}

TEST(Face, FindsThePortraitFace) {
  const HeadTruth truth = PortraitHead();
  for (const char* file : {"portrait_blue.jpg", "portrait_white.jpg", "portrait_stripes.jpg",
                           "portrait_bar.jpg", "portrait_busy.jpg"}) {
    const auto faces = Faces().Detect(Load(file).image);
    ASSERT_EQ(faces.size(), 1u) << file;
    const Face& f = faces.front();
    EXPECT_GE(f.score, 0.75) << file;
    EXPECT_NEAR(f.x + f.width / 2.0, truth.centreX, 12) << file;
    // The person's right eye on the photo's left; eyes above the mouth, in the head.
    EXPECT_LT(f.rightEye.x, f.leftEye.x) << file;
    EXPECT_LT(f.rightEye.y, f.mouth.y) << file;
    EXPECT_GT(f.rightEye.y, truth.crown) << file;
    EXPECT_LT(f.mouth.y, truth.chin) << file;
  }
}

TEST(Face, FindsNoFaceWithoutAPerson) {
  for (const char* file :
       {"orient_upright.png", "noface_cat.jpg", "noface_landscape.jpg", "noface_room.jpg"})
    EXPECT_TRUE(Faces().Detect(Load(file).image).empty()) << file;
}

TEST(Face, MergesOverlappingDetectionsByScore) {
  Face a, b, c;
  a.width = a.height = b.width = b.height = c.width = c.height = 10;
  b.x = 2, c.x = 50;
  a.score = 0.9, b.score = 0.3, c.score = 0.8;
  a.mouth = {0, 10}, b.mouth = {4, 10};
  const auto merged = MergeOverlapping({b, c, a}, 0.3);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_DOUBLE_EQ(merged[0].score, 0.9);
  EXPECT_NEAR(merged[0].x, 2 * 0.3 / 1.2, 1e-12);
  EXPECT_NEAR(merged[0].mouth.x, 4 * 0.3 / 1.2, 1e-12);
  EXPECT_DOUBLE_EQ(merged[1].x, 50);
}

TEST(Placement, LocatesTheHeadOfTheCutOut) {
  const HeadTruth truth = PortraitHead();
  Image rgba = ToRgba(Load("portrait_blue.jpg").image);
  const Image alpha = Load("portrait_alpha.png").image;
  for (size_t i = 0; i < alpha.pixels.size() / 3; ++i)
    rgba.pixels[i * 4 + 3] = alpha.pixels[i * 3];
  const auto faces = Faces().Detect(rgba);
  ASSERT_FALSE(faces.empty());
  const Head head = LocateHead(rgba, faces.front());
  EXPECT_NEAR(head.crown, truth.crown, 6);
  EXPECT_NEAR(head.chin, truth.chin, 8);
  EXPECT_NEAR(head.centreX, truth.centreX, 6);
  // Opaque photo: estimated from the face alone, looser.
  const Head guessed = LocateHead(ToRgb(rgba), faces.front());
  EXPECT_NEAR(guessed.crown, truth.crown, 25);
}

// Two people side by side: both faces, and a crop centred between them that
// holds both (between the middle of their features and that of their boxes).
TEST(Placement, FramesTwoPeopleTogether) {
  const Image image = Load("portrait_two.jpg").image;
  const auto people = People(Faces().Detect(image));
  ASSERT_EQ(people.size(), 2u);
  const std::vector<Head> heads = LocateHeads(ToRgba(image), people);
  ASSERT_EQ(heads.size(), 2u);
  const Region r = PlaceCrop(heads, image.width, image.height, 626, 413, OpenEdges{});
  const double features = (heads[0].centreX + heads[1].centreX) / 2;
  const double boxes = (std::min(heads[0].left, heads[1].left) +
                        std::max(heads[0].right, heads[1].right)) / 2;
  EXPECT_NEAR(r.x + r.width / 2, (features + boxes) / 2, 1e-9);
  for (const Head& h : heads) {
    EXPECT_LT(r.x, h.left);
    EXPECT_GT(r.x + r.width, h.right);
  }
  // A face far smaller than the largest is not a person to frame.
  Face small = people[0];
  small.width /= 2;
  EXPECT_EQ(People({people[0], small}).size(), 1u);
}

// The matting task's cut-out of rgb, written into dir as hm.png.
std::filesystem::path CutOutFile(const Image& rgb, const TempDir& dir) {
  WriteFileAtomic(dir / "in.png", EncodePng(rgb));
  HumanMatting(dir / "in.png", dir / "hm.png", Segmenter(), nullptr);
  return dir / "hm.png";
}

Image CropOf(const std::filesystem::path& cutOut, const TempDir& dir, int width, int height,
             bool cover) {
  CropToHead(cutOut, dir / "crop.png", width, height, cover, Faces(), nullptr);
  return Decode(ReadFileBytes(dir / "crop.png")).image;
}

// A framed cut-out as the judge wants it: one face, its box's middle within
// 5 % of the width from the photo's, the head (crown to chin) 45-80 % of the
// height with 2-22 % above it, the eye line 28-55 % from the top, and the bust
// across the face's width at the bottom row.
void ExpectFramed(const Image& photo, const std::string& what) {
  ASSERT_EQ(photo.channels, 4) << what;
  const auto people = People(Faces().Detect(photo));
  ASSERT_EQ(people.size(), 1u) << what;
  const Head h = LocateHead(photo, people.front());
  EXPECT_NEAR((h.left + h.right) / 2, photo.width / 2.0, kMaxOffCentre * photo.width) << what;
  EXPECT_GE(h.chin - h.crown, 0.45 * photo.height) << what;
  EXPECT_LE(h.chin - h.crown, 0.80 * photo.height) << what;
  EXPECT_GE(h.crown, 0.02 * photo.height) << what;
  EXPECT_LE(h.crown, 0.22 * photo.height) << what;
  EXPECT_GE(h.eyes, 0.28 * photo.height) << what;
  EXPECT_LE(h.eyes, 0.55 * photo.height) << what;
  int person = 0, all = 0;
  for (int x = std::max(0, int(h.left)); x < std::min(photo.width, int(h.right)); ++x)
    person += photo.Row(photo.height - 1)[x * 4 + 3] >= 128, ++all;
  EXPECT_GT(person, all * 9 / 10) << what;
}

// A close-up: the portrait cut so that the head fills three quarters of the
// height, with background above the crown and the shoulders at the bottom
// edge, is framed with the sides cropped.
TEST(Placement, FramesACloseUp) {
  for (const char* file :
       {"frontal-plain-01-woman-white.jpg", "frontal-plain-02-man-suit-grey.jpg"}) {
    const Image portrait = ToRgb(Decode(ReadFileBytes(Portrait(file))).image);
    const auto faces = Faces().Detect(portrait);
    ASSERT_EQ(faces.size(), 1u) << file;
    const Head h = LocateHead(CutOut(portrait, Segmenter().Probability(portrait)), faces.front());
    const double height = (h.chin - h.crown) / 0.75, width = height * 0.75;
    const double x = h.centreX - width / 2, y = h.crown - height * 0.07;
    ASSERT_GE(x, 0) << file;
    ASSERT_LE(x + width, portrait.width) << file;
    ASSERT_LE(y + height, portrait.height) << file;
    // Above the portrait's top row, more of its background.
    Image closeUp =
        ToRgb(ResampleRegion(ToRgba(portrait), x, y, width, height, int(width), int(height)));
    const int top = int(std::ceil(-y * closeUp.height / height)) + 1;
    for (int row = 0; row < top; ++row)
      std::copy(closeUp.Row(top), closeUp.Row(top) + closeUp.width * 3, closeUp.Row(row));
    TempDir dir("lumidor_close_up");
    try {
      ExpectFramed(CropOf(CutOutFile(closeUp, dir), dir, 295, 413, true), file);
    } catch (const Error& e) {
      ADD_FAILURE() << file << ": " << e.what();
    }
  }
}

// The crop's refusal of the cut-out file, or "" when it makes a photo.
std::string RefusalOf(const std::filesystem::path& cutOut, const TempDir& dir, int width,
                      int height, bool cover) {
  try {
    CropToHead(cutOut, dir / "crop.png", width, height, cover, Faces(), nullptr);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// The square sizes of the catalogue (no cover: background may be added beside
// the person where the person does not touch the photo's side) and 358x441
// and 295x413 with cover frame the frontal shared portraits that are wide
// enough; where the frame would show the person cut by the photo's side, the
// crop says that the photo is too narrow for the size.
TEST(Placement, FramesTheSharedPortraitsAtCatalogueSizes) {
  struct Size {
    int width, height;
    bool cover;
    bool framed;  // otherwise refused as too narrow
  };
  const std::pair<const char*, std::vector<Size>> portraits[] = {
      {"frontal-plain-01-woman-white.jpg",
       {{600, 600, false, false}, {531, 531, false, false}, {358, 441, true, true}}},
      {"frontal-plain-02-man-suit-grey.jpg",
       {{600, 600, false, true}, {531, 531, false, true}, {358, 441, true, true}}},
      {"frontal-plain-03-glasses-lowres.png",
       {{600, 600, false, true}, {602, 602, false, true}, {358, 441, true, true}}},
      {"frontal-plain-04-grimace-bw.jpg", {{600, 600, false, false}, {358, 441, true, false}}},
      {"frontal-busy-03-press-wall.jpg", {{600, 600, false, false}, {358, 441, true, true}}},
      {"frontal-busy-04-outdoor-foliage.png",
       {{600, 600, false, true}, {531, 531, false, true}, {358, 441, true, true}}},
      {"turned-01-three-quarter.jpg", {{358, 441, true, false}, {295, 413, true, false}}}};
  for (const auto& [file, sizes] : portraits) {
    const Image image = ToRgb(Decode(ReadFileBytes(Portrait(file))).image);
    TempDir dir("lumidor_square");
    const std::filesystem::path cutOut = CutOutFile(image, dir);
    for (const Size& size : sizes) {
      const std::string what = std::string(file) + " at " + std::to_string(size.width) + "x" +
                               std::to_string(size.height) + (size.cover ? " with cover" : "");
      const std::string refusal = RefusalOf(cutOut, dir, size.width, size.height, size.cover);
      if (size.framed) {
        EXPECT_EQ(refusal, "") << what;
        if (refusal.empty())
          ExpectFramed(Decode(ReadFileBytes(dir / "crop.png")).image, what);
      } else {
        EXPECT_EQ(refusal,
                  "the photo cannot be framed at this size: the photo is too narrow for this size")
            << what;
      }
    }
  }
}

// The head of the cut-out's largest face.
Head HeadOf(const Image& cutOut) {
  const auto people = People(Faces().Detect(cutOut));
  if (people.empty())
    throw Error("no face in the composite");
  return LocateHead(cutOut, people.front());
}

// A cut-out whose bust (the rows from a fifth of the head below the chin)
// carries its own place: red rises with x. Every person pixel of a crop comes
// from the same place of the source, scaled and moved, so red never falls
// from left to right along a row of the crop's bust; past a side there is
// only the asked colour (transparency). Mirrored or copied columns would
// turn it back. turned-01 at the square sizes without cover (past its left
// side), and a man cut close at the side of his face: a photo or a refusal
// that says the photo is too narrow.
TEST(Crop, ShowsOnlyWhereThePersonWasInTheSource) {
  const std::vector<std::pair<int, int>> squares = {{600, 600}, {531, 531}, {602, 602}};
  const Image suit =
      ToRgb(Decode(ReadFileBytes(Portrait("frontal-plain-02-man-suit-grey.jpg"))).image);
  const Image turned =
      ToRgb(Decode(ReadFileBytes(Portrait("turned-01-three-quarter.jpg"))).image);
  TempDir dir("lumidor_traced");
  const Image suitCut = Decode(ReadFileBytes(CutOutFile(suit, dir))).image;
  const Image turnedCut = Decode(ReadFileBytes(CutOutFile(turned, dir))).image;
  // The suit cut a tenth of the face's width left of its box: the shoulder
  // touches that side.
  const Head h = HeadOf(suitCut);
  const int from = std::max(0, int(h.left - 0.1 * (h.right - h.left)));
  const Image sideCut = ResampleRegion(suitCut, from, 0, suitCut.width - from, suitCut.height,
                                       suitCut.width - from, suitCut.height);
  for (const auto& [what, cutOut] :
       {std::pair<const char*, const Image&>{"turned-01", turnedCut}, {"cut at the side", sideCut}}) {
    Image ramp = cutOut;
    const Head head = HeadOf(cutOut);
    for (int y = std::max(0, int(head.chin + 0.2 * (head.chin - head.crown))); y < ramp.height; ++y)
      for (int x = 0; x < ramp.width; ++x) {
        uint8_t* px = ramp.Row(y) + x * 4;
        px[0] = uint8_t(x * 255 / (ramp.width - 1)), px[1] = 128, px[2] = 77;
      }
    WriteFileAtomic(dir / "ramp.png", EncodePng(ramp));
    for (const auto& [width, height] : squares) {
      const std::string name = std::string(what) + " at " + std::to_string(width);
      const std::string refusal = RefusalOf(dir / "ramp.png", dir, width, height, false);
      if (!refusal.empty()) {
        EXPECT_EQ(refusal, "the photo cannot be framed at this size: the photo is too narrow for "
                           "this size")
            << name;
        continue;
      }
      const Image crop = Decode(ReadFileBytes(dir / "crop.png")).image;
      int rampPixels = 0, falls = 0;
      for (int y = 0; y < crop.height; ++y) {
        const uint8_t* row = crop.Row(y);
        auto onRamp = [&](int x) {
          return row[x * 4 + 3] == 255 && std::abs(row[x * 4 + 2] - 77) <= 1 &&
                 std::abs(row[x * 4 + 1] - 128) <= 1;
        };
        // Pixels a few apart: red rises less than a level from one to the next.
        const int apart = 8;
        for (int x = 0; x + apart < crop.width; ++x) {
          if (!onRamp(x) || !onRamp(x + apart))
            continue;
          ++rampPixels;
          falls += row[(x + apart) * 4] + 1 < row[x * 4];
        }
      }
      EXPECT_GT(rampPixels, crop.width * 10) << name;
      EXPECT_EQ(falls, 0) << name;
    }
  }
}

// Reasons that hold: hair cut by the top edge is refused as the crown cut off
// at every size, whether the cut-out's hair reaches the top row over the
// middle of the face or only beside it; a head whose body below is a neck
// alone (a head thrown back) is refused for the shoulders not reaching the
// bottom edge; the man cut close at both sides of his face, as too narrow.
TEST(Crop, RefusalsNameTheReasonThatHolds) {
  const Image suit =
      ToRgb(Decode(ReadFileBytes(Portrait("frontal-plain-02-man-suit-grey.jpg"))).image);
  TempDir dir("lumidor_reasons");
  const Image cut = Decode(ReadFileBytes(CutOutFile(suit, dir))).image;
  const Head h = HeadOf(cut);
  const double face = h.right - h.left, size = h.chin - h.crown;
  // The top rows cut away down into the hair.
  const int into = int(h.crown + 0.12 * size);
  const Image crownCut = ResampleRegion(cut, 0, into, cut.width, cut.height - into, cut.width,
                                        cut.height - into);
  // The crown kept, and hair beside it reaching the top row over the face box.
  Image hairBeside = cut;
  for (int y = 0; y <= int(h.crown) + 4; ++y)
    for (int x = int(h.left); x < int(h.left + face * 0.3); ++x)
      hairBeside.Row(y)[x * 4 + 3] = 255;
  // Below the chin only a neck half the face's width.
  Image neck = cut;
  for (int y = int(h.chin); y < neck.height; ++y)
    for (int x = 0; x < neck.width; ++x)
      if (std::abs(x - h.centreX) > face / 4)
        neck.Row(y)[x * 4 + 3] = 0;
  const int from = std::max(0, int(h.left - 0.05 * face));
  const int to = std::min(cut.width, int(h.right + 0.05 * face));
  const Image narrow = ResampleRegion(cut, from, 0, to - from, cut.height, to - from, cut.height);
  const std::pair<const char*, const Image&> composites[] = {
      {"crown cut", crownCut}, {"hair beside the crown", hairBeside}, {"neck", neck},
      {"narrow", narrow}};
  const char* const reasons[] = {"the crown of the head is cut off",
                                 "the crown of the head is cut off",
                                 "the shoulders do not reach the bottom edge",
                                 "the photo is too narrow for this size"};
  struct Size {
    int width, height;
    bool cover;
  };
  const Size sizes[] = {{295, 413, true}, {600, 600, false}, {144, 192, false}};
  for (size_t i = 0; i < std::size(composites); ++i) {
    WriteFileAtomic(dir / "composite.png", EncodePng(composites[i].second));
    for (const Size& s : sizes)
      EXPECT_EQ(RefusalOf(dir / "composite.png", dir, s.width, s.height, s.cover),
                std::string("the photo cannot be framed at this size: ") + reasons[i])
          << composites[i].first << " at " << s.width << "x" << s.height;
  }
}

// The cut found on small random graphs costs no more than the cheapest of all
// 2^n labellings (found by trying each).
TEST(MaxFlow, FindsTheMinimumCut) {
  constexpr int kNodes = 12;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> capacity(0, 20);
    struct Edge {
      int from, to, cap, reverse;
    };
    std::vector<Edge> edges;
    std::vector<int> source(kNodes), sink(kNodes);
    MaxFlow flow(kNodes);
    for (int i = 0; i < kNodes; ++i) {
      source[size_t(i)] = capacity(random) * (random() % 2);
      sink[size_t(i)] = capacity(random) * (random() % 2);
      flow.AddTerminal(i, source[size_t(i)], sink[size_t(i)]);
      for (int j = i + 1; j < kNodes; ++j)
        if (random() % 3 == 0) {
          edges.push_back({i, j, capacity(random), capacity(random)});
          flow.AddEdge(i, j, edges.back().cap, edges.back().reverse);
        }
    }
    auto cost = [&](auto sourceSide) {
      int total = 0;
      for (int i = 0; i < kNodes; ++i)
        total += sourceSide(i) ? sink[size_t(i)] : source[size_t(i)];
      for (const Edge& e : edges)
        total += sourceSide(e.from) && !sourceSide(e.to)   ? e.cap
                 : !sourceSide(e.from) && sourceSide(e.to) ? e.reverse
                                                           : 0;
      return total;
    };
    int best = 1 << 30;
    for (int set = 0; set < 1 << kNodes; ++set)
      best = std::min(best, cost([set](int i) { return (set >> i & 1) != 0; }));
    flow.Solve();
    EXPECT_EQ(cost([&](int i) { return flow.SourceSide(i); }), best) << "seed " << seed;
  }
}

TEST(Matte, SeparatesThePersonFromPlainAndHardBackgrounds) {
  const Image truthImage = Load("portrait_alpha.png").image;
  Plane truth(truthImage.width, truthImage.height);
  for (size_t i = 0; i < truth.values.size(); ++i)
    truth.values[i] = truthImage.pixels[i * 3] / 255.f;
  for (const char* file :
       {"portrait_blue.jpg", "portrait_green.jpg", "portrait_white.jpg", "portrait_stripes.jpg",
        "portrait_bar.jpg", "portrait_suitwall.jpg", "portrait_busy.jpg"}) {
    const Image image = Load(file).image;
    const Plane alpha = EstimateMatte(image, Segmenter().Probability(image));
    const double iou = MatteIoU(alpha, truth);
    std::printf("matte IoU %s: %.4f\n", file, iou);
    EXPECT_GE(iou, 0.97) << file;
    size_t soft = 0;
    for (float v : alpha.values)
      soft += v > 0.05f && v < 0.95f;
    EXPECT_GT(soft, 0u) << file << ": the edge is not soft";
  }
}

Plane AlphaOf(const std::string& file) {
  const Image image = Load(file).image;
  Plane p(image.width, image.height);
  for (size_t i = 0; i < p.values.size(); ++i)
    p.values[i] = image.pixels[i * size_t(image.channels)] / 255.f;
  return p;
}

// Pixels at most r away from a pixel where on is true (a square).
std::vector<uint8_t> Near(const Plane& p, bool (*on)(float), int r) {
  std::vector<uint8_t> out(p.values.size(), 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!on(p.At(x, y)))
        continue;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < p.width && ny < p.height)
            out[size_t(ny) * p.width + nx] = 1;
        }
    }
  return out;
}

// Composites that test the matting's own work (background inside the
// outline, two people apart, hair before its own colour, window bars beside
// the head, a small person): the matte agrees with the known alpha over the
// photo (IoU) and near the outline (IoU within 6 pixels of it) where the
// network's own cut fails one of the two, its edge is soft along the whole
// outline, and no half-transparent background stays away from the person.
TEST(Matte, CutsWhatTheNetworkAloneMisses) {
  struct Case {
    const char* image;
    const char* truth;
    double minEdgeIoU;
    bool networkFails;  // false: the network cuts this one as well as the matte
  };
  const Case cases[] = {{"couple.jpg", "couple_alpha.png", 0.93, true},
                        {"arm.jpg", "arm_alpha.png", 0.9, true},
                        {"hair.jpg", "portrait_alpha.png", 0.85, false},
                        {"window.jpg", "window_alpha.png", 0.9, true},
                        {"small.jpg", "small_alpha.png", 0.95, true}};
  for (const Case& c : cases) {
    const Image image = Load(c.image).image;
    const Plane truth = AlphaOf(c.truth);
    const Plane person = Segmenter().Probability(image);
    const Plane alpha = EstimateMatte(image, person);
    const Plane networkCut = ResizePlane(person, image.width, image.height);
    const double network = MatteIoU(networkCut, truth);
    const double matte = MatteIoU(alpha, truth);
    // The same within 6 pixels of the known outline, where cuts differ.
    const auto band = Near(
        truth, [](float v) { return v > 0.2f && v < 0.8f; }, 6);
    auto inBand = [&band](const Plane& p) {
      Plane out = p;
      for (size_t i = 0; i < out.values.size(); ++i)
        out.values[i] *= band[i];
      return out;
    };
    const double networkEdge = MatteIoU(inBand(networkCut), inBand(truth));
    const double matteEdge = MatteIoU(inBand(alpha), inBand(truth));
    std::printf("%s: edge IoU network %.4f, matte %.4f\n", c.image, networkEdge, matteEdge);
    // The outline: where the known alpha is soft; a soft matte there or next to it.
    const auto nearSoft = Near(
        alpha, [](float v) { return v > 0.02f && v < 0.98f; }, 1);
    size_t outline = 0, soft = 0;
    for (size_t i = 0; i < truth.values.size(); ++i)
      if (truth.values[i] > 0.2f && truth.values[i] < 0.8f)
        ++outline, soft += nearSoft[i];
    // Sure background: 4 pixels or more from the person.
    const auto nearPerson = Near(
        truth, [](float v) { return v > 0.f; }, 4);
    size_t background = 0, ghost = 0;
    for (size_t i = 0; i < truth.values.size(); ++i)
      if (!nearPerson[i])
        ++background, ghost += alpha.values[i] > 0.f;
    const double softShare = double(soft) / double(outline);
    const double ghostShare = double(ghost) / double(background);
    std::printf("%s: IoU network %.4f, matte %.4f; soft outline %.3f, background left %.4f\n",
                c.image, network, matte, softShare, ghostShare);
    if (c.networkFails) {
      EXPECT_TRUE(network < 0.97 || networkEdge < c.minEdgeIoU) << c.image << ": too easy";
    }
    EXPECT_GE(matte, 0.97) << c.image;
    EXPECT_GE(matteEdge, c.minEdgeIoU) << c.image;
    EXPECT_GE(softShare, 0.9) << c.image;
    EXPECT_LE(ghostShare, 1e-4) << c.image;
  }
}

// Backgrounds that left remnants beside the head (a window at half contrast
// behind a small person in a wide frame, a grille round a dark hat's brim)
// or a grey halo round dark hair before a near-black wall. Over the head's
// rows (the crown and a quarter of the height below it), in a band from 3 to
// 10 pixels outside the known outline, hardly any pixel keeps alpha; in the
// same band inside it, few lose their opacity.
TEST(Matte, LeavesNoRemnantOrHaloBesideTheHead) {
  struct Case {
    const char* image;
    const char* truth;
  };
  const Case cases[] = {{"window_small.jpg", "window_small_alpha.png"},
                        {"hat.jpg", "hat_alpha.png"},
                        {"darkhair.jpg", "darkhair_alpha.png"}};
  for (const Case& c : cases) {
    const Image image = Load(c.image).image;
    const Plane truth = AlphaOf(c.truth);
    const Plane alpha = EstimateMatte(image, Segmenter().Probability(image));
    int crown = 0;
    while (crown < truth.height && std::none_of(&truth.values[size_t(crown) * truth.width],
                                                &truth.values[size_t(crown + 1) * truth.width],
                                                [](float v) { return v >= 0.5f; }))
      ++crown;
    const int rows = crown + (truth.height - crown) / 4;
    auto person = [](float v) { return v >= 0.5f; };
    auto background = [](float v) { return v < 0.5f; };
    const auto nearPerson = Near(truth, person, 10), touchesPerson = Near(truth, person, 2);
    const auto nearBackground = Near(truth, background, 10),
               touchesBackground = Near(truth, background, 2);
    size_t outside = 0, left = 0, inside = 0, lost = 0;
    for (size_t i = 0; i < size_t(rows) * truth.width; ++i) {
      if (nearPerson[i] && !touchesPerson[i])
        ++outside, left += alpha.values[i] > 0.1f;
      if (nearBackground[i] && !touchesBackground[i])
        ++inside, lost += alpha.values[i] < 0.9f;
    }
    ASSERT_GT(outside, 500u) << c.image;
    ASSERT_GT(inside, 500u) << c.image;
    const double leftShare = double(left) / double(outside),
                 lostShare = double(lost) / double(inside);
    std::printf("%s: outside the outline %.4f kept, inside %.4f not opaque\n", c.image, leftShare,
                lostShare);
    EXPECT_LE(leftShare, 0.05) << c.image;
    EXPECT_LE(lostShare, 0.15) << c.image;
  }
}

// A small person before a light wall, as a document photo enlarges it about
// 3x: the edge pixels of the cut-out carry the person's colour, not the
// wall's (which would show as a light outline on a new background).
TEST(Matte, CutOutLeavesTheOldBackgroundBehind) {
  const Image image = Load("small.jpg").image;
  const Plane person = Segmenter().Probability(image);
  const Plane alpha = EstimateMatte(image, person);
  const Image cut = CutOut(image, person);
  ASSERT_EQ(cut.channels, 4);
  const float wall[3] = {236, 236, 230};
  size_t edge = 0, before = 0, after = 0;
  for (size_t i = 0; i < alpha.values.size(); ++i) {
    const float a = alpha.values[i];
    EXPECT_EQ(cut.pixels[i * 4 + 3], uint8_t(a * 255 + 0.5f));
    if (a < 0.1f || a > 0.9f)
      continue;
    ++edge;
    auto nearWall = [&wall](const uint8_t* px) {
      float d = 0;
      for (int ch = 0; ch < 3; ++ch)
        d += (px[ch] - wall[ch]) * (px[ch] - wall[ch]);
      return d < 40 * 40;
    };
    before += nearWall(&image.pixels[i * 3]);
    after += nearWall(&cut.pixels[i * 4]);
  }
  ASSERT_GT(edge, 100u);
  std::printf("edge pixels of the wall's colour: %.3f in the photo, %.3f cut out\n",
              double(before) / double(edge), double(after) / double(edge));
  EXPECT_LE(double(after) / double(edge), 0.05);
}

// The cut-out made and written a band of rows at a time, for photos below
// and above the refine size and for strips whose rows take their colours
// from refine-size rows far from their own: its alpha is the matte's, the
// pixels off the edge keep the photo's colour, the matting task's file holds
// the same pixels, and the workers change nothing.
TEST(Matte, CutOutRowsAtEveryShape) {
  const Image photo =
      Decode(ReadFileBytes(Portrait("frontal-plain-02-man-suit-grey.jpg"))).image;
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {{300, 371}, {1000, 1300}, {120, 3000}, {2400, 300}};
  const int workers = SetWorkers(0);
  for (const Shape& s : shapes) {
    const std::string what = std::to_string(s.width) + "x" + std::to_string(s.height);
    const Image image = Resize(photo, s.width, s.height);
    const Plane person = Segmenter().Probability(image);
    SetWorkers(0);
    const Image one = CutOut(image, person);
    SetWorkers(3);
    const Image cut = CutOut(image, person);
    EXPECT_TRUE(cut.pixels == one.pixels) << what;
    const Plane alpha = EstimateMatte(image, person);
    size_t edge = 0, wrongAlpha = 0, recoloured = 0;
    for (size_t i = 0; i < alpha.values.size(); ++i) {
      const float a = alpha.values[i];
      wrongAlpha += cut.pixels[i * 4 + 3] != uint8_t(a * 255 + 0.5f);
      if (a > 0 && a < 1)
        ++edge;
      else
        recoloured += memcmp(&cut.pixels[i * 4], &image.pixels[i * 3], 3) != 0;
    }
    EXPECT_GT(edge, 0u) << what;
    EXPECT_EQ(wrongAlpha, 0u) << what;
    EXPECT_EQ(recoloured, 0u) << what;
    TempDir dir("lumidor_cut_rows");
    WriteFileAtomic(dir / "in.png", EncodePng(image));
    HumanMatting(dir / "in.png", dir / "hm.png", Segmenter(), nullptr);
    EXPECT_TRUE(Decode(ReadFileBytes(dir / "hm.png")).image.pixels == cut.pixels) << what;
  }
  SetWorkers(workers);
}

TEST(Matte, KeepsBothPeopleAndNothingWithoutOne) {
  const Image two = Load("portrait_two.jpg").image;
  const Plane alpha = EstimateMatte(two, Segmenter().Probability(two));
  // Both faces and both bodies.
  for (int x : {180, 470})
    for (int y : {200, 450})
      EXPECT_GT(alpha.At(x, y), 0.9f) << x << "," << y;
  EXPECT_LT(alpha.At(5, 5), 0.1f);
  const Image landscape = Load("noface_landscape.jpg").image;
  const Plane none = EstimateMatte(landscape, Segmenter().Probability(landscape));
  double covered = 0;
  for (float v : none.values)
    covered += v;
  EXPECT_LT(covered / double(none.values.size()), 0.02);
}

// The work split between threads gives what one thread computes, bit for bit:
// the person probability (convolutions), the matte (box filters, resampling)
// and a resampled RGBA region.
TEST(Parallel, ResultsDoNotDependOnTheWorkers) {
  const Image image = Load("portrait_busy.jpg").image;
  const Image rgba = ToRgba(image);
  struct Result {
    Plane person, alpha;
    Image region;
  };
  auto run = [&](int workers) {
    SetWorkers(workers);
    Result r;
    r.person = Segmenter().Probability(image);
    r.alpha = EstimateMatte(image, r.person);
    r.region = ResampleRegion(rgba, 10.5, 20.25, image.width * 0.6, image.height * 0.7, 295, 413);
    return r;
  };
  const int workers = SetWorkers(0);
  const Result one = run(0);
  for (int n : {1, 3}) {
    const Result many = run(n);
    EXPECT_EQ(many.person.values, one.person.values) << n;
    EXPECT_EQ(many.alpha.values, one.alpha.values) << n;
    EXPECT_EQ(many.region.pixels, one.region.pixels) << n;
  }
  // A failure on a worker reaches the caller.
  SetWorkers(3);
  EXPECT_THROW(ParallelFor(64, 1,
                           [](int begin, int) {
                             if (begin > 0)
                               throw Error("failed");
                           }),
               Error);
  SetWorkers(workers);
}

// The shared portraits: a face, a crop, the clothing below the face kept.
TEST(Matte, ShapesTheSharedPortraits) {
  for (const char* file :
       {"frontal-plain-01-woman-white.jpg", "frontal-plain-03-glasses-lowres.png",
        "exif-orient6-frontal-plain-01.jpg"}) {
    const Decoded d = Decode(ReadFileBytes(Portrait(file)));
    const Image image = ApplyOrientation(ToRgb(d.image), d.orientation);
    const auto faces = Faces().Detect(image);
    ASSERT_EQ(faces.size(), 1u) << file;
    const Face& f = faces.front();
    const Plane alpha = EstimateMatte(image, Segmenter().Probability(image));
    // Below the chin, across the face's width down to the bottom: the person.
    const Head head = LocateHead(image, f);
    size_t person = 0, all = 0;
    for (int y = std::min(image.height - 1, int(head.chin + f.height * 0.3)); y < image.height; ++y)
      for (int x = std::max(0, int(f.x)); x < std::min(image.width, int(f.x + f.width)); ++x)
        person += alpha.At(x, y) > 0.5f, ++all;
    ASSERT_GT(all, 0u) << file;
    EXPECT_GT(double(person) / double(all), 0.95) << file;
    // The corners above the shoulders are background.
    EXPECT_LT(alpha.At(2, 2), 0.1f) << file;
    EXPECT_LT(alpha.At(image.width - 3, 2), 0.1f) << file;
  }
}

TEST(ConvertOutputPath, FollowsStemSuffixAndFormat) {
  struct Case {
    const char* input;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"C:/in/photo.webp", "original", "C:/work/photo_conv_7.webp"},
      {"C:/in/a.b.JPG", "original", "C:/work/a.b_conv_7.JPG"},
      {"C:/in\\mixed/photo.png", "jpeg", "C:/work/photo_conv_7.jpg"},
      {"C:/in/photo.jpg", "png", "C:/work/photo_conv_7.png"},
      {"C:/in/photo.jpg", "webp", "C:/work/photo_conv_7.webp"},
  };
  for (const Case& c : cases) {
    ConvertOptions o;
    o.input = c.input;
    o.outputDir = "C:/work";
    o.format = c.format;
    o.suffix = L"_conv_7";
    EXPECT_EQ(ConvertOutputPath(o).generic_u8string(), c.expected) << c.input << " " << c.format;
  }
  ConvertOptions bad;
  bad.input = "C:/in/photo.jpg";
  bad.outputDir = "C:/work";
  bad.format = "gif";
  EXPECT_THROW(ConvertOutputPath(bad), Error);
}

}  // namespace
