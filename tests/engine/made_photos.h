#pragma once
// Photos of any size made at test time (only small files are kept in the
// tree): four coloured quarters with a fine texture, written row by row, so
// that making a 108-megapixel JPEG holds no more than its file.

#include <cstdint>
#include <vector>

// The colour a made photo has at (x, y) of width x height, before texture:
// red top left, green top right, blue bottom left, light grey bottom right.
void QuarterColour(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                   std::uint8_t rgb[3]);

struct MadeJpeg {
  bool progressive = false;
  int orientation = 0;  // an Exif segment with this orientation when 1 to 8
  bool arithmetic = false;
  // Noise at quality 100 in place of the quarters: every coefficient coded,
  // the slowest data a decoder meets.
  bool dense = false;
};
std::vector<unsigned char> MakeJpeg(std::uint32_t width, std::uint32_t height,
                                    const MadeJpeg& options = {});
std::vector<unsigned char> MakePng(std::uint32_t width, std::uint32_t height);
std::vector<unsigned char> MakeWebp(std::uint32_t width, std::uint32_t height);
// A PNG whose zlib stream runs on after the image's rows with `gib` GiB of
// zeros (a few MB of file): what a decoder that inflates the rest is kept busy by.
std::vector<unsigned char> MakePngWithZerosAfter(std::uint32_t width, std::uint32_t height,
                                                 unsigned gib);

// A JPEG's decoded pixels (RGB), width and height; false when it cannot be decoded.
bool DecodeJpegPixels(const std::vector<unsigned char>& jpeg, std::uint32_t& width,
                      std::uint32_t& height, std::vector<std::uint8_t>& rgb);
