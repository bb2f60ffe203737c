/*
 * Checks the image window and its helpers against the 40 x 10 cell picture. KeepAspectRect is
 * checked on its own, and so is loading a bitmap through the render factory. The picture is then
 * placed in an 80 x 40 tree, painted under each tile, keepAspect and skin setting, and probed at
 * chosen pixels. Attribute parsing and the size a fit-content window asks for are checked last.
 * Every tree or window is built afresh, and Cells() loads a new bitmap at each call.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "test_app.h"
#include "toolkit/app.h"
#include "toolkit/image_wnd.h"

namespace {

// Formats a RECT as {left,top,right,bottom} for failure messages.
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

// 40 x 10: red, green, blue and yellow cells of 10 x 10.
const wchar_t* kCells = L"" LUMIDOR_CELLS_PNG;
// kNone is the zero pixel a probe expects where nothing was painted.
constexpr unsigned kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00,
                   kNone = 0;

// Returns null when the factory gives no bitmap or the load fails, so callers can assert on it;
// the && skips LoadFromFile when there is no bitmap.
std::shared_ptr<tk::SBitmap> Cells() {
  auto bitmap = TestApp().GetRenderFactory()->CreateBitmap();
  return bitmap && bitmap->LoadFromFile(kCells) ? bitmap : nullptr;
}

// The image is fitted inside rc at its own ratio and centred on the other axis. For example, 3 x 2
// in 100 x 100 gives a height of 66 (truncated from 66.67), and (100 - 66) / 2 = 17 gives top 17
// and bottom 83.
TEST(ImageWnd, KeepAspectRect) {
  struct Row {
    const char* name;
    RECT rc;
    int iw, ih;
    RECT expected;
  } rows[] = {
      {"tall image in a square", {0, 0, 400, 400}, 300, 600, {100, 0, 300, 400}},
      {"wide image in a square", {0, 0, 400, 400}, 600, 300, {0, 100, 400, 300}},
      {"equal ratios stay", {10, 20, 110, 70}, 20, 10, {10, 20, 110, 70}},
      {"shrink truncated", {0, 0, 100, 100}, 3, 2, {0, 17, 100, 83}},
      {"offset rectangle", {50, 50, 150, 250}, 100, 100, {50, 100, 150, 200}},
  };
  for (auto& r : rows) {
    RECT got = tk::KeepAspectRect(r.rc, r.iw, r.ih);
    EXPECT_TRUE(EqualRect(&got, &r.expected)) << r.name << ": " << Str(got);
  }
}

TEST(ImageWnd, BitmapFromFile) {
  auto bitmap = Cells();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 40);
  EXPECT_EQ(bitmap->Height(), 10);
  // A failed load keeps what was loaded.
  EXPECT_FALSE(bitmap->LoadFromFile(L"Z:/no/such/file.png"));
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // With a zero unique number GetTempFileNameW creates the file empty, so the first load below
  // reads an empty file.
  GetTempFileNameW(dir, L"bmp", 0, path);
  EXPECT_FALSE(bitmap->LoadFromFile(path)) << "empty file";
  { std::ofstream(path) << "not an image"; }
  EXPECT_FALSE(bitmap->LoadFromFile(path)) << "not an image";
  DeleteFileW(path);
  EXPECT_EQ(bitmap->Width(), 40);
  // Without a decoder there is no bitmap.
  EXPECT_EQ(tk::RenderFactory().CreateBitmap(), nullptr);
}

// The 40 x 10 cells are painted into 80 x 40. Stretched, each cell is 20 wide, so x 25 is green.
// Unscaled, the picture ends at x 40 and y 10. Tiled, x 45 wraps to red. With keepAspect the
// picture becomes 80 x 20, centred from y 10 to 30.
TEST(ImageWnd, PlacementByModes) {
  struct Probe {
    int x, y;
    unsigned argb;
  };
  struct Row {
    const char* name;
    const wchar_t* attrs;
    bool bitmap;
    std::vector<Probe> probes;
  } rows[] = {
      {"stretched", L"tile='0'", true, {{5, 20, kRed}, {25, 20, kGreen}, {75, 35, kYellow}}},
      {"unscaled at the top-left",
       L"tile='1'",
       true,
       {{5, 5, kRed}, {35, 5, kYellow}, {45, 5, kNone}, {5, 15, kNone}}},
      {"tiled", L"tile='2'", true, {{45, 5, kRed}, {5, 15, kRed}, {75, 35, kYellow}}},
      {"unknown tile mode draws nothing", L"tile='3'", true, {{5, 5, kNone}, {45, 25, kNone}}},
      {"keepAspect letterboxes",
       L"keepAspect='1'",
       true,
       {{5, 5, kNone}, {5, 15, kRed}, {75, 25, kYellow}, {5, 35, kNone}}},
      {"cleared: the skin cell", L"skin='#cells' iconIndex='2'", false, {{40, 20, kBlue}}},
      {"keepAspect with the skin's cell size (square)",
       L"skin='#cells' iconIndex='1' keepAspect='1'",
       false,
       {{15, 20, kNone}, {25, 20, kGreen}, {65, 20, kNone}}},
      {"keepAspect without image or skin",
       L"keepAspect='1' colorBkgnd='#00000000'",
       false,
       {{40, 20, kNone}}},
  };
  for (auto& r : rows) {
    TestTree tree(std::wstring(L"<img name='i' pos='0,0,80,40' ") + r.attrs + L"/>", 80, 40);
    ASSERT_TRUE(tree.created) << r.name;
    auto* img = tree.root.FindChildByName2<tk::SImageWnd>(L"i");
    ASSERT_NE(img, nullptr);
    img->SetImage(Cells(), tk::kFilterNone);
    // Clearing after setting leaves only the skin cell chosen by iconIndex to be drawn.
    if (!r.bitmap)
      img->SetImage(nullptr);
    tk::RenderTarget rt(80, 40);
    tree.root.PaintTree(rt);
    for (auto& p : r.probes)
      EXPECT_EQ(rt.PixelAt(p.x, p.y), p.argb)
          << r.name << " at " << p.x << "," << p.y << std::hex << " got " << rt.PixelAt(p.x, p.y);
  }
}

TEST(ImageWnd, Attributes) {
  TestApp();
  tk::SImageWnd img;
  EXPECT_TRUE(img.SetAttribute(L"tile", L"2", true));
  EXPECT_EQ(img.Tile(), 2);
  EXPECT_TRUE(img.SetAttribute(L"keepAspect", L"1", true));
  EXPECT_TRUE(img.KeepAspect());
  // Values that do not parse, or a negative iconIndex, are refused.
  EXPECT_FALSE(img.SetAttribute(L"tile", L"x", true));
  EXPECT_FALSE(img.SetAttribute(L"iconIndex", L"-1", true));
  // A bitmap sets the size a fit-content window asks for.
  img.SetImage(Cells());
  // Wrap makes the window fit its content, so the desired size comes from the bitmap.
  img.width = tk::Length{tk::Length::Wrap};
  SIZE size = img.GetDesiredSize();
  EXPECT_EQ(size.cx, 40);
  EXPECT_EQ(size.cy, 10);
}

}  // namespace
