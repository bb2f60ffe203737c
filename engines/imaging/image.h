#pragma once
// Pixel containers shared by the engine executables: 8-bit interleaved images
// (1, 3 or 4 channels, rows top to bottom) and single-channel float planes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_caps.h"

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

// e^x within 2e-7 of it (relative) for x in [-87, 88], clamped outside. The C
// runtime's exp is several times slower under Wine, and per-pixel work needs
// hundreds of thousands.
inline float FastExp(float x) {
  x = x < -87.f ? -87.f : x > 88.f ? 88.f : x;
  const float t = x * 1.44269504f;  // log2(e)
  const int i = int(t + (t < 0 ? -0.5f : 0.5f));
  const float f = (t - float(i)) * 0.693147181f;  // |f| <= ln(2) / 2
  const float p =
      1.f + f * (1.f + f * (0.5f + f * (1.f / 6 + f * (1.f / 24 + f * (1.f / 120 + f / 720)))));
  const uint32_t bits = uint32_t(i + 127) << 23;
  float scale;
  memcpy(&scale, &bits, sizeof scale);
  return p * scale;
}

// Largest accepted image: keeps a 32-bit engine within its address space.
// The program reads the same caps to refuse sizes no engine makes.
constexpr int kMaxSide = kEngineMaxSide;
constexpr int64_t kMaxPixels = kEngineMaxPixels;

Image ToRgb(const Image& image);   // alpha dropped, grey expanded
Image ToRgba(const Image& image);  // opaque alpha added when missing
Image ToGray(const Image& image);
// Pixels composed over an opaque colour (alpha blended).
Image ComposeOver(const Image& image, const uint8_t rgb[3]);
// "ffffff", "#638CCE" (six hexadecimal digits, optional '#'); false for anything else.
bool ParseColour(const std::string& text, uint8_t rgb[3]);

}  // namespace imaging
