#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "program_app.h"
#include "toolkit/image.h"
#include "ui/simple_scrollbar_skin.h"

namespace {

SSkinSimpleScrollbar* ScrollbarSkin(int scale) {
  tk::SApplication* app = ProgramApp();
  return app ? dynamic_cast<SSkinSimpleScrollbar*>(app->Skins().Get(L"#scrollbar", scale))
             : nullptr;
}

// The thumbs drawn side by side in a skin image, told apart by their grey
// along the middle row (their rounded edges may touch): the number of thumbs.
int CountThumbs(const tk::Image& image) {
  const uint32_t* row = image.Pixels() + (image.Height() / 2) * image.Width();
  int thumbs = 0, last = -1;
  for (int x = 0; x < image.Width(); ++x) {
    const uint32_t alpha = row[x] >> 24;
    if (alpha == 0)
      continue;
    const int grey = static_cast<int>((row[x] & 0xFF) * 255 / alpha);  // not premultiplied
    if (last < 0 || std::abs(grey - last) > 8)
      ++thumbs;
    last = grey;
  }
  return thumbs;
}

// The thumb's cells are found in the decoded skin image itself: one cell per
// thumb drawn in it, as high as the image; the track lies below the image.
TEST(SimpleScrollbar, PartRectangles) {
  SSkinSimpleScrollbar* skin = ScrollbarSkin(100);
  ASSERT_NE(skin, nullptr);
  std::shared_ptr<tk::Image> image = ProgramApp()->LoadImage(L"png:img_scrollbar");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->Pixels(), nullptr);
  const int thumbs = CountThumbs(*image);
  ASSERT_GT(thumbs, 0);
  EXPECT_EQ(skin->States(), thumbs);
  const int w = image->Width() / thumbs, h = image->Height();
  auto cell = [&](int state, int top) { return RECT{state * w, top, state * w + w, top + h}; };
  struct Row {
    const char* name;
    int part, state;
    RECT expected;
  } rows[] = {
      {"thumb normal", 5, 0, cell(0, 0)}, {"thumb hover", 5, 1, cell(1, 0)},
      {"thumb pushed", 5, 2, cell(2, 0)}, {"inactive is normal", 5, 4, cell(0, 0)},
      {"track above", 2, 0, cell(0, h)},  {"track below", 3, 1, cell(1, h)},
      {"line up", 0, 0, {0, 0, 0, 0}},    {"line down", 1, 2, {0, 0, 0, 0}},
      {"corner", 10, 0, {0, 0, 0, 0}},    {"gripper", 11, 0, {0, 0, 0, 0}},
  };
  for (auto& r : rows) {
    for (bool vertical : {true, false}) {
      RECT got = skin->GetPartRect(r.part, r.state, vertical);
      EXPECT_TRUE(EqualRect(&got, &r.expected)) << r.name << (vertical ? " vertical" : "");
    }
  }
  EXPECT_FALSE(skin->HasArrow());
  EXPECT_EQ(skin->GetIdealSize(), w);
}

TEST(SimpleScrollbar, IdealSizeFollowsTheScaleVariant) {
  struct Row {
    int scale, size;
  } rows[] = {{100, 4}, {125, 5}, {150, 6}, {200, 8}, {250, 10}, {300, 12}};
  for (auto& r : rows) {
    SSkinSimpleScrollbar* skin = ScrollbarSkin(r.scale);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetIdealSize(), r.size) << r.scale;
  }
  SSkinSimpleScrollbar bare;
  EXPECT_EQ(bare.States(), 4);
  EXPECT_EQ(bare.GetIdealSize(), 0);  // no image
  EXPECT_TRUE(bare.IsClass(L"simplescrollbar"));
  EXPECT_TRUE(bare.IsClass(L"scrollbar"));
  EXPECT_TRUE(bare.IsClass(L"skin"));
  EXPECT_FALSE(bare.IsClass(L"imglist"));
}

}  // namespace
