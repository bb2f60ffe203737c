#pragma once
// SLocalImage ("localimg"): an image file from disk drawn inside a circle.

#include <windows.h>

#include <memory>
#include <string>

#include "toolkit/window.h"

// The rectangle the image is drawn into (see SLocalImage::DrawClipped).
RECT FitImageRect(int imageWidth, int imageHeight, RECT rc, bool keepAspect);

// -1 when a - b < -1e-6, 1 when a - b >= 1e-6, else 0.
int CompareWithTolerance(double a, double b);

class SLocalImage : public tk::SWindow {
  TK_CLASS(SLocalImage, tk::SWindow, L"localimg")
 public:
  SLocalImage() = default;
  ~SLocalImage() override;

  tk::AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  // False (nothing changed) for an empty or missing path; false with no image
  // and an empty path for a file GDI+ cannot read.
  bool SetImageFile(const std::wstring& path);
  void DrawClipped(Gdiplus::Graphics& graphics, int left, int top, int right, int bottom);

  bool KeepAspect() const { return keepAspect; }
  const std::wstring& ImagePath() const { return imagePath; }
  bool HasImage() const { return image != nullptr; }

 protected:
  void OnPaint(tk::RenderTarget& rt) override;

 private:
  bool LoadImageFromFile();
  void FreeFileData();

  bool keepAspect = false;
  Gdiplus::Image* image = nullptr;  // owned
  std::wstring imagePath;
  unsigned char* fileData = nullptr;  // owned: the file's bytes plus two zero bytes
  int fileDataSize = 0;
  HGLOBAL memory = nullptr;  // owned: the copy the image's stream reads
};
