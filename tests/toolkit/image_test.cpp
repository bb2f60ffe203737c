#include "toolkit/image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "test_app.h"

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
// latest few.
TEST(Image, ScaledPartsAreKept) {
  TestApp();
  const std::vector<char> png = CellsPng();
  std::shared_ptr<tk::Image> image = tk::DecodeImage(png.data(), png.size());
  ASSERT_NE(image, nullptr);
  const bool smooth = true;
  const tk::Image* green = image->Scaled({10, 0, 20, 10}, 30, 20, smooth);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->Width(), 30);
  EXPECT_EQ(green->Height(), 20);
  EXPECT_EQ(green->Pixels()[10 * 30 + 15], 0xFF00FF00u);
  EXPECT_EQ(image->Scaled({10, 0, 20, 10}, 30, 20, smooth), green);
  EXPECT_NE(image->Scaled({10, 0, 20, 10}, 30, 21, smooth), green);
  EXPECT_NE(image->Scaled({10, 0, 20, 10}, 30, 20, false), green);
  for (int height = 1; height <= 8; ++height)  // pushes the first one out
    image->Scaled({0, 0, 10, 10}, 10, height, smooth);
  EXPECT_NE(image->Scaled({10, 0, 20, 10}, 30, 20, smooth), nullptr);
}

}  // namespace
