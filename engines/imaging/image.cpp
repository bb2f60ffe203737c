/*
 * Converts Image between channel layouts, blends alpha over a solid colour, and parses hex
 * colours. A conversion returns the input as is when it already has the wanted channels; otherwise
 * it writes a new image pixel by pixel. One and two channels are treated as grey, the second being
 * alpha.
 */
#include "image.h"

#include <string>

namespace imaging {

Image ToRgb(const Image& image) {
  if (image.channels == 3)
    return image;
  Image out(image.width, image.height, 3);
  const size_t n = size_t(image.width) * image.height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &image.pixels[i * image.channels];
    uint8_t* d = &out.pixels[i * 3];
    // Grey, with or without alpha, repeats its first value; four channels drop the fourth.
    if (image.channels < 3)
      d[0] = d[1] = d[2] = s[0];
    else
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
  }
  return out;
}

Image ToRgba(const Image& image) {
  if (image.channels == 4)
    return image;
  Image rgb = ToRgb(image);
  Image out(image.width, image.height, 4);
  const size_t n = size_t(image.width) * image.height;
  for (size_t i = 0; i < n; ++i) {
    out.pixels[i * 4 + 0] = rgb.pixels[i * 3 + 0];
    out.pixels[i * 4 + 1] = rgb.pixels[i * 3 + 1];
    out.pixels[i * 4 + 2] = rgb.pixels[i * 3 + 2];
    out.pixels[i * 4 + 3] = image.channels == 2 ? image.pixels[i * 2 + 1] : 255;
  }
  return out;
}

Image ToGray(const Image& image) {
  if (image.channels == 1)
    return image;
  Image out(image.width, image.height, 1);
  const size_t n = size_t(image.width) * image.height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &image.pixels[i * image.channels];
    if (image.channels < 3)
      out.pixels[i] = s[0];
    else
      out.pixels[i] = uint8_t((s[0] * 77 + s[1] * 150 + s[2] * 29 + 128) >> 8);
  }
  return out;
}

Image ComposeOver(const Image& image, const uint8_t rgb[3]) {
  // Images without a fourth channel count as opaque; a two-channel image's alpha is dropped by
  // ToRgb.
  if (image.channels != 4)
    return ToRgb(image);
  Image out(image.width, image.height, 3);
  const size_t n = size_t(image.width) * image.height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &image.pixels[i * 4];
    const int a = s[3];
    for (int c = 0; c < 3; ++c)
      out.pixels[i * 3 + c] = uint8_t((s[c] * a + rgb[c] * (255 - a) + 127) / 255);
  }
  return out;
}

bool ParseColour(const std::string& text, uint8_t rgb[3]) {
  std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (hex.size() != 6)
    return false;
  for (char ch : hex)
    if (!isxdigit(static_cast<unsigned char>(ch)))
      return false;
  for (int c = 0; c < 3; ++c)
    rgb[c] = uint8_t(std::stoi(hex.substr(size_t(c) * 2, 2), nullptr, 16));
  return true;
}

}  // namespace imaging
