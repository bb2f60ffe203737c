/*
 * Reads JPEG, PNG and WebP files into Image values after sniffing their leading bytes, writes the
 * same three formats, and finds EXIF orientation and applies it. Each decoder checks the image
 * size before allocating pixels, and the JPEG decoder also limits the scan count and decoding work
 * through libjpeg's progress hook. The JPEG and PNG library failures arrive by longjmp into a
 * setjmp in the calling function, which destroys the library state and then throws imaging::Error.
 * The size-limited encoders bisect the quality, and orientation is read by walking JPEG markers or
 * a WebP EXIF chunk down to the IFD0 entry.
 */
#include "codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

namespace imaging {
namespace {

void CheckDimensions(int64_t w, int64_t h, int64_t maxPixels) {
  // Sides are tested before the product, and the || stops at the first failure, so w * h is
  // computed only when both sides are within kMaxSide.
  if (w <= 0 || h <= 0)
    throw Error("image has a zero size");
  if (w > kMaxSide || h > kMaxSide || w * h > maxPixels)
    throw Error("image is too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
}

// libjpeg reports errors through longjmp; warnings (a truncated stream) are
// errors too, so no half-grey image is ever taken as a photo.
struct JpegError {
  // Must stay the first member: libjpeg holds a pointer to mgr, and the callbacks cast it back to
  // the whole JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool tooManyScans;
  bool tooMuchWork;
};

// The message is formatted into err before jumping, so it is still there after the decompressor is
// destroyed in the handler.
void JpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  longjmp(err->jump, 1);
}

// libjpeg passes level -1 for a warning about bad data and 0 or more for trace messages; only
// warnings are made fatal.
void JpegWarn(j_common_ptr info, int level) {
  if (level < 0)
    JpegFail(info);
}

// Called before each row of every scan is read: a scan past the limits stops
// the decoding before its work is done.
void JpegScanLimit(j_common_ptr info) {
  const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  auto* err = reinterpret_cast<JpegError*>(info->err);
  // The work is scans × width × height, weighted for arithmetic coding. For example, 10 scans of
  // 4000x3000 count 120,000,000, times kArithmeticScanWeight if arithmetic-coded. The flags are
  // set before the jump so the handler can choose the message.
  const int64_t scans = decoder->input_scan_number;
  err->tooManyScans = scans > kMaxJpegScans;
  err->tooMuchWork = scans * int64_t(decoder->image_width) * int64_t(decoder->image_height) *
                         (decoder->arith_code ? kArithmeticScanWeight : 1) >
                     kMaxScanPixels;
  if (err->tooMuchWork)
    snprintf(err->message, sizeof(err->message),
             "JPEG needs too much decoding work (%d scans of %ux%u)", decoder->input_scan_number,
             decoder->image_width, decoder->image_height);
  if (err->tooManyScans || err->tooMuchWork)
    longjmp(err->jump, 1);
}

Decoded DecodeJpeg(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegWarn;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegScanLimit;
  Decoded result;
  std::vector<uint8_t> row;
  // Every libjpeg failure after this point, including the scan limit, jumps back here with the
  // flags and message set. The decompressor is destroyed before the C++ exception leaves.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw Error(err.tooManyScans  ? "JPEG has more than " + std::to_string(kMaxJpegScans) + " scans"
                : err.tooMuchWork ? std::string(err.message)
                                  : std::string("broken JPEG: ") + err.message);
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Orientation comes from this file's own marker walk over the raw bytes, not from libjpeg.
  result.orientation = JpegExifOrientation(bytes.data(), bytes.size());
  try {
    // CheckDimensions throws instead of jumping, so this path must destroy the decompressor itself
    // before rethrowing.
    CheckDimensions(info.image_width, info.image_height, maxPixels);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  // YCCK is also requested as CMYK, which libjpeg converts to CMYK. Those four-channel rows go
  // through the scratch row, while RGB rows are written straight into the image.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const int w = int(info.output_width), h = int(info.output_height);
  result.image = Image(w, h, 3);
  row.resize(size_t(w) * info.output_components);
  while (info.output_scanline < info.output_height) {
    uint8_t* dst = result.image.Row(int(info.output_scanline));
    JSAMPROW rows[1] = {cmyk ? row.data() : dst};
    jpeg_read_scanlines(&info, rows, 1);
    if (cmyk) {
      // Adobe writes CMYK inverted; both forms reduce to a multiply by K.
      const bool inverted = info.saw_Adobe_marker;
      for (int x = 0; x < w; ++x) {
        int c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
        if (!inverted)
          c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // With the inverted form, c = 200 and k = 128 give 200 * 128 / 255 = 100. A zero K makes
        // the pixel black whatever the other inks are.
        dst[x * 3 + 0] = uint8_t(c * k / 255);
        dst[x * 3 + 1] = uint8_t(m * k / 255);
        dst[x * 3 + 2] = uint8_t(y * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  result.format = Format::Jpeg;
  return result;
}

// libpng's progressive reader: fed the file in pieces, it hands over each row
// as it is inflated and inflates nothing more once the last row is out, as in
// the program's import (a reader that pulls rows inflates the zlib stream to
// its end, however much follows the image).
struct PngRows {
  // rows holds a pointer to each image row, so libpng can merge interlaced passes into rows it has
  // already filled.
  Image image;
  std::vector<png_bytep> rows;
  int64_t maxPixels = 0;
  // Counts rows of a non-interlaced image only; an interlaced image delivers rows over several
  // passes, so completion then waits for the end callback.
  uint32_t rowsSeen = 0;
  bool interlaced = false, ended = false;
  size_t fed = 0;  // bytes given to the reader
  // Set when the size limit refuses the image, so the handler reports that instead of a broken
  // file.
  std::string refusal;
  char message[200] = {};
};

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  auto* rows = static_cast<PngRows*>(png_get_error_ptr(png));
  snprintf(rows->message, sizeof rows->message, "%s", message);
  // Jumps to the setjmp in DecodePng; libpng must not see this callback return.
  png_longjmp(png, 1);
}

// libpng warnings are ignored; only errors stop the decoding.
void PngWarn(png_structp, png_const_charp) {}

void PngInfo(png_structp png, png_infop info) {
  auto& rows = *static_cast<PngRows*>(png_get_progressive_ptr(png));
  const int64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Checked in the header callback, before any pixel buffer exists. png_error then reaches
  // PngFail, and the handler reports the refusal.
  if (w > kMaxSide || h > kMaxSide || w * h > rows.maxPixels) {
    rows.refusal = "image is too large (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    png_error(png, "refused");
  }
  // Palette and low-bit images are expanded to 8 bits, 16-bit samples are cut to 8 and grey
  // becomes RGB, so only 3 or 4 channels remain.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // The call returns the pass count, 7 for Adam7 and 1 otherwise.
  rows.interlaced = png_set_interlace_handling(png) > 1;
  // Needed after the transforms are set so that the channel count read next reflects them.
  png_read_update_info(png, info);
  rows.image = Image(int(w), int(h), png_get_channels(png, info) == 4 ? 4 : 3);
  for (int y = 0; y < int(h); ++y)
    rows.rows.push_back(rows.image.Row(y));
}

void PngRow(png_structp png, png_bytep row, png_uint_32 y, int) {
  auto& rows = *static_cast<PngRows*>(png_get_progressive_ptr(png));
  // A null row carries no new pixels for this pass, and a y outside the table is ignored.
  if (!row || y >= rows.rows.size())
    return;
  png_progressive_combine_row(png, rows.rows[y], row);
  rows.rowsSeen += !rows.interlaced;
}

void PngEnd(png_structp png, png_infop) {
  static_cast<PngRows*>(png_get_progressive_ptr(png))->ended = true;
}

bool PngComplete(const PngRows& rows) {
  // A non-interlaced image is complete once every row has arrived, and needs at least one row, so
  // that a file whose header never parsed is not complete.
  return rows.interlaced ? rows.ended : !rows.rows.empty() && rows.rowsSeen == rows.rows.size();
}

Decoded DecodePng(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
  PngRows rows;
  rows.maxPixels = maxPixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &rows, PngFail, PngWarn);
  if (!png)
    throw Error("broken PNG: no memory for the reader");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    throw Error(rows.refusal.empty() ? std::string("broken PNG: ") + rows.message : rows.refusal);
  }
  png_set_progressive_read_fn(png, &rows, PngInfo, PngRow, PngEnd);
  // The data are fed in 64 KB pieces and feeding stops once the image is complete, so data after
  // the last row are never inflated.
  while (rows.fed < bytes.size() && !PngComplete(rows)) {
    const size_t piece = std::min<size_t>(bytes.size() - rows.fed, 64 << 10);
    png_process_data(png, info, const_cast<png_bytep>(bytes.data() + rows.fed), piece);
    rows.fed += piece;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  // An incomplete image means either a bad signature or data that end too soon; the signature test
  // tells the two apart for the message.
  if (!PngComplete(rows))
    throw Error(bytes.size() < 8 || memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0
                    ? "broken PNG: not a PNG"
                    : "broken PNG: the data end before the image does");
  if (rows.image.Empty())
    throw Error("image has a zero size");
  Decoded result;
  result.format = Format::Png;
  result.image = std::move(rows.image);
  return result;
}

Decoded DecodeWebp(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
  WebPBitstreamFeatures features;
  // Width, height, alpha and animation are known from the header, before any pixels are decoded.
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    throw Error("broken WebP");
  if (features.has_animation)
    throw Error("animated WebP is not supported");
  CheckDimensions(features.width, features.height, maxPixels);
  Decoded result;
  result.format = Format::Webp;
  const int channels = features.has_alpha ? 4 : 3;
  result.image = Image(features.width, features.height, channels);
  // The pixels are decoded directly into the image's own buffer, whose rows are width × channels
  // bytes with no padding.
  const int stride = features.width * channels;
  uint8_t* ok = features.has_alpha
                    ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), result.image.pixels.data(),
                                         result.image.pixels.size(), stride)
                    : WebPDecodeRGBInto(bytes.data(), bytes.size(), result.image.pixels.data(),
                                        result.image.pixels.size(), stride);
  if (!ok)
    throw Error("broken WebP");
  WebPData data{bytes.data(), bytes.size()};
  // The EXIF chunk is optional; when the demuxer fails or the chunk is absent, orientation stays
  // at its default.
  if (WebPDemuxer* demux = WebPDemux(&data)) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
      result.orientation = ParseExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
  }
  return result;
}

std::vector<uint8_t> EncodeJpegRgb(const Image& rgb, int quality) {
  jpeg_compress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // libjpeg allocates the output through jpeg_mem_dest, so the buffer is freed on both the error
  // path and the normal path.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(buffer);
    throw Error(std::string("JPEG encoding failed: ") + err.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(rgb.width);
  info.image_height = JDIMENSION(rgb.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Optimised Huffman tables give a smaller file at the same quality, which matters to the size
  // search.
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb.Row(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Copied out before the compressor is destroyed and the library buffer freed.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

// Largest quality in [1, 100] whose encoding fits; bisection over a size that
// grows with the quality. When none fits, `smallest` gets the size of the
// lowest quality's.
template <typename Encode>
std::vector<uint8_t> SearchQuality(uint64_t maxBytes, Encode encode, uint64_t* smallest) {
  // Quality 1 is tried first: if even that is too large, no quality fits, and the empty result
  // signals this.
  std::vector<uint8_t> best = encode(1);
  if (best.size() > maxBytes) {
    if (smallest)
      *smallest = best.size();
    return {};
  }
  int lo = 1, hi = 100;
  while (lo < hi) {
    // mid rounds up so the range always shrinks. With lo = 99 and hi = 100, mid is 100 and the
    // loop ends either way. best always holds lo's bytes, and about seven more encodings follow
    // the first.
    const int mid = (lo + hi + 1) / 2;
    std::vector<uint8_t> bytes = encode(mid);
    if (bytes.size() <= maxBytes) {
      lo = mid;
      best.swap(bytes);
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

uint16_t Read16(const uint8_t* p, bool le) {
  return le ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}
uint32_t Read32(const uint8_t* p, bool le) {
  // The top byte is widened to 32 bits before the shift by 24, so a high bit does not land in the
  // sign bit of an int.
  return le ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
            : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

}  // namespace

Format SniffFormat(const std::vector<uint8_t>& b) {
  // The JPEG start-of-image marker followed by another marker byte, the PNG signature, and a RIFF
  // container whose form type at offset 8 is WEBP.
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
    return Format::Jpeg;
  if (b.size() >= 8 && memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return Format::Png;
  if (b.size() >= 12 && memcmp(b.data(), "RIFF", 4) == 0 && memcmp(b.data() + 8, "WEBP", 4) == 0)
    return Format::Webp;
  return Format::Unknown;
}

Decoded Decode(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
  switch (SniffFormat(bytes)) {
    case Format::Jpeg:
      return DecodeJpeg(bytes, maxPixels);
    case Format::Png:
      return DecodePng(bytes, maxPixels);
    case Format::Webp:
      return DecodeWebp(bytes, maxPixels);
    default:
      // An empty file gets its own message, apart from bytes of an unknown format.
      throw Error(bytes.empty() ? "file is empty" : "not a JPEG, PNG or WebP image");
  }
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) {
  // Images that are not three-channel are converted with ToRgb before encoding.
  return EncodeJpegRgb(image.channels == 3 ? image : ToRgb(image), quality);
}

std::vector<uint8_t> EncodeJpegWithin(const Image& image, uint64_t maxBytes, uint64_t* smallest) {
  // Converted once, outside the lambda, so the several trial encodings do not repeat the
  // conversion.
  const Image rgb = image.channels == 3 ? image : ToRgb(image);
  return SearchQuality(
      maxBytes, [&](int q) { return EncodeJpegRgb(rgb, q); }, smallest);
}

std::vector<uint8_t> EncodePng(const Image& image, PngCompression compression) {
  png_image bound{};
  bound.width = png_uint_32(image.width);
  bound.height = png_uint_32(image.height);
  bound.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> out;
  // PNG_IMAGE_PNG_SIZE_MAX gives the largest possible file for this width, height and format; only
  // those fields of bound are used.
  out.reserve(PNG_IMAGE_PNG_SIZE_MAX(bound));
  // Appends to the reserved buffer; never reallocates (so never throws).
  EncodePng(image, compression, [&out](const uint8_t* data, size_t n) {
    if (out.capacity() - out.size() < n)
      return false;
    out.insert(out.end(), data, data + n);
    return true;
  });
  return out;
}

void EncodePng(const Image& image, PngCompression compression, const ByteSink& sink) {
  // Other channel counts are converted with ToRgb and encoded by one recursive call, which then
  // takes the three-channel path.
  if (image.channels != 3 && image.channels != 4)
    return EncodePng(ToRgb(image), compression, sink);
  // Rows are streamed to the sink one at a time; End finishes the stream after the last row.
  PngWriter png(image.width, image.height, image.channels, compression, sink);
  for (int y = 0; y < image.height; ++y)
    png.Row(image.Row(y));
  png.End();
}

std::vector<uint8_t> EncodeWebp(const Image& image, bool lossless, int quality) {
  const Image src = image.channels == 3 || image.channels == 4 ? image : ToRgb(image);
  uint8_t* data = nullptr;
  size_t size = 0;
  const int stride = src.width * src.channels;
  if (src.channels == 4)
    size = lossless
               ? WebPEncodeLosslessRGBA(src.pixels.data(), src.width, src.height, stride, &data)
               : WebPEncodeRGBA(src.pixels.data(), src.width, src.height, stride, float(quality),
                                &data);
  else
    size = lossless ? WebPEncodeLosslessRGB(src.pixels.data(), src.width, src.height, stride, &data)
                    : WebPEncodeRGB(src.pixels.data(), src.width, src.height, stride,
                                    float(quality), &data);
  // libwebp reports a failure as a size of 0; the quality argument is unused in the lossless
  // calls.
  if (!size)
    throw Error("WebP encoding failed");
  std::vector<uint8_t> out(data, data + size);
  // The encoder's buffer belongs to libwebp, so it is released with WebPFree after the copy.
  WebPFree(data);
  return out;
}

std::vector<uint8_t> EncodeWebpWithin(const Image& image, uint64_t maxBytes) {
  // Searches lossy quality only, and reports nothing when even quality 1 is too large.
  return SearchQuality(
      maxBytes, [&](int q) { return EncodeWebp(image, false, q); }, nullptr);
}

namespace {

// A TIFF block with a byte order, the number 42 and its IFD0's entry count
// inside the block.
bool FindIfd0(const uint8_t* tiff, size_t size, bool& le, uint32_t& ifd) {
  if (size < 8)
    return false;
  if (memcmp(tiff, "II*\0", 4) == 0)
    le = true;
  else if (memcmp(tiff, "MM\0*", 4) == 0)
    le = false;
  else
    return false;
  ifd = Read32(tiff + 4, le);
  // The IFD needs room for its 2-byte entry count inside the block. size is at least 8 here, so
  // size - 2 cannot wrap.
  return ifd >= 8 && ifd <= size - 2;
}

// The IFD0 orientation entry: one SHORT of 1 to 8; 1 for anything else.
int OrientationAt(const uint8_t* tiff, size_t size, bool le, uint32_t ifd) {
  const uint16_t count = Read16(tiff + ifd, le);
  for (uint32_t i = 0; i < count; ++i) {
    // Each entry is 12 bytes after the 2-byte count: tag, type, count and a 4-byte value field. A
    // SHORT sits in the first two bytes of that field, hence the read at offset 8.
    const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
    if (at + 12 > size)
      break;
    if (Read16(tiff + at, le) != 0x0112)
      continue;
    const int value = Read16(tiff + at + 8, le);
    const bool oneShort = Read16(tiff + at + 2, le) == 3 && Read32(tiff + at + 4, le) == 1;
    // The first orientation entry decides the result; a wrong type or count, or a value outside 1
    // to 8, gives 1.
    return oneShort && value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

bool IsStandalone(uint8_t marker) {
  // These markers have no length field, so the walk steps over just their two bytes.
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);  // TEM, RSTn, SOI
}

}  // namespace

int ParseExifOrientation(const uint8_t* data, size_t size) {
  // The six-byte Exif header is stripped only when present, so a TIFF block with or without it is
  // accepted.
  if (size >= 6 && memcmp(data, "Exif\0\0", 6) == 0)
    data += 6, size -= 6;
  bool le = true;
  uint32_t ifd = 0;
  return FindIfd0(data, size, le, ifd) ? OrientationAt(data, size, le, ifd) : 1;
}

int JpegExifOrientation(const uint8_t* b, size_t size) {
  if (size < 2 || b[0] != 0xFF || b[1] != 0xD8)
    return 1;
  size_t pos = 2;
  for (;;) {
    // As a lenient decoder: on to the next FF that a marker code follows.
    while (pos + 1 < size && !(b[pos] == 0xFF && b[pos + 1] != 0 && b[pos + 1] != 0xFF))
      ++pos;
    if (pos + 1 >= size)
      return 1;
    const uint8_t marker = b[pos + 1];
    // End of image or start of scan: EXIF is looked for only before the scan data.
    if (marker == 0xD9 || marker == 0xDA)
      return 1;
    if (IsStandalone(marker)) {
      pos += 2;
      continue;
    }
    if (pos + 4 > size)
      return 1;
    // The length counts its own two bytes but not the marker. A length of 256 leaves 254 bytes of
    // body, and 248 bytes of TIFF after the six-byte Exif header.
    const size_t length = size_t(b[pos + 2]) << 8 | b[pos + 3];
    if (pos + 2 + length > size)
      return 1;
    const uint8_t* body = b + pos + 4;
    bool le = true;
    uint32_t ifd = 0;
    if (marker == 0xE1 && length >= 8 && memcmp(body, "Exif\0\0", 6) == 0 &&
        FindIfd0(body + 6, length - 8, le, ifd))
      return OrientationAt(body + 6, length - 8, le, ifd);
    pos += 2 + (length < 2 ? 2 : length);  // a length below 2: an empty segment
  }
}

Image ApplyOrientation(const Image& image, int orientation) {
  if (orientation <= 1 || orientation > 8)
    return image;
  // Orientations 5 to 8 transpose the image, so the width and height are swapped.
  const bool swap = orientation >= 5;
  const int w = image.width, h = image.height, c = image.channels;
  Image out(swap ? h : w, swap ? w : h, c);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = 0, sy = 0;
      // Each output pixel is fetched from its source position. For a 4x3 image with orientation 6,
      // the output is 3x4, and out(0, 0) takes the source's (0, 2), its bottom-left pixel.
      switch (orientation) {
        case 2:
          sx = w - 1 - x, sy = y;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sx = x, sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
      }
      memcpy(out.Row(y) + size_t(x) * c, image.Row(sy) + size_t(sx) * c, size_t(c));
    }
  }
  return out;
}

}  // namespace imaging
