#pragma once
// Images of the renderer: 32-bit premultiplied BGRA pixels, top row first.
// An image can be made deferred: it is decoded at its first use, so images
// that are never drawn (most skins at any one scale) cost no decoding.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tk {

class Image {
 public:
  using Decoder = std::function<std::shared_ptr<Image>()>;

  Image(int width, int height, std::vector<uint32_t> pixels);
  // Decoded by `decode` at the first use; empty (0 x 0, drawn as nothing)
  // when that gives no image.
  explicit Image(Decoder decode);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int Width() const { return Ready().width_; }
  int Height() const { return Ready().height_; }
  // Null for an empty image.
  const uint32_t* Pixels() const;
  // `src` of the image resampled to width x height, smooth or by the nearest
  // pixel (pixels::Resample); the last few are kept for the next draws. Null
  // for an empty image.
  const Image* Scaled(const RECT& src, int width, int height, bool smooth) const;
  // Whether the part of `src` inside the image is one pixel value throughout
  // (a flat part of a skin, which any resampling leaves as it is); *pixel is
  // that value. False when no part of `src` lies in the image.
  bool Uniform(const RECT& src, uint32_t* pixel) const;

 private:
  struct Rendition {
    RECT src;
    int width, height;
    bool smooth;
    std::unique_ptr<Image> image;
  };

  const Image& Ready() const;
  // The part of `src` that lies in the image; empty when none does.
  RECT Clip(const RECT& src) const;

  mutable Decoder decode_;
  mutable int width_ = 0, height_ = 0;
  mutable std::vector<uint32_t> pixels_;
  mutable std::vector<Rendition> renditions_;  // the oldest first
};

// The image decoder: PNG by libpng, JPEG by libjpeg-turbo, anything else GDI+
// reads by GDI+; null when the data cannot be decoded.
std::shared_ptr<Image> DecodeImage(const void* data, size_t size);

}  // namespace tk
