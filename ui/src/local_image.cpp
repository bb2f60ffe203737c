/*
 * Shows an image file clipped to a circle. SetImageFile checks that the path exists, then
 * LoadImageFromFile reads the whole file, copies it into a global memory block and builds a GDI+
 * image from a stream over that block. The raw buffer and the block stay on the object beside the
 * image until FreeFileData or the destructor frees them. OnPaint hands the client rect to
 * DrawClipped, which fits the image with FitImageRect when keepAspect is set and clips it to a
 * circle.
 */
#include "ui/local_image.h"

#include <shlwapi.h>

#include <cstring>

namespace {

// The whole file into a zeroed buffer of its size plus two bytes.
bool ReadWholeFile(const std::wstring& path, unsigned char*& data, int& count) {
  // Opens existing files only, sharing reads; on failure data and count are left untouched.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD size = GetFileSize(file, nullptr);
  bool ok = false;
  // Sizes near 2^31 are refused, so size plus two cannot overflow and the byte count fits the int.
  if (size != INVALID_FILE_SIZE && size < 0x7FFFFFF0) {
    data = new unsigned char[size + 2]();
    DWORD read = 0;
    // An empty file or failed read returns false, but the buffer is already allocated and stays
    // with the caller.
    ok = ReadFile(file, data, size, &read, nullptr) && read > 0;
    count = static_cast<int>(read);
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

// Differences inside the tolerance count as equal. The bounds are not symmetric: a difference of
// exactly -1e-6 gives 0, and exactly 1e-6 gives 1.
int CompareWithTolerance(double a, double b) {
  double d = a - b;
  if (d < -1e-6)
    return -1;
  if (d >= 1e-6)
    return 1;
  return 0;
}

// An image that fits is centred at its own size; a larger one keeps its aspect by trimming the
// rect's longer direction. Example: rect 200x100 and image 400x400 give ratios 0.5 and 0.25, so
// the result is 1, t is (200 - 100) * 0.5 = 50, and the rect becomes 100 wide.
RECT FitImageRect(int iw, int ih, RECT rc, bool keepAspect) {
  if (!keepAspect || iw <= 0 || ih <= 0)
    return rc;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (iw <= w && ih <= h) {
    // An odd leftover keeps one extra pixel: w - iw = 5 gives dx 2 and a width of iw + 1.
    int dx = (w - iw) / 2, dy = (h - ih) / 2;
    return {rc.left + dx, rc.top + dy, rc.right - dx, rc.bottom - dy};
  }
  switch (CompareWithTolerance(static_cast<double>(w) / iw, static_cast<double>(h) / ih)) {
    case -1: {  // the width decides
      int t = static_cast<int>((h - static_cast<double>(ih) / iw * w) * 0.5);
      rc.top += t;
      rc.bottom -= t;
      break;
    }
    case 1: {  // the height decides
      int t = static_cast<int>((w - static_cast<double>(iw) / ih * h) * 0.5);
      rc.left += t;
      rc.right -= t;
      break;
    }
    default:
      break;
  }
  return rc;
}

SLocalImage::~SLocalImage() {
  if (memory)
    GlobalFree(memory);
  delete image;
  delete[] fileData;
}

tk::AttrStatus SLocalImage::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"keepAspect") {
    // Only "0" or "false" in any case turns the fit off; any other value, the empty one included,
    // turns it on.
    keepAspect = !(value == L"0" || tk::EqualsNoCase(value, L"false"));
    return tk::AttrStatus::Ok;
  }
  return tk::SWindow::OnAttribute(name, value);
}

void SLocalImage::FreeFileData() {
  if (memory)
    GlobalFree(memory);
  memory = nullptr;
  delete[] fileData;
  fileData = nullptr;
  fileDataSize = 0;
}

bool SLocalImage::LoadImageFromFile() {
  FreeFileData();
  if (!ReadWholeFile(imagePath, fileData, fileDataSize) || fileDataSize <= 0)
    return false;
  // The stream below is created with FALSE, so releasing it leaves this block to be freed by this
  // object.
  memory = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(fileDataSize));
  if (!memory)
    return false;
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(memory, FALSE, &stream) != S_OK)
    return false;
  // The bytes are copied into the block before the image is built, because the image reads them
  // through the stream.
  if (void* locked = GlobalLock(memory)) {
    std::memcpy(locked, fileData, static_cast<size_t>(fileDataSize));
    GlobalUnlock(memory);
  }
  // GdipLoadImageFromStream
  auto* loaded = new Gdiplus::Image(stream);
  stream->Release();
  if (loaded->GetLastStatus() != Gdiplus::Ok) {
    delete loaded;
    return false;
  }
  image = loaded;
  return true;
}

bool SLocalImage::SetImageFile(const std::wstring& path) {
  if (path.empty() || !PathFileExistsW(path.c_str()))
    return false;
  // Invalidated before and after the change, so both the old area and the new one are redrawn.
  if (IsVisible(true))
    Invalidate();
  delete image;
  image = nullptr;
  imagePath = path;
  if (LoadImageFromFile()) {
    if (IsVisible(true))
      Invalidate();
    return true;
  }
  // On failure the old image is already gone, so the window is left showing nothing.
  imagePath.clear();
  return false;
}

// Replaces the window's own paint: only the clipped image is drawn.
void SLocalImage::OnPaint(tk::RenderTarget& rt) {
  RECT rc = GetClientRect();
  DrawClipped(rt.Graphics(), rc.left, rc.top, rc.right, rc.bottom);
}

void SLocalImage::DrawClipped(Gdiplus::Graphics& graphics, int left, int top, int right,
                              int bottom) {
  if (!image)
    return;
  int iw = static_cast<int>(image->GetWidth()), ih = static_cast<int>(image->GetHeight());
  // The circle's diameter is the client width, while its corner is the fitted rect's top-left.
  int diameter = right - left;  // the client width before any adjustment
  RECT rc = FitImageRect(iw, ih, {left, top, right, bottom}, keepAspect);
  Gdiplus::ImageAttributes attrs;
  attrs.SetWrapMode(Gdiplus::WrapModeTile, Gdiplus::Color(0xFF000000));
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  // This call replaces the previous mode, so anti-aliasing is the one in effect.
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  path.AddEllipse(static_cast<INT>(rc.left), static_cast<INT>(rc.top), diameter, diameter);
  Gdiplus::Region saved;
  graphics.GetClip(&saved);
  // Intersecting with the current clip keeps the circle inside whatever the caller had clipped to.
  graphics.SetClip(&path, Gdiplus::CombineModeIntersect);
  graphics.DrawImage(image, Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top),
                     0, 0, iw, ih, Gdiplus::UnitPixel, &attrs);
  // The clip the caller had, not an empty one: a parent may clip its children.
  graphics.SetClip(&saved);
}
