/*
 * Holds images as 32-bit premultiplied pixels and turns encoded bytes into them. An Image is
 * either built from pixels or given a Decoder that Ready runs on first use, which moves the
 * decoded pixels into the same object, so Pixels, Scaled and Uniform all see decoded data. Scaled
 * keeps a short most-recently-used list of resampled renditions, keyed by source rect, size and
 * smoothing. DecodeImage picks libpng, libjpeg-turbo or GDI+ from the leading bytes, and falls
 * back to GDI+ when the JPEG path gives nothing.
 */
#include "toolkit/image.h"

#include <png.h>
#include <shlwapi.h>
#include <turbojpeg.h>
// gdiplus.h needs min/max and the COM types of windows.h.
#include <objidl.h>
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstring>

#include "toolkit/pixels.h"

namespace tk {
namespace {

// The most renditions one image keeps. When it is full, the entry at the front, the one used least
// recently, is dropped.
constexpr size_t kRenditionsKept = 8;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

Image::Image(int width, int height, std::vector<uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

Image::Image(Decoder decode) : decode_(std::move(decode)) {}

Image::~Image() = default;

// Runs a pending decoder at most once, even from const methods. The decoder is moved out and
// cleared before it runs, so a failed decode leaves an empty image instead of being retried, and a
// call made from inside decode() returns at once.
const Image& Image::Ready() const {
  if (!decode_)
    return *this;
  Decoder decode = std::move(decode_);
  decode_ = nullptr;
  if (std::shared_ptr<Image> decoded = decode()) {
    width_ = decoded->width_;
    height_ = decoded->height_;
    pixels_ = std::move(decoded->pixels_);
  }
  return *this;
}

// Returns null for an image with no pixels, which includes one whose decode failed.
const uint32_t* Image::Pixels() const {
  return Ready().pixels_.empty() ? nullptr : pixels_.data();
}

// Clamps src into the image. Right and bottom are clamped to at least left and top, so a reversed
// or outside rect comes out empty. Example: {-5, 2, 300, 1} on a 100×50 image gives {0, 2, 100,
// 2}.
RECT Image::Clip(const RECT& src) const {
  RECT in;
  in.left = std::clamp<LONG>(src.left, 0, width_);
  in.top = std::clamp<LONG>(src.top, 0, height_);
  in.right = std::clamp<LONG>(src.right, in.left, width_);
  in.bottom = std::clamp<LONG>(src.bottom, in.top, height_);
  return in;
}

// Returns a resampled copy of the src part at width×height. The copy is owned by this image and
// stays valid until it is pushed out of the cache. The cache key uses src as given, not as
// clipped.
const Image* Image::Scaled(const RECT& src, int width, int height, bool smooth) const {
  if (!Pixels() || width <= 0 || height <= 0)
    return nullptr;
  for (auto it = renditions_.begin(); it != renditions_.end(); ++it) {
    if (SameRect(it->src, src) && it->width == width && it->height == height &&
        it->smooth == smooth) {
      std::rotate(it, it + 1, renditions_.end());  // the most recent last
      return renditions_.back().image.get();
    }
  }
  const RECT in = Clip(src);
  if (IsRectEmpty(&in))
    return nullptr;
  // The source pointer starts at the clipped top-left pixel, and width_ is passed as the row
  // stride, so only the clipped block is read.
  auto scaled = std::make_unique<Image>(
      width, height,
      pixels::Resample(pixels_.data() + static_cast<size_t>(in.top) * width_ + in.left,
                       in.right - in.left, in.bottom - in.top, width_, width, height, smooth));
  // A full cache drops its front entry, the least recently used, since every hit is rotated to the
  // back.
  if (renditions_.size() == kRenditionsKept)
    renditions_.erase(renditions_.begin());
  renditions_.push_back({src, width, height, smooth, std::move(scaled)});
  return renditions_.back().image.get();
}

// Returns true, with the colour stored in *pixel, when every pixel of the clipped src equals the
// first one. No pixels or an empty clipped rect gives false and leaves *pixel untouched.
bool Image::Uniform(const RECT& src, uint32_t* pixel) const {
  const uint32_t* pixels = Pixels();
  if (!pixels)
    return false;
  const RECT in = Clip(src);
  if (IsRectEmpty(&in))
    return false;
  const uint32_t first = pixels[static_cast<size_t>(in.top) * width_ + in.left];
  for (LONG y = in.top; y < in.bottom; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * width_;
    for (LONG x = in.left; x < in.right; ++x)
      if (row[x] != first)
        return false;
  }
  *pixel = first;
  return true;
}

namespace {

// PNG with libpng: the program's own images are all PNG, and GDI+ decodes
// each through an imaging component that is slow to make (under Wine a good
// part of the start-up, and of showing a result).
std::shared_ptr<Image> DecodePng(const void* data, size_t size) {
  // Uses the simplified libpng API: the header is read first, then the whole image is decoded into
  // the vector as packed BGRA rows (row stride 0).
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size))
    return nullptr;
  png.format = PNG_FORMAT_BGRA;
  const size_t count = static_cast<size_t>(png.width) * png.height;
  std::vector<uint32_t> pixels(count);
  // A zero-sized image is refused before any pixel decoding happens.
  if (count == 0 || !png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return nullptr;
  }
  // PNG alpha is straight, so each pixel is premultiplied to match the other decoders.
  for (uint32_t& pixel : pixels)
    pixel = pixels::Premultiply(pixel);
  return std::make_shared<Image>(static_cast<int>(png.width), static_cast<int>(png.height),
                                 std::move(pixels));
}

// JPEG (photos, results) with libjpeg-turbo, for the same reason; CMYK
// photos are left to GDI+.
std::shared_ptr<Image> DecodeJpeg(const void* data, size_t size) {
  tjhandle decoder = tjInitDecompress();
  if (!decoder)
    return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const auto length = static_cast<unsigned long>(size);
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  std::shared_ptr<Image> image;
  // CMYK and YCCK headers produce null here, which makes DecodeImage hand the bytes to GDI+.
  if (tjDecompressHeader3(decoder, bytes, length, &width, &height, &subsampling, &colourspace) ==
          0 &&
      width > 0 && height > 0 && colourspace != TJCS_CMYK && colourspace != TJCS_YCCK) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // A damaged end still gives the picture decoded so far, as GDI+ does.
    if (tjDecompress2(decoder, bytes, length, reinterpret_cast<unsigned char*>(pixels.data()),
                      width, width * 4, height, TJPF_BGRA, 0) == 0 ||
        tjGetErrorCode(decoder) == TJERR_WARNING)
      image = std::make_shared<Image>(width, height, std::move(pixels));
  }
  // The handle is destroyed on every path once tjInitDecompress has succeeded.
  tjDestroy(decoder);
  return image;
}

std::shared_ptr<Image> DecodeWithGdiplus(const void* data, size_t size) {
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
  if (!stream)
    return nullptr;
  std::shared_ptr<Image> image;
  {
    // The inner scope destroys the Bitmap before the stream it reads from is released.
    Gdiplus::Bitmap decoded(stream);
    const int w = static_cast<int>(decoded.GetWidth()), h = static_cast<int>(decoded.GetHeight());
    Gdiplus::Rect all(0, 0, w, h);
    Gdiplus::BitmapData locked{};
    // GDI+ converts to premultiplied pixels as it hands them out.
    if (decoded.GetLastStatus() == Gdiplus::Ok && w > 0 && h > 0 &&
        decoded.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &locked) ==
            Gdiplus::Ok) {
      std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
      // Rows are copied one at a time because Stride need not equal w*4 and may be negative.
      for (int y = 0; y < h; ++y)
        std::memcpy(
            &pixels[static_cast<size_t>(y) * w],
            static_cast<const BYTE*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride,
            static_cast<size_t>(w) * 4);
      decoded.UnlockBits(&locked);
      image = std::make_shared<Image>(w, h, std::move(pixels));
    }
  }
  stream->Release();
  return image;
}

}  // namespace

// Returns null for null or empty input. A PNG signature always goes to libpng, with no fallback.
// Bytes that pass the three-byte JPEG check are tried with libjpeg-turbo first. Everything else,
// and any JPEG it could not decode, goes to GDI+.
std::shared_ptr<Image> DecodeImage(const void* data, size_t size) {
  static const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!data || size == 0)
    return nullptr;
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
    return DecodePng(data, size);
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    if (std::shared_ptr<Image> image = DecodeJpeg(data, size))
      return image;
  }
  return DecodeWithGdiplus(data, size);
}

}  // namespace tk
