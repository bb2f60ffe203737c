#pragma once
// SBitmap: an image that the program loads from a file at run time (a photo,
// not a resource) and shows in an image window. The render factory makes it
// with its image decoder. DrawBitmapEx draws an image stretched, unscaled or
// tiled with a chosen filter level.

#include <windows.h>

#include <memory>
#include <string>

#include "toolkit/render.h"

namespace tk {

class IImgDecoderFactory;

// How an image fills its rectangle; other values draw nothing.
enum ExpandMode : int { kExpandStretch = 0, kExpandUnscaled = 1, kExpandTile = 2 };
// Resampling quality when an image is scaled.
enum FilterLevel : int { kFilterNone = 0, kFilterLow = 1, kFilterMedium = 2, kFilterHigh = 3 };

class SBitmap {
 public:
  explicit SBitmap(std::shared_ptr<const IImgDecoderFactory> decoder)
      : decoder_(std::move(decoder)) {}
  // Decodes the file; false (the bitmap unchanged) when it cannot be read or
  // decoded.
  bool LoadFromFile(const std::wstring& path);
  int Width() const { return image_ ? image_->Width() : 0; }
  int Height() const { return image_ ? image_->Height() : 0; }
  const Image* GetImage() const { return image_.get(); }

 private:
  std::shared_ptr<const IImgDecoderFactory> decoder_;
  std::shared_ptr<Image> image_;
};

// Draws `src` of `image` into `dst`: stretched, at its own size from the
// top-left corner (clipped to dst), or repeated from the top-left corner.
void DrawBitmapEx(RenderTarget& rt, const Image& image, const RECT& dst, const RECT& src,
                  int expandMode, int filterLevel, BYTE alpha = 255);

}  // namespace tk
