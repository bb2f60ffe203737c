#include <gtest/gtest.h>

#include "test_app.h"
#include "toolkit/skin.h"

namespace {

TEST(Skins, ScaleVariantPicked) {
  // Variants at 100, 150 and 200: exact, else the next larger, else the largest.
  struct Row {
    int scale, width;
  } rows[] = {{100, 40}, {125, 60}, {150, 60}, {175, 80}, {200, 80}, {250, 80}, {300, 80}};
  for (auto& r : rows) {
    auto* skin = dynamic_cast<tk::SSkinImgList*>(TestApp().Skins().Get(L"#cells", r.scale));
    ASSERT_NE(skin, nullptr) << r.scale;
    ASSERT_NE(skin->GetImage(), nullptr) << r.scale;
    EXPECT_EQ(skin->GetImage()->Width(), r.width) << "scale " << r.scale;
  }
  EXPECT_EQ(TestApp().Skins().Get(L"#nosuch", 100), nullptr);
}

TEST(Skins, StateCells) {
  auto* skin = dynamic_cast<tk::SSkinImgList*>(TestApp().Skins().Get(L"cells", 150));
  ASSERT_NE(skin, nullptr);
  struct Row {
    const char* name;
    int state;
    LONG left;
  } rows[] = {{"normal", 0, 0},       {"hover", 1, 15},         {"pushed", 2, 30},
              {"disabled", 3, 45},    {"checked normal", 4, 0}, {"checked hover", 5, 15},
              {"out of range", 9, 15}};
  for (auto& r : rows) {
    RECT cell = skin->StateRect(r.state);
    EXPECT_EQ(cell.left, r.left) << r.name;
    EXPECT_EQ(cell.right - cell.left, 15) << r.name;
    EXPECT_EQ(cell.bottom, 15) << r.name;
  }
}

TEST(Skins, ClampState) {
  EXPECT_EQ(tk::ClampState(2, 3), 2);
  EXPECT_EQ(tk::ClampState(3, 3), 0);  // disabled without a disabled cell
  EXPECT_EQ(tk::ClampState(6, 4), 2);  // checked pushed without checked cells
  EXPECT_EQ(tk::ClampState(6, 8), 6);
  EXPECT_EQ(tk::ClampState(-1, 4), 0);
}

TEST(Skins, StrictAttributesAndCount) {
  TestApp().ClearErrors();
  int loaded = TestApp().LoadSkins(
      "<skin><colorrect name='r1' normal='#FF0000'/><colorrect name='r2' normal='red'/>"
      "<imglist name='r3' src='png:nosuch'/><fancy name='r4'/><gradation name='r5' "
      "colorFrom='#000000' colorTo='#FFFFFF' wobble='1'/></skin>",
      L"test skins");
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(TestApp().Errors().size(), 4u);
  EXPECT_NE(TestApp().Skins().Get(L"#r1", 100), nullptr);
  EXPECT_EQ(TestApp().Skins().Get(L"#r2", 100), nullptr);
  TestApp().ClearErrors();
}

TEST(Skins, ColorRectBorderByStateAndPill) {
  auto* skin = TestApp().Skins().Get(L"#ring", 100);
  ASSERT_NE(skin, nullptr);
  struct Row {
    const char* name;
    int state;
    unsigned edge;
  } rows[] = {{"normal border", 0, 0xFFFF0000},
              {"hover border", 1, 0xFF0000FF},
              {"pushed falls back to normal", 2, 0xFFFF0000}};
  for (auto& r : rows) {
    tk::RenderTarget rt(40, 20);
    skin->Draw(rt, {0, 0, 40, 20}, r.state, 100);
    EXPECT_EQ(rt.PixelAt(20, 0), r.edge) << r.name;  // top edge, middle
    EXPECT_EQ(rt.PixelAt(20, 10), 0xFFFFFFFFu) << r.name;
    EXPECT_EQ(rt.PixelAt(0, 0) >> 24, 0u) << r.name;  // rounded away: a pill
  }
}

}  // namespace
