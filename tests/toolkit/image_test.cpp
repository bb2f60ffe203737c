#include "toolkit/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "test_app.h"
#include "toolkit/render.h"

namespace {

std::vector<char> CellsPng() {
  std::ifstream file(LUMIDOR_CELLS_PNG, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// A deferred image is decoded once, at the first question about it.
TEST(Image, DeferredDecodesAtFirstUseOnce) {
  TestApp();  // GDI+ running
  const std::vector<char> png = CellsPng();
  ASSERT_FALSE(png.empty());
  int decodes = 0;
  tk::Image image([&] {
    ++decodes;
    return tk::DecodeImage(png.data(), png.size());
  });
  EXPECT_EQ(decodes, 0);
  EXPECT_EQ(image.Width(), 40);
  EXPECT_EQ(image.Height(), 10);
  ASSERT_NE(image.Pixels(), nullptr);
  EXPECT_EQ(image.Pixels()[5 * 40 + 15], 0xFF00FF00u);  // the green cell
  EXPECT_EQ(decodes, 1);

  tk::Image broken([] { return tk::DecodeImage("not an image", 12); });
  EXPECT_EQ(broken.Width(), 0);
  EXPECT_EQ(broken.Pixels(), nullptr);
  EXPECT_EQ(broken.Scaled({0, 0, 1, 1}, 2, 2, true), nullptr);
}

// A resampled part is made once per request and kept while it is among the
// latest few. The source's green cell is painted red after the first request:
// a kept part still shows green, one made anew shows red.
TEST(Image, ScaledPartsAreKept) {
  TestApp();
  const std::vector<char> png = CellsPng();
  std::shared_ptr<tk::Image> image = tk::DecodeImage(png.data(), png.size());
  ASSERT_NE(image, nullptr);
  const bool smooth = true;
  const RECT cell{10, 0, 20, 10};
  const uint32_t green = 0xFF00FF00u, red = 0xFFFF0000u;
  auto centre = [&](int width, int height, bool filter) {
    const tk::Image* part = image->Scaled(cell, width, height, filter);
    EXPECT_NE(part, nullptr);
    if (!part)
      return uint32_t{0};
    EXPECT_EQ(part->Width(), width);
    EXPECT_EQ(part->Height(), height);
    return part->Pixels()[(height / 2) * width + width / 2];
  };
  EXPECT_EQ(centre(30, 20, smooth), green);
  uint32_t* source = const_cast<uint32_t*>(image->Pixels());
  for (int y = 0; y < 10; ++y)
    std::fill(source + y * 40 + 10, source + y * 40 + 20, red);
  EXPECT_EQ(centre(30, 20, smooth), green) << "kept";
  EXPECT_EQ(centre(30, 21, smooth), red) << "another size";
  EXPECT_EQ(centre(30, 20, !smooth), red) << "another filter";
  for (int height = 1; height <= 8; ++height)  // pushes the first one out
    image->Scaled({0, 0, 10, 10}, 10, height, smooth);
  EXPECT_EQ(centre(30, 20, smooth), red) << "made anew once pushed out";
}

// A flat part (one pixel value) is told apart from one that is not; only
// what lies in the image counts.
TEST(Image, UniformParts) {
  const uint32_t a = 0x80402010u, b = 0xFF00FF00u;
  tk::Image image(4, 2, {a, a, a, b, a, a, a, a});
  struct Row {
    const char* name;
    RECT src;
    bool uniform;
  } rows[] = {
      {"flat", {0, 0, 2, 2}, true},
      {"one pixel differs", {0, 0, 4, 2}, false},
      {"partly outside", {-5, -5, 3, 1}, true},
      {"wholly outside", {4, 0, 6, 2}, false},
      {"empty", {1, 1, 1, 2}, false},
  };
  for (const Row& r : rows) {
    uint32_t pixel = 0;
    EXPECT_EQ(image.Uniform(r.src, &pixel), r.uniform) << r.name;
    if (r.uniform) {
      EXPECT_EQ(pixel, a) << r.name;
    }
  }
}

// A stretched flat part is drawn as its colour throughout, blended as a
// picture of that colour drawn 1:1 would be.
TEST(Image, StretchedFlatPartIsItsColour) {
  TestApp();  // GDI+ running
  const uint32_t a = 0x80402010u;
  tk::Image flat(2, 2, {a, a, a, a});
  tk::Image big(20, 10, std::vector<uint32_t>(200, a));
  for (BYTE alpha : {BYTE{255}, BYTE{100}}) {
    tk::RenderTarget stretched(24, 12), oneToOne(24, 12);
    stretched.FillRect({0, 0, 24, 12}, 0xFF336699u);
    oneToOne.FillRect({0, 0, 24, 12}, 0xFF336699u);
    stretched.DrawImage(flat, {0, 0, 2, 2}, {2, 1, 22, 11}, alpha);
    oneToOne.DrawImage(big, {0, 0, 20, 10}, {2, 1, 22, 11}, alpha);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x)
        ASSERT_EQ(stretched.PixelAt(x, y), oneToOne.PixelAt(x, y))
            << "alpha " << int{alpha} << " at " << x << "," << y;
  }
}

}  // namespace
