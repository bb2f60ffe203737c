#pragma once
// A capture of a rectangle of the screen (window pixels from its top left),
// for checks at known points and a PNG to look at.

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <string>
#include <vector>

// Windows of tests running side by side are centred on the shared display;
// a window to capture goes to the display's bottom-right corner, above them.
inline void MoveToCaptureCorner(HWND hwnd) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  int x = GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left);
  int y = GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top);
  SetWindowPos(hwnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

class ScreenCapture {
 public:
  explicit ScreenCapture(const RECT& screenRect)
      : width_(screenRect.right - screenRect.left), height_(screenRect.bottom - screenRect.top) {
    HDC screen = GetDC(nullptr);
    mem_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
    old_ = SelectObject(mem_, bitmap_);
    BitBlt(mem_, 0, 0, width_, height_, screen, screenRect.left, screenRect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
  }
  ~ScreenCapture() {
    SelectObject(mem_, old_);
    DeleteObject(bitmap_);
    DeleteDC(mem_);
  }
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  COLORREF Pixel(int x, int y) const { return GetPixel(mem_, x, y); }
  // Pixels whose red channel is below `threshold`: text and icons.
  int CountDarker(int threshold) const {
    int dark = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (GetRValue(GetPixel(mem_, x, y)) < threshold)
          ++dark;
    return dark;
  }
  bool Save(const std::wstring& path) const {
    SelectObject(mem_, old_);  // GDI+ reads the bitmap while it is not selected
    bool saved = SavePng(path);
    SelectObject(mem_, bitmap_);
    return saved;
  }

 private:
  bool SavePng(const std::wstring& path) const {
    UINT count = 0, bytes = 0;
    Gdiplus::GetImageEncodersSize(&count, &bytes);
    std::vector<char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, bytes, codecs);
    for (UINT i = 0; i < count; ++i) {
      if (std::wstring(codecs[i].MimeType) != L"image/png")
        continue;
      Gdiplus::Bitmap image(bitmap_, nullptr);
      return image.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
  }

  int width_, height_;
  HDC mem_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};
