#include <gtest/gtest.h>

#include "program_app.h"
#include "ui/simple_scrollbar_skin.h"

namespace {

SSkinSimpleScrollbar* ScrollbarSkin(int scale) {
  tk::SApplication* app = ProgramApp();
  return app ? dynamic_cast<SSkinSimpleScrollbar*>(app->Skins().Get(L"#scrollbar", scale))
             : nullptr;
}

TEST(SimpleScrollbar, PartRectangles) {
  SSkinSimpleScrollbar* skin = ScrollbarSkin(100);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->States(), 3);
  struct Row {
    const char* name;
    int part, state;
    RECT expected;
  } rows[] = {
      {"thumb normal", 5, 0, {0, 0, 4, 8}},  {"thumb hover", 5, 1, {4, 0, 8, 8}},
      {"thumb pushed", 5, 2, {8, 0, 12, 8}}, {"inactive is normal", 5, 4, {0, 0, 4, 8}},
      {"track above", 2, 0, {0, 8, 4, 16}},  {"track below", 3, 1, {4, 8, 8, 16}},
      {"line up", 0, 0, {0, 0, 0, 0}},       {"line down", 1, 2, {0, 0, 0, 0}},
      {"corner", 10, 0, {0, 0, 0, 0}},       {"gripper", 11, 0, {0, 0, 0, 0}},
  };
  for (auto& r : rows) {
    for (bool vertical : {true, false}) {
      RECT got = skin->GetPartRect(r.part, r.state, vertical);
      EXPECT_TRUE(EqualRect(&got, &r.expected)) << r.name << (vertical ? " vertical" : "");
    }
  }
  EXPECT_FALSE(skin->HasArrow());
  EXPECT_EQ(skin->GetIdealSize(), 4);  // the 4 dp bar of the layouts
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
