/*
 * Tests the imaging engine on fixture files: decoding and its refusals, Exif orientation, JPEG and
 * PNG encoding, resampling and cover crops, head placement, face detection and merging, the
 * max-flow solver, person mattes, parallel determinism and output path naming. The face detector
 * and person segmenter are each loaded once from MODELS_DIR through function-local statics and
 * shared by every test that calls Faces() or Segmenter(). Small helpers load fixtures by name,
 * read the portrait's hand-measured head, and score how close two images or two mattes are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "fixtures.h"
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

// Loaded on the first call only; later calls return the same const detector.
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
// Reads three numbers in order: crown row, chin row and centre column. A missing or short file
// leaves the rest at 0.
HeadTruth PortraitHead() {
  HeadTruth h{};
  std::ifstream(Fixture("portrait_head.txt")) >> h.crown >> h.chin >> h.centreX;
  return h;
}

// Mean absolute difference of two same-sized images over RGB.
double MeanDiff(const Image& a, const Image& b) {
  // Both images go through ToRgb so a grey or RGBA image compares with RGB. The sizes must match,
  // since the loop walks x's samples in y.
  const Image x = ToRgb(a), y = ToRgb(b);
  double sum = 0;
  for (size_t i = 0; i < x.pixels.size(); ++i)
    sum += std::abs(int(x.pixels[i]) - int(y.pixels[i]));
  return sum / double(x.pixels.size());
}

// Intersection over union of two mattes thresholded at 0.5.
double MatteIoU(const Plane& a, const Plane& b) {
  // Compares only over the shorter plane. Two mattes with nothing above 0.5 count as a full match,
  // 1.0.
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
  // The CMYK JPEG must come out as 3-channel RGB like the others.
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
  // The refusal must come before decoding, with exactly this message.
  try {
    Decode(ReadFileBytes(TestData() / "jpeg" / "scans-101.jpg"));
    ADD_FAILURE() << "decoded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG has more than 100 scans");
  }
}

// Crafted Exif segment orders (scripts/make-crafted-fixtures.py): the first
// valid segment decides, as in the program's reader (tests/engine); its value
// outside 1 to 8 or none gives 1.
TEST(Orientation, FirstValidExifSegmentDecides) {
  std::ifstream expected(TestData() / "jpeg" / "expected.txt");
  std::string file;
  int orientation = 0, files = 0;
  // Each line of expected.txt names a file and the raw value it carries; outside 1..8 the decoder
  // must report 1. At least 10 lines must be read, so an empty or missing list cannot pass.
  while (expected >> file >> orientation) {
    ++files;
    const Decoded d = Decode(ReadFileBytes(TestData() / "jpeg" / file));
    EXPECT_EQ(d.orientation, orientation >= 1 && orientation <= 8 ? orientation : 1) << file;
  }
  EXPECT_GE(files, 10);
}

TEST(Orientation, EveryExifValueComesOutUpright) {
  const Image upright = Load("orient_upright.png").image;
  for (int n = 1; n <= 8; ++n) {
    // Decode reports the orientation without turning the pixels; ApplyOrientation does the turn.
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
    // Searches qualities from 100 down for the first that fits. If that one is larger than what
    // EncodeJpegWithin returned, a better fitting quality was missed.
    for (int q = 100; q >= 1; --q) {
      const auto b = EncodeJpeg(image, q);
      if (b.size() <= limit) {
        nextFits = b.size() > bytes.size();
        break;
      }
    }
    EXPECT_FALSE(nextFits) << limit;
  }
  // No quality fits this image in 300 bytes, and an empty result is how that is reported.
  EXPECT_TRUE(EncodeJpegWithin(image, 300).empty());
}

TEST(Encode, WritesNoMetadata) {
  const Image image = ApplyOrientation(Load("orient_6.jpg").image, 6);
  // The image is turned first, so no orientation tag needs to travel with it.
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
  // Alpha i * 7 wraps modulo 256, giving pixels varied alpha that both PNG compressions must keep
  // exactly.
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
  }
}

TEST(Resample, CoverKeepsTheCentre) {
  Image src(40, 10, 3);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x)
      src.Row(y)[x * 3] = x < 10 || x >= 30 ? 255 : 0;  // red bands at both ends
  // Covering a 40 x 10 picture into 20 x 20 keeps a centred square, cutting away the red bands at
  // both ends.
  const Image out = ResizeCover(src, 20, 20);
  ASSERT_EQ(out.width, 20);
  ASSERT_EQ(out.height, 20);
  EXPECT_LT(out.Row(10)[10 * 3], 10);  // the middle, no red
  // Outside an RGBA source the region is transparent.
  const Image rgba = ResampleRegion(Image(40, 40, 4), -40, 0, 80, 40, 8, 4);
  const Image opaque = ToRgba(Image(40, 40, 3));
  const Image shifted = ResampleRegion(opaque, -40, 0, 80, 40, 8, 4);
  // The region runs from x = -40 to 40 over 8 columns, so columns 0 to 3 lie left of the source
  // and come out transparent while column 6 lies inside. An all-zero RGBA source stays transparent
  // inside as well.
  EXPECT_EQ(shifted.Row(1)[0 * 4 + 3], 0);
  EXPECT_EQ(shifted.Row(1)[6 * 4 + 3], 255);
  EXPECT_EQ(rgba.Row(1)[6 * 4 + 3], 0);
}

TEST(Placement, FramesTheHead) {
  struct Case {
    const char* name;
    Head head;
    int photoW, photoH, outW, outH;
    bool cover;
    bool framedExactly;  // false: cover had to move or shrink the region
  };
  const Case cases[] = {
      {"room around", {200, 400, 300}, 600, 1000, 295, 413, false, true},
      {"room around, cover", {200, 400, 300}, 600, 1000, 295, 413, true, true},
      {"head at the top", {5, 205, 300}, 600, 1000, 358, 441, false, true},
      {"head at the side, cover", {200, 400, 40}, 600, 1000, 295, 413, true, false},
      {"too big for the photo, cover", {100, 500, 300}, 600, 700, 295, 413, true, false},
  };
  for (const Case& c : cases) {
    // Every region keeps the output's aspect. Cover must also keep it inside the photo, and
    // framedExactly checks the head share, the crown margin and the horizontal centre.
    const Region r = PlaceCrop(c.head, c.photoW, c.photoH, c.outW, c.outH, c.cover);
    EXPECT_NEAR(r.width / r.height, double(c.outW) / c.outH, 1e-9) << c.name;
    if (c.cover) {
      EXPECT_GE(r.x, -1e-9) << c.name;
      EXPECT_GE(r.y, -1e-9) << c.name;
      EXPECT_LE(r.x + r.width, c.photoW + 1e-6) << c.name;
      EXPECT_LE(r.y + r.height, c.photoH + 1e-6) << c.name;
    }
    if (c.framedExactly) {
      EXPECT_NEAR((c.head.chin - c.head.crown) / r.height, kHeadShare, 1e-9) << c.name;
      EXPECT_NEAR((c.head.crown - r.y) / r.height, kCrownMargin, 1e-9) << c.name;
      EXPECT_NEAR(r.x + r.width / 2, c.head.centreX, 1e-9) << c.name;
    }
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
  // a and b overlap (x 0 and 2, width 10: intersection 80 over union 120, about 0.67, above 0.3)
  // and c is far. The merge keeps the top score 0.9 and weights positions by score: x = (0 × 0.9 +
  // 2 × 0.3) / 1.2 = 0.5, and mouth x = 4 × 0.3 / 1.2 = 1.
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
  // The alpha fixture is stored as RGB; the first sample of each of its pixels becomes the
  // cut-out's alpha.
  const Image alpha = Load("portrait_alpha.png").image;
  for (size_t i = 0; i < alpha.pixels.size() / 3; ++i)
    rgba.pixels[i * 4 + 3] = alpha.pixels[i * 3];
  const auto faces = Faces().Detect(rgba);
  ASSERT_FALSE(faces.empty());
  const Head head = LocateHead(rgba, faces.front());
  EXPECT_NEAR(head.crown, truth.crown, 6);
  EXPECT_NEAR(head.chin, truth.chin, 8);
  EXPECT_NEAR(head.centreX, truth.centreX, 6);
  // A single head has span 0; LocateHeads below sets it when several people are framed.
  EXPECT_EQ(head.span, 0);
  // Opaque photo: estimated from the face alone, looser.
  const Head guessed = LocateHead(ToRgb(rgba), faces.front());
  EXPECT_NEAR(guessed.crown, truth.crown, 25);
}

// Two people side by side: both faces, and a crop centred between them that
// holds both.
TEST(Placement, FramesTwoPeopleTogether) {
  const Image image = Load("portrait_two.jpg").image;
  const auto people = People(Faces().Detect(image));
  ASSERT_EQ(people.size(), 2u);
  // The group's outer edges. The crop must be centred between them, as wide as span times
  // kSpanShare, and wider than both.
  const double left = std::min(people[0].x, people[1].x);
  const double right = std::max(people[0].x + people[0].width, people[1].x + people[1].width);
  const Head head = LocateHeads(ToRgba(image), people);
  EXPECT_NEAR(head.centreX, (left + right) / 2, 8);
  EXPECT_NEAR(head.span, right - left, 1e-9);
  const Region r = PlaceCrop(head, image.width, image.height, 295, 413, false);
  EXPECT_NEAR(r.width, head.span * kSpanShare, 1e-9);
  EXPECT_NEAR(r.width / r.height, 295.0 / 413, 1e-9);
  EXPECT_NEAR(r.x + r.width / 2, head.centreX, 1e-9);
  EXPECT_LT(r.x, left);
  EXPECT_GT(r.x + r.width, right);
  // A face far smaller than the largest is not a person to frame.
  Face small = people[0];
  // Halving the width makes this face far smaller than the largest, so People drops it.
  small.width /= 2;
  EXPECT_EQ(People({people[0], small}).size(), 1u);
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
      // Each terminal capacity is zero about half the time, so some nodes have one terminal link
      // or none.
      source[size_t(i)] = capacity(random) * (random() % 2);
      sink[size_t(i)] = capacity(random) * (random() % 2);
      flow.AddTerminal(i, source[size_t(i)], sink[size_t(i)]);
      for (int j = i + 1; j < kNodes; ++j)
        if (random() % 3 == 0) {
          edges.push_back({i, j, capacity(random), capacity(random)});
          flow.AddEdge(i, j, edges.back().cap, edges.back().reverse);
        }
    }
    // Cost of a labelling: a source-side node pays its sink capacity, and a sink-side node pays
    // its source capacity. Each edge pays cap when cut from the source side to the sink side, and
    // reverse when cut the other way.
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
    // All 4096 labellings of 12 nodes are tried. The solver's cut must cost exactly the least of
    // them, so both a costlier cut and a miscounted one fail.
    for (int set = 0; set < 1 << kNodes; ++set)
      best = std::min(best, cost([set](int i) { return (set >> i & 1) != 0; }));
    flow.Solve();
    EXPECT_EQ(cost([&](int i) { return flow.SourceSide(i); }), best) << "seed " << seed;
  }
}

TEST(Matte, SeparatesThePersonFromPlainAndHardBackgrounds) {
  const Image truthImage = Load("portrait_alpha.png").image;
  // The truth matte is the alpha fixture's red sample divided by 255.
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
    // At least one value strictly between 0.05 and 0.95 shows the edge is blended rather than a
    // hard cut.
    size_t soft = 0;
    for (float v : alpha.values)
      soft += v > 0.05f && v < 0.95f;
    EXPECT_GT(soft, 0u) << file << ": the edge is not soft";
  }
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
  // A mean alpha under 2% on a landscape means no person was kept.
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
  // The value SetWorkers returns here is kept and passed back at the end to restore the setting.
  // run(0) is the single-thread baseline.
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
  // Every chunk but the first throws, and the Error must come out of ParallelFor on the calling
  // thread rather than being lost on a worker.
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
    // Converted to RGB first, then turned by the decoded orientation, so the detector sees the
    // portrait upright. The third file depends on its Exif value for that.
    const Image image = ApplyOrientation(ToRgb(d.image), d.orientation);
    const auto faces = Faces().Detect(image);
    ASSERT_EQ(faces.size(), 1u) << file;
    const Face& f = faces.front();
    const Plane alpha = EstimateMatte(image, Segmenter().Probability(image));
    // Below the chin, across the face's width down to the bottom: the person.
    const Head head = LocateHead(image, f);
    size_t person = 0, all = 0;
    // Starts 0.3 face heights below the chin, clamped to the last row so at least one row is
    // counted, and spans the face's columns within the image.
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
  // "original" keeps the source extension and its case, and "jpeg" writes .jpg. A backslash also
  // separates directories, so the stem is still photo.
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
  // A format outside these throws Error instead of making a path.
  EXPECT_THROW(ConvertOutputPath(bad), Error);
}

}  // namespace
