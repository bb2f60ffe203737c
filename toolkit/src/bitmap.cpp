/*
 * Reads image files into SBitmap through the render factory's decoder. It also draws a source
 * rectangle of an image into a destination stretched, unscaled or tiled, with the filter level
 * choosing GDI+ interpolation.
 */
#include "toolkit/bitmap.h"

#include <algorithm>
#include <vector>

#include "toolkit/components.h"

namespace tk {
namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The whole file; false when it cannot be read or is larger than 1 GB.
bool ReadWholeFile(const std::wstring& path, std::vector<char>& out) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  // INVALID_HANDLE_VALUE is not null, so it is released first, or the deleter would pass it to
  // CloseHandle.
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return false;
  }
  LARGE_INTEGER size;
  // Empty files and files over 1<<30 bytes are refused; the limit also keeps the size within the
  // DWORD that ReadFile takes.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > (1 << 30))
    return false;
  out.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // A short read counts as failure.
  return ReadFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &read, nullptr) &&
         read == out.size();
}

Gdiplus::InterpolationMode InterpolationFor(int filterLevel) {
  switch (filterLevel) {
    case kFilterNone:
      return Gdiplus::InterpolationModeNearestNeighbor;
    case kFilterLow:
      return Gdiplus::InterpolationModeBilinear;
    case kFilterMedium:
      return Gdiplus::InterpolationModeHighQualityBilinear;
    // kFilterHigh and any unknown level both get bicubic.
    default:
      return Gdiplus::InterpolationModeHighQualityBicubic;
  }
}

}  // namespace

std::shared_ptr<SBitmap> RenderFactory::CreateBitmap() const {
  // Without a decoder there is no bitmap to create, so the result is null.
  return decoder_ ? std::make_shared<SBitmap>(decoder_) : nullptr;
}

bool SBitmap::LoadFromFile(const std::wstring& path) {
  std::vector<char> bytes;
  if (!decoder_ || !ReadWholeFile(path, bytes))
    return false;
  std::shared_ptr<Image> decoded = decoder_->Decode(bytes.data(), bytes.size());
  if (!decoded)
    return false;
  // The image is replaced only on success; a failed load keeps the previous one.
  image_ = std::move(decoded);
  return true;
}

void DrawBitmapEx(RenderTarget& rt, const Image& image, const RECT& dst, const RECT& src,
                  int expandMode, int filterLevel, BYTE alpha) {
  int sw = src.right - src.left, sh = src.bottom - src.top;
  int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // An empty or inverted rectangle on either side draws nothing.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
    return;
  Gdiplus::Graphics& g = rt.Graphics();
  // The old mode is restored afterwards, so later drawing on the same target is not affected.
  Gdiplus::InterpolationMode saved = g.GetInterpolationMode();
  g.SetInterpolationMode(InterpolationFor(filterLevel));
  switch (expandMode) {
    case kExpandStretch:
      rt.DrawImage(image, src, dst, alpha);
      break;
    case kExpandUnscaled: {
      // Copies the top-left part that fits in both, at 1:1. For a 40x30 source into a 20x50
      // destination, 20x30 pixels are copied.
      int w = std::min(sw, dw), h = std::min(sh, dh);
      rt.DrawImage(image, {src.left, src.top, src.left + w, src.top + h},
                   {dst.left, dst.top, dst.left + w, dst.top + h}, alpha);
      break;
    }
    case kExpandTile:
      // Copies of the source run from the top-left, and the last row and column are cut. For a
      // 100-wide destination and a 40-wide source, x is 0, 40 and 80, and the last copy is 20
      // wide.
      for (int y = dst.top; y < dst.bottom; y += sh) {
        for (int x = dst.left; x < dst.right; x += sw) {
          int w = std::min(sw, static_cast<int>(dst.right) - x);
          int h = std::min(sh, static_cast<int>(dst.bottom) - y);
          rt.DrawImage(image, {src.left, src.top, src.left + w, src.top + h}, {x, y, x + w, y + h},
                       alpha);
        }
      }
      break;
    // An unknown expand mode draws nothing.
    default:
      break;
  }
  g.SetInterpolationMode(saved);
}

}  // namespace tk
