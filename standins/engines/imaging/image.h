#pragma once
// Pixel containers shared by the engine executables: 8-bit interleaved images
// (1, 3 or 4 channels, rows top to bottom) and single-channel float planes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace imaging {

// Every failure of the image code: a one-line message for the user.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c) {}
  bool Empty() const { return width <= 0 || height <= 0; }
  uint8_t* Row(int y) { return pixels.data() + size_t(y) * width * channels; }
  const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * width * channels; }
};

struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  Plane() = default;
  Plane(int w, int h, float fill = 0.f) : width(w), height(h), values(size_t(w) * h, fill) {}
  float& At(int x, int y) { return values[size_t(y) * width + x]; }
  float At(int x, int y) const { return values[size_t(y) * width + x]; }
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Largest accepted image: keeps a 32-bit engine within its address space.
constexpr int kMaxSide = 20000;
constexpr int64_t kMaxPixels = 40'000'000;

Image ToRgb(const Image& image);   // alpha dropped, grey expanded
Image ToRgba(const Image& image);  // opaque alpha added when missing
Image ToGray(const Image& image);
// Pixels composed over an opaque colour (alpha blended).
Image ComposeOver(const Image& image, const uint8_t rgb[3]);
// "ffffff", "#638CCE" (six hexadecimal digits, optional '#'); false for anything else.
bool ParseColour(const std::string& text, uint8_t rgb[3]);

}  // namespace imaging
