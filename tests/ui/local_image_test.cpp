/*
 * Tests the image control and its free helpers: how an image is fitted into a client rectangle
 * with or without its aspect, a double compare with a tolerance, the keepAspect attribute, loading
 * from a file with its failure cases, and clipping to a circle when drawn. The attribute, file and
 * drawing tests check the application object first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "program_app.h"
#include "toolkit/render.h"
#include "ui/local_image.h"

namespace {

// Prints a rectangle as {left,top,right,bottom}, so a failed row shows what was computed.
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

// The wide 100×50 image keeps the full 30 width and is centred from 7 to 23. The 20×20 image is
// smaller than the 30×30 client, so it keeps its size and sits 5 px in from each side.
TEST(LocalImage, FitRectangle) {
  struct Row {
    const char* name;
    int iw, ih;
    RECT client;
    bool keepAspect;
    RECT expected;
  } rows[] = {
      {"wide image, width decides", 100, 50, {0, 0, 30, 30}, true, {0, 7, 30, 23}},
      {"tall image, height decides", 50, 100, {0, 0, 30, 30}, true, {7, 0, 23, 30}},
      {"small image centred", 20, 20, {0, 0, 30, 30}, true, {5, 5, 25, 25}},
      {"same ratio stays", 60, 60, {10, 10, 40, 40}, true, {10, 10, 40, 40}},
      {"stretched without keepAspect", 100, 50, {0, 0, 30, 30}, false, {0, 0, 30, 30}},
  };
  for (auto& r : rows) {
    RECT got = FitImageRect(r.iw, r.ih, r.client, r.keepAspect);
    EXPECT_TRUE(EqualRect(&got, &r.expected)) << r.name << ": " << Str(got);
  }
}

// These rows put the tolerance between 1e-7 and 2e-6: a gap of 1e-7 compares equal, while a gap of
// 2e-6 orders the values either way.
TEST(LocalImage, CompareWithTolerance) {
  EXPECT_EQ(CompareWithTolerance(1.0, 1.0 + 1e-7), 0);
  EXPECT_EQ(CompareWithTolerance(1.0, 1.1), -1);
  EXPECT_EQ(CompareWithTolerance(1.1, 1.0), 1);
  EXPECT_EQ(CompareWithTolerance(1.0 + 2e-6, 1.0), 1);
  EXPECT_EQ(CompareWithTolerance(1.0 - 2e-6, 1.0), -1);
}

// Only "0", "false" and "FALSE" turn keepAspect off; "no" and the empty string leave it on.
TEST(LocalImage, KeepAspectAttribute) {
  ASSERT_NE(ProgramApp(), nullptr);
  struct Row {
    const wchar_t* value;
    bool keep;
  } rows[] = {{L"0", false}, {L"false", false}, {L"FALSE", false},
              {L"1", true},  {L"no", true},     {L"", true}};
  for (auto& r : rows) {
    SLocalImage img;
    ASSERT_TRUE(img.SetAttribute(L"keepAspect", r.value, true));
    EXPECT_EQ(img.KeepAspect(), r.keep) << testing::PrintToString(std::wstring(r.value));
  }
}

std::wstring Fixture() {
  return std::wstring(L"" LUMIDOR_PORTRAITS_DIR) + L"/exif-orient3-frontal-plain-01.jpg";
}

TEST(LocalImage, SetImageFile) {
  ASSERT_NE(ProgramApp(), nullptr);
  SLocalImage img;
  ASSERT_TRUE(img.SetImageFile(Fixture()));
  EXPECT_TRUE(img.HasImage());
  // A missing path changes nothing.
  EXPECT_FALSE(img.SetImageFile(L"Z:/no/such/file.png"));
  EXPECT_FALSE(img.SetImageFile(L""));
  EXPECT_TRUE(img.HasImage());
  EXPECT_EQ(img.ImagePath(), Fixture());
  // A file that is not an image: the old image is gone and the path is empty.
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // With 0 as its third argument, GetTempFileNameW creates an empty file under a unique name; the
  // braced stream then writes text into it and closes it before the load.
  GetTempFileNameW(dir, L"lim", 0, path);
  { std::ofstream(path) << "not an image"; }
  EXPECT_FALSE(img.SetImageFile(path));
  EXPECT_FALSE(img.HasImage());
  EXPECT_TRUE(img.ImagePath().empty());
  // An empty file makes no image either.
  { std::ofstream truncate(path, std::ios::trunc); }
  EXPECT_FALSE(img.SetImageFile(path));
  DeleteFileW(path);
}

TEST(LocalImage, DrawnInsideTheCircle) {
  ASSERT_NE(ProgramApp(), nullptr);
  SLocalImage img;
  ASSERT_TRUE(img.SetImageFile(Fixture()));
  tk::RenderTarget rt(60, 60);
  img.DrawClipped(rt.Graphics(), 0, 0, 60, 60);
  // The top byte of each pixel is its alpha: after the 60×60 draw the centre is opaque and the
  // corners are transparent.
  EXPECT_EQ(rt.PixelAt(30, 30) >> 24, 255u);  // centre: opaque
  EXPECT_EQ(rt.PixelAt(2, 2) >> 24, 0u);      // corner: outside the circle
  EXPECT_EQ(rt.PixelAt(57, 57) >> 24, 0u);
}

}  // namespace
