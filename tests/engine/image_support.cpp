/*
 * Gives image tests their fixture paths and GDI+ measurements. A gtest global environment starts
 * GDI+ before the first test and shuts it down after the last. Every Bitmap load, comparison and
 * JPEG write below relies on that startup having run.
 */
#include "image_support.h"

#include "engine/image_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  // Handle from GdiplusStartup; TearDown must hand this same value to GdiplusShutdown.
  ULONG_PTR token_ = 0;
};

::testing::Environment* const gGdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// The folder a variable names, as a Windows path.
std::wstring FolderOf(const char* variable) {
  const char* root = getenv(variable);
  // Prefixes Z: and turns each '/' into '\', so a variable holding /data/tests gives
  // Z:\data\tests, and an unset variable gives Z: alone.
  std::wstring path = L"Z:";
  for (const char* p = root ? root : ""; *p; ++p)
    path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

std::unique_ptr<Gdiplus::Bitmap> LoadBitmap(const std::wstring& path) {
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str(), FALSE));
  // FromFile can return a Bitmap whose status is a failure; dropping it leaves callers a single
  // null check.
  if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok)
    bitmap.reset();
  return bitmap;
}

}  // namespace

std::wstring TestData(const std::wstring& name) {
  return FolderOf("LUMIDOR_TEST_DATA") + L"\\" + name;
}

std::wstring FuzzRegression(const std::wstring& target, const std::wstring& name) {
  return FolderOf("LUMIDOR_FUZZ_REGRESSIONS") + L"\\" + target + L"\\" + name;
}

std::wstring Portrait(const std::wstring& name) {
  return L"" LUMIDOR_PORTRAITS_DIR L"\\" + name;
}

ImageSize ReadImageSize(const std::wstring& path) {
  std::unique_ptr<Gdiplus::Bitmap> bitmap = LoadBitmap(path);
  if (!bitmap)
    return {};
  return {bitmap->GetWidth(), bitmap->GetHeight()};
}

double MeanPixelDifference(const std::wstring& a, const std::wstring& b) {
  std::unique_ptr<Gdiplus::Bitmap> first = LoadBitmap(a), second = LoadBitmap(b);
  if (!first || !second || first->GetWidth() != second->GetWidth() ||
      first->GetHeight() != second->GetHeight())
    return -1;
  const UINT width = first->GetWidth(), height = first->GetHeight();
  double total = 0;
  int samples = 0;
  // Samples a 19 x 19 grid at twentieths of each side, leaving out the edges: a 100-pixel width
  // gives columns 5, 10, ... 95, and with three channels per point samples ends at 1083.
  for (int gx = 1; gx < 20; ++gx)
    for (int gy = 1; gy < 20; ++gy) {
      Gdiplus::Color p, q;
      first->GetPixel(width * gx / 20, height * gy / 20, &p);
      second->GetPixel(width * gx / 20, height * gy / 20, &q);
      total += abs(p.GetR() - q.GetR()) + abs(p.GetG() - q.GetG()) + abs(p.GetB() - q.GetB());
      samples += 3;
    }
  return total / samples;
}

bool WriteGradientJpeg(const std::wstring& path, unsigned width, unsigned height) {
  Gdiplus::Bitmap bitmap(width, height, PixelFormat24bppRGB);
  Gdiplus::BitmapData data;
  Gdiplus::Rect all(0, 0, width, height);
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat24bppRGB, &data) != Gdiplus::Ok)
    return false;
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = static_cast<BYTE*>(data.Scan0) + y * data.Stride;
    for (unsigned x = 0; x < width; ++x) {
      // PixelFormat24bppRGB stores blue, green, red in memory, so blue rises left to right, green
      // top to bottom, and red stays 128; rows start Stride bytes apart, which may exceed 3 *
      // width.
      row[3 * x] = static_cast<BYTE>(x * 255 / width);
      row[3 * x + 1] = static_cast<BYTE>(y * 255 / height);
      row[3 * x + 2] = 128;
    }
  }
  bitmap.UnlockBits(&data);
  CLSID jpeg;
  return GetJpegEncoderClsid(&jpeg) >= 0 &&
         bitmap.Save(path.c_str(), &jpeg, nullptr) == Gdiplus::Ok;
}
