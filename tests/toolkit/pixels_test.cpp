#include "toolkit/pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tk::pixels::BlendMaskRow;
using tk::pixels::BlendRow;
using tk::pixels::FillRow;
using tk::pixels::Premultiply;
using tk::pixels::Resample;

TEST(Pixels, PremultipliedColours) {
  struct Row {
    const char* name;
    uint32_t argb, expected;
  } rows[] = {
      {"opaque unchanged", 0xFF3388FF, 0xFF3388FF},
      {"transparent is zero", 0x00FFFFFF, 0x00000000},
      {"half white", 0x80FFFFFF, 0x80808080},
      {"half red, rounded", 0x80FF0001, 0x80800001},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Premultiply(r.argb), r.expected) << r.name;
}

// Source over, each premultiplied source pixel first scaled by the alpha.
TEST(Pixels, FillAndBlendSourceOver) {
  struct Row {
    const char* name;
    uint32_t dst, src;
    uint8_t alpha;
    uint32_t expected;
  } rows[] = {
      {"opaque covers", 0xFF00FF00, 0xFFFF0000, 255, 0xFFFF0000},
      {"transparent leaves", 0xFF00FF00, 0x00000000, 255, 0xFF00FF00},
      {"half white over black", 0xFF000000, 0x80808080, 255, 0xFF808080},
      {"half over transparent", 0x00000000, 0x80800000, 255, 0x80800000},
      {"opaque at half alpha", 0xFF000000, 0xFFFFFFFF, 128, 0xFF808080},
      {"no alpha draws nothing", 0xFF123456, 0xFFFFFFFF, 0, 0xFF123456},
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> dst(3, r.dst), src(3, r.src);
    BlendRow(dst.data(), src.data(), 3, r.alpha);
    EXPECT_EQ(dst, std::vector<uint32_t>(3, r.expected)) << r.name;
    if (r.alpha == 255) {
      std::vector<uint32_t> filled(3, r.dst);
      FillRow(filled.data(), 3, r.src);
      EXPECT_EQ(filled, std::vector<uint32_t>(3, r.expected)) << r.name << " (fill)";
    }
  }
}

// Text coverage (white on black) scales the colour pixel by pixel.
TEST(Pixels, BlendMaskRowUsesCoverage) {
  const uint32_t red = 0xFFFF0000, halfBlue = 0x80000080;
  std::vector<uint32_t> dst{0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x00000000, 0xFF000000};
  const std::vector<uint32_t> mask{0x00000000, 0x00FFFFFF, 0x00808080, 0x00FFFFFF, 0x00FFFFFF};
  BlendMaskRow(dst.data(), mask.data(), 4, red);
  BlendMaskRow(dst.data() + 4, mask.data() + 4, 1, halfBlue);
  EXPECT_EQ(dst, (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000, 0xFF807F00, 0xFFFF0000,
                                        0xFF000080}));
}

TEST(Pixels, ResampleKeepsPlainAreasAndAveragesWhenShrinking) {
  // A plain source stays plain at any size, smooth or not.
  std::vector<uint32_t> plain(4 * 3, 0xFF3388FF);
  for (bool smooth : {true, false}) {
    EXPECT_EQ(Resample(plain.data(), 4, 3, 4, 9, 2, smooth), std::vector<uint32_t>(18, 0xFF3388FF));
  }
  // Shrinking two columns, black and white, to one: every source pixel counts.
  const uint32_t pair[] = {0xFF000000, 0xFFFFFFFF};
  EXPECT_EQ(Resample(pair, 2, 1, 2, 1, 1, true), std::vector<uint32_t>{0xFF808080});
  // The nearest pixel: no new colours.
  EXPECT_EQ(Resample(pair, 2, 1, 2, 4, 1, false),
            (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}));
  // Growing interpolates between the two, the ends keeping their colours.
  std::vector<uint32_t> grown = Resample(pair, 2, 1, 2, 8, 1, true);
  EXPECT_EQ(grown.front(), 0xFF000000u);
  EXPECT_EQ(grown.back(), 0xFFFFFFFFu);
  for (size_t i = 1; i < grown.size(); ++i)
    EXPECT_LE(grown[i - 1] & 255, grown[i] & 255) << i;
  // A part of a wider source: only its own pixels count (rows 3 pixels apart).
  const uint32_t rows[] = {0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000};
  EXPECT_EQ(Resample(rows, 2, 2, 3, 5, 3, true), std::vector<uint32_t>(15, 0xFF0000FF));
}

// An axis that keeps its size keeps its pixels; along the other, each line is
// resampled as it would be alone (a frame's edge, stretched one way).
TEST(Pixels, ResampleKeepsAnAxisThatKeepsItsSize) {
  // 3 x 2 of a wider source (stride 4); the fourth column is not part of it.
  const uint32_t src[] = {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF0000FF,
                          0x80800000, 0xFF00FF00, 0x00000000, 0xFF0000FF};
  for (bool smooth : {true, false}) {
    EXPECT_EQ(Resample(src, 3, 2, 4, 3, 2, smooth),
              (std::vector<uint32_t>{src[0], src[1], src[2], src[4], src[5], src[6]}))
        << smooth;
    const std::vector<uint32_t> wide = Resample(src, 3, 2, 4, 7, 2, smooth);
    const std::vector<uint32_t> top = Resample(src, 3, 1, 4, 7, 1, smooth);
    const std::vector<uint32_t> bottom = Resample(src + 4, 3, 1, 4, 7, 1, smooth);
    EXPECT_EQ(std::vector<uint32_t>(wide.begin(), wide.begin() + 7), top) << smooth;
    EXPECT_EQ(std::vector<uint32_t>(wide.begin() + 7, wide.end()), bottom) << smooth;
    const std::vector<uint32_t> tall = Resample(src, 3, 2, 4, 3, 5, smooth);
    for (int x = 0; x < 3; ++x) {
      const uint32_t column[] = {src[x], src[4 + x]};
      const std::vector<uint32_t> alone = Resample(column, 1, 2, 1, 1, 5, smooth);
      for (int y = 0; y < 5; ++y)
        EXPECT_EQ(tall[y * 3 + x], alone[y]) << smooth << " " << x << "," << y;
    }
  }
}

}  // namespace
