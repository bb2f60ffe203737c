#pragma once
// The engines' tasks, file to file. Each throws Error with a one-line message
// and then leaves no output; outputs are written atomically and carry no
// metadata. stage (may be empty) is told what the task is doing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "face.h"
#include "person.h"

namespace imaging {

using Path = std::filesystem::path;
using StageFn = std::function<void(const char*)>;

// Stage told while an output is written and renamed. The program stops an
// engine only when it prints, so a front end that keeps silent in this stage
// is never stopped halfway through a write (no stray temporary file).
constexpr const char* kWritingStage = "writing";

// RGBA PNG of the photo's size whose alpha is the person's matte, stored
// uncompressed (a work file that the crop reads at once).
void HumanMatting(const Path& in, const Path& out, const PersonSegmenter& people,
                  const StageFn& stage);
// What a crop did: the photo's pixels were enlarged this many times.
struct CropReport {
  double enlargement = 1;
};
// Enlargements above this make a soft photo, which the user is told of.
constexpr double kMaxSharpEnlargement = 2;
// RGBA PNG of exactly width x height framing the head (the heads of people
// side by side): the bust reaches the bottom edge. Without cover the region
// may also reach past a side of the photo where the person does not touch it
// (transparent there); every other pixel is the photo's, scaled and moved.
// Throws when no face is found or the photo cannot be framed at this size.
CropReport CropToHead(const Path& in, const Path& out, int width, int height, bool cover,
                      const FaceDetector& faces, const StageFn& stage);
// The image composed over rgb, as the best JPEG within limitKb.
void AddBackground(const Path& in, const Path& out, const uint8_t rgb[3], uint64_t limitKb,
                   const StageFn& stage);
// The image as the best JPEG within limitKb.
void JpegWithin(const Path& in, const Path& out, uint64_t limitKb, const StageFn& stage);
// Scaled to cover width x height, centred, cut to it; a JPEG within extentKb
// when that is not 0 (JPEG quality 92 otherwise), PNG for a .png target.
void ResizeCover(const Path& in, const Path& out, int width, int height, uint64_t extentKb);

struct ConvertOptions {
  Path input;
  Path outputDir;
  std::string format;  // "original", "jpeg", "png" or "webp"
  std::wstring suffix;
  bool exif = false;  // apply the EXIF orientation
  int width = 0;      // 0: from height (or the photo's own)
  int height = 0;
  uint64_t maxSizeKb = 0;
  bool lossless = false;
  int quality = 0;  // 1..100, 0: default
  bool overwrite = false;
};

// <outputDir>/<input stem><suffix>.<extension>; throws for an unknown format.
Path ConvertOutputPath(const ConvertOptions& options);
Path Convert(const ConvertOptions& options, const StageFn& stage);

}  // namespace imaging
