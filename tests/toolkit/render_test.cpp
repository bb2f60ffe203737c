#include <gtest/gtest.h>

#include "test_app.h"

namespace {

TEST(Render, SmallLayoutOffScreen) {
  TestTree tree(
      L"<window name='bg' size='-2,-2' colorBkgnd='#FFFFFF'>"
      L"<window pos='0,0,50,30' colorBkgnd='#FF0000'/>"
      L"<window name='btn' pos='50,0,100,30' skin='#button'/>"
      L"<img pos='0,30' size='20,20' skin='#cells' iconIndex='2'/>"
      L"<window pos='20,30,100,40' skin='#fade'/>"
      L"<text pos='0,50,100,80' colorText='#000000'>中文</text>"
      L"<window pos='60,45,90,55' colorBkgnd='#00FF0080'/>"
      L"</window>",
      100, 80);
  ASSERT_TRUE(tree.created);
  tree.root.FindChildByName(L"btn")->ModifyState(tk::kStateHover, 0);
  tk::RenderTarget rt(100, 80);
  tree.root.PaintTree(rt);
  struct Row {
    const char* name;
    int x, y;
    unsigned argb;
  } rows[] = {
      {"colour fill", 10, 10, 0xFFFF0000},
      {"colorrect hover state", 75, 15, 0xFF00FF00},
      {"imglist cell 2", 10, 40, 0xFF0000FF},
      {"gradation left end", 20, 35, 0xFF000000},
      {"gradation right end", 99, 35, 0xFFFFFFFF},
      {"background", 95, 75, 0xFFFFFFFF},
      // Half-transparent green over white, premultiplied and composed.
      {"alpha blend", 75, 50, 0xFF7FFF7F},
  };
  for (auto& r : rows) {
    unsigned px = rt.PixelAt(r.x, r.y);
    if (std::string(r.name).rfind("gradation", 0) == 0) {  // Wine's ends are a few steps off
      EXPECT_NEAR(static_cast<int>(px & 255), static_cast<int>(r.argb & 255), 8) << r.name;
      continue;
    }
    if (std::string(r.name) == "alpha blend") {
      EXPECT_NEAR(static_cast<int>((px >> 16) & 255), 0x7F, 2) << r.name;
      EXPECT_EQ(px & 0xFF00FF00u, 0xFF00FF00u) << r.name;
      continue;
    }
    EXPECT_EQ(px, r.argb) << r.name << std::hex << " got " << px;
  }
  // The text draws dark pixels inside its box.
  int dark = 0;
  for (int y = 50; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      if ((rt.PixelAt(x, y) & 0xFF) < 0x60)
        ++dark;
  EXPECT_GT(dark, 20);
}

}  // namespace
