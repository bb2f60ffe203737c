/*
 * Implements the file-to-file tasks, each built as load, process, encode, then atomic write. Load
 * reads and decodes, Write announces the writing stage and writes atomically, and Tell passes
 * stage names to the optional callback. Within wraps the size-limited JPEG encoder and turns an
 * empty result into an error naming the size that would fit. Convert settles the output path and
 * kind and checks for an existing file before any decoding. It then orients, resizes and encodes
 * as the options ask.
 */
#include "tasks.h"

#include <algorithm>
#include <cmath>

#include "codec.h"
#include "io.h"
#include "matte.h"
#include "person.h"
#include "placement.h"
#include "resample.h"

namespace imaging {
namespace {

constexpr int kDefaultQuality = 92;
// A size limit in KB is met however a reader counts a KB (1000 or 1024 bytes).
constexpr uint64_t kBytesPerKb = 1000;

// An empty callback is skipped, so tasks can pass nullptr (as ResizeCover does).
void Tell(const StageFn& stage, const char* what) {
  if (stage)
    stage(what);
}

void Write(const Path& out, const std::vector<uint8_t>& bytes, const StageFn& stage) {
  Tell(stage, kWritingStage);
  WriteFileAtomic(out, bytes);
}

// Only the decoded pixels are kept; the EXIF orientation is used by Convert alone, which decodes
// by itself.
Image Load(const Path& in, const StageFn& stage) {
  Tell(stage, "decoding");
  return Decode(ReadFileBytes(in)).image;
}

// The dot is kept and each byte is lowered, so "photo.JPG" gives ".jpg".
std::string LowerExtension(const Path& p) {
  std::string ext = p.extension().u8string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(tolower(c)); });
  return ext;
}

// The smallest limit this image meets is told, so that the caller can name
// one that a next run reaches.
std::vector<uint8_t> Within(const Image& image, uint64_t limitKb) {
  // EncodeJpegWithin reports through smallest the size it reached, which is rounded up to whole KB
  // for the message.
  uint64_t smallest = 0;
  std::vector<uint8_t> bytes = EncodeJpegWithin(image, limitKb * kBytesPerKb, &smallest);
  // Example: smallest = 250001 bytes gives (250001 + 999) / 1000 = 251 KB.
  if (bytes.empty())
    throw Error("the image cannot fit in " + std::to_string(limitKb) +
                " KB even at the lowest quality; it needs " +
                std::to_string((smallest + kBytesPerKb - 1) / kBytesPerKb) + " KB");
  return bytes;
}

}  // namespace

void HumanMatting(const Path& in, const Path& out, const PersonSegmenter& people,
                  const StageFn& stage) {
  Image image = Load(in, stage);
  // The segmenter is handed a 3-channel image, whatever the source had.
  if (image.channels != 3)
    image = ToRgb(image);
  Tell(stage, "finding the person");
  const Plane person = people.Probability(image);
  Tell(stage, "matting");
  const CutOutRows cut(image, person);
  // The photo-size rows encoded straight into the file as they are made: a
  // stored PNG is as large as the pixels.
  Tell(stage, kWritingStage);
  // The sink receives the PNG as it is produced: each cut-out row goes to the writer as soon as it
  // is made, and End closes the image after the last one.
  WriteFileAtomic(out, [&](const ByteSink& sink) {
    PngWriter png(image.width, image.height, 4, PngCompression::kStored, sink);
    cut.Rows([&png](const uint8_t* row) { png.Row(row); });
    png.End();
  });
}

CropReport CropToHead(const Path& in, const Path& out, int width, int height, bool cover,
                      const FaceDetector& faces, const StageFn& stage) {
  Image image = Load(in, stage);
  // RGBA is required because ResampleRegion makes pixels outside an RGBA source transparent, while
  // other sources repeat their edge.
  if (image.channels != 4)
    image = ToRgba(image);
  Tell(stage, "finding the face");
  const std::vector<Face> people = People(faces.Detect(image));
  if (people.empty())
    throw Error("no face found");
  Tell(stage, "framing");
  const std::vector<Head> heads = LocateHeads(image, people);
  // Past an edge of the source the region shows transparency: the asked colour.
  const Region r = PlaceCrop(heads, image.width, image.height, width, height,
                             FindOpenEdges(image, heads, !cover), PersonMask(image));
  const Image cropped = ResampleRegion(image, r.x, r.y, r.width, r.height, width, height);
  Tell(stage, "encoding");
  Write(out, EncodePng(cropped), stage);
  // Output rows per source row. Example: a region 300 source pixels tall cropped to 600 pixels
  // gives 2.
  return CropReport{height / r.height};
}

void AddBackground(const Path& in, const Path& out, const uint8_t rgb[3], uint64_t limitKb,
                   const StageFn& stage) {
  const Image image = Load(in, stage);
  Tell(stage, "composing");
  const Image composed = ComposeOver(image, rgb);
  Tell(stage, "encoding");
  Write(out, Within(composed, limitKb), stage);
}

void JpegWithin(const Path& in, const Path& out, uint64_t limitKb, const StageFn& stage) {
  const uint8_t white[3] = {255, 255, 255};
  const Image image = ComposeOver(Load(in, stage), white);
  Tell(stage, "encoding");
  Write(out, Within(image, limitKb), stage);
}

// The output type and limit are checked before the input is read, so bad arguments fail without
// decoding. A PNG keeps the source channels, and JPEG paths get RGB.
void ResizeCover(const Path& in, const Path& out, int width, int height, uint64_t extentKb) {
  const std::string ext = LowerExtension(out);
  const bool png = ext == ".png";
  if (!png && ext != ".jpg" && ext != ".jpeg")
    throw Error("unsupported output type: " + out.filename().u8string());
  if (png && extentKb)
    throw Error("a JPEG size limit needs a JPEG output");
  const Image image = Load(in, nullptr);
  const Image resized = ResizeCover(png ? image : ToRgb(image), width, height);
  WriteFileAtomic(out, png        ? EncodePng(resized)
                       : extentKb ? Within(resized, extentKb)
                                  : EncodeJpeg(resized, kDefaultQuality));
}

Path ConvertOutputPath(const ConvertOptions& o) {
  std::string ext;
  // With "original" the input's extension is kept with its case; Convert lowers it only to choose
  // the encoder.
  if (o.format == "original")
    ext = o.input.extension().u8string();
  else if (o.format == "jpeg")
    ext = ".jpg";
  else if (o.format == "png" || o.format == "webp")
    ext = "." + o.format;
  else
    throw Error("unknown format: " + o.format);
  // A path such as "photo." has the extension ".", which is too short, just as an empty extension
  // is.
  if (ext.size() < 2)
    throw Error("the input has no extension to keep");
  Path name = o.input.stem();
  name += o.suffix;
  name += Path(ext);
  return o.outputDir / name;
}

Path Convert(const ConvertOptions& o, const StageFn& stage) {
  const Path out = ConvertOutputPath(o);
  std::string kind = o.format;
  // The kind decides the encoder; "original" maps the input extension onto one of the three kinds.
  if (kind == "original") {
    const std::string ext = LowerExtension(o.input);
    kind = ext == ".jpg" || ext == ".jpeg" ? "jpeg"
           : ext == ".png"                 ? "png"
           : ext == ".webp"                ? "webp"
                                           : "";
    if (kind.empty())
      throw Error("cannot keep the format of " + o.input.filename().u8string());
  }
  // exists with an error code returns false when it fails, so an unreadable status counts as no
  // file.
  std::error_code ec;
  // Checked before decoding, so a refused run does no image work.
  if (!o.overwrite && std::filesystem::exists(out, ec))
    throw Error("output exists: " + out.filename().u8string());
  Tell(stage, "decoding");
  Decoded decoded = Decode(ReadFileBytes(o.input));
  Image image = std::move(decoded.image);
  if (o.exif) {
    Tell(stage, "orienting");
    image = ApplyOrientation(image, decoded.orientation);
  }
  if (o.width > 0 || o.height > 0) {
    Tell(stage, "resizing");
    // With both sides given, the smaller ratio wins so the image fits inside both. Example:
    // 4000x3000 with 800x800 gives min(0.2, 0.2667) = 0.2, so 800x600.
    double scale = o.width > 0 ? double(o.width) / image.width : double(o.height) / image.height;
    if (o.width > 0 && o.height > 0)
      scale = std::min(scale, double(o.height) / image.height);
    // Rounded to the nearest pixel and never below 1, so tiny scales still give a valid image.
    const int w = std::max(1, int(std::lround(image.width * scale)));
    const int h = std::max(1, int(std::lround(image.height * scale)));
    // The product is taken in 64 bits so that large sides cannot overflow before the comparison.
    if (int64_t(w) * h > kMaxPixels || w > kMaxSide || h > kMaxSide)
      throw Error("requested size is too large");
    image = Resize(image, w, h);
  }
  Tell(stage, "encoding");
  const uint64_t limit = o.maxSizeKb * kBytesPerKb;
  // Lossless forces 100, and the JPEG path also uses that value as its quality.
  const int quality = o.lossless ? 100 : o.quality > 0 ? o.quality : kDefaultQuality;
  std::vector<uint8_t> bytes;
  if (kind == "jpeg") {
    // JPEG has no alpha, so transparency is flattened onto white first.
    const uint8_t white[3] = {255, 255, 255};
    const Image rgb = ComposeOver(image, white);
    bytes = limit ? EncodeJpegWithin(rgb, limit) : EncodeJpeg(rgb, quality);
  } else if (kind == "png") {
    bytes = EncodePng(image);
  } else {
    bytes = limit ? EncodeWebpWithin(image, limit) : EncodeWebp(image, o.lossless, quality);
  }
  // An empty result is how the size-limited encoders report failing to fit, and the explicit size
  // check covers both kinds.
  if (bytes.empty() || (limit && bytes.size() > limit))
    throw Error("the image cannot fit in " + std::to_string(o.maxSizeKb) + " KB");
  Write(out, bytes, stage);
  return out;
}

}  // namespace imaging
