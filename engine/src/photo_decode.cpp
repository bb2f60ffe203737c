// The work copy of a photo, decoded at the smallest scale that still gives
// its size: the header is judged before any decoder allocates; JPEG rows come
// from libjpeg-turbo at M/8 of the photo's size, WebP's from its scaled
// decode, PNG rows one at a time; each row is averaged into the work copy's
// rows as it comes (AreaShrink), so no photo-size image is ever held.
// Decoders report errors by longjmp: every C++ object of such a function is
// made before its setjmp.
#include "engine/photo_decode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "core/format.h"
#include "engine/image_size.h"
#include "engine/jpeg_exif.h"
#include "engine/jpeg_scans.h"

namespace {

// Raw (inflated) image data a PNG may hold: a 200-megapixel RGBA photo.
constexpr std::uint64_t kMaxPngRawBytes = 4 * kMaxPhotoPixels;
// The quality given to jpeg_set_quality when the work copy is re-encoded.
constexpr int kWorkCopyQuality = 100;

// Rows are packed with no padding, so row y starts at y × width × 3.
struct Rgb {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // 3 bytes a pixel, rows top to bottom
  std::uint8_t* Row(std::uint32_t y) { return pixels.data() + std::size_t(y) * width * 3; }
};

// Converts byte by byte, with no UTF-8 decoding, so each char becomes one wchar_t.
std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Fills in the step, the error text and the refusal (empty for a plain failure) and returns false,
// so that callers can write `return Fail(...)`.
bool Fail(ImportFailure& failure, const wchar_t* step, const std::wstring& error,
          const std::wstring& refusal = L"") {
  failure = {step, error, refusal};
  return false;
}

// A refusal is a photo turned away by a limit rather than one that failed to decode. It is filed
// under the "header" step with the same text as both error and refusal.
bool Refuse(ImportFailure& failure, const std::wstring& refusal) {
  return Fail(failure, L"header", refusal, refusal);
}

// Area averaging from inW x inH to outW x outH (each no larger), fed one
// source row at a time; only two output rows are summed at once.
class AreaShrink {
 public:
  // The vertical scale is kept for Row. A horizontal weight table is built once here and reused
  // for every row.
  AreaShrink(std::uint32_t inW, std::uint32_t inH, std::uint32_t outW, std::uint32_t outH)
      : scaleY_(double(inH) / outH), line_(std::size_t(outW) * 3) {
    out_.width = outW;
    out_.height = outH;
    out_.pixels.resize(std::size_t(outW) * outH * 3);
    sumRows_[0].assign(line_.size(), 0.f);
    sumRows_[1].assign(line_.size(), 0.f);
    const double scaleX = double(inW) / outW;
    // For each output column, the weights are the share of each input pixel inside the span [x ×
    // scaleX, (x + 1) × scaleX). With inW 5 and outW 2 (scaleX 2.5), column 0 gets weights 0.4,
    // 0.4, 0.2 from pixels 0-2, and column 1 gets 0.2, 0.4, 0.4 from pixels 2-4. first_ holds the
    // first input column, and offset_ holds where that column's weights start.
    for (std::uint32_t x = 0; x < outW; ++x) {
      const double lo = x * scaleX, hi = std::min(double(inW), (x + 1) * scaleX);
      first_.push_back(std::uint32_t(lo));
      offset_.push_back(std::uint32_t(weights_.size()));
      for (std::uint32_t i = std::uint32_t(lo); i < inW && i < hi; ++i)
        weights_.push_back(float((std::min(hi, i + 1.0) - std::max(lo, double(i))) / scaleX));
    }
    // An end entry, so that offset_[x + 1] also works for the last column.
    offset_.push_back(std::uint32_t(weights_.size()));
  }

  // First shrinks the row horizontally into line_. It then adds line_ into each output row that
  // the input row overlaps, weighted by the overlap. With scaleY 2.5, input row 2 covers [2, 3),
  // so it gives 0.2 of itself to output row 0 and 0.2 to output row 1.
  void Row(const std::uint8_t* rgb) {
    const std::uint32_t outW = out_.width;
    for (std::uint32_t x = 0; x < outW; ++x) {
      float r = 0, g = 0, b = 0;
      const std::uint8_t* p = rgb + std::size_t(first_[x]) * 3;
      for (std::uint32_t k = offset_[x]; k < offset_[x + 1]; ++k, p += 3) {
        r += weights_[k] * p[0];
        g += weights_[k] * p[1];
        b += weights_[k] * p[2];
      }
      line_[x * 3] = r, line_[x * 3 + 1] = g, line_[x * 3 + 2] = b;
    }
    const double top = inRow_, bottom = inRow_ + 1.0;
    // The loop starts at the first output row not yet emitted. Since the output is no taller than
    // the input, one input row reaches at most two output rows, which is why two sums alternate.
    for (std::uint32_t j = outRow_; j < out_.height && j * scaleY_ < bottom; ++j) {
      const double share = (std::min(bottom, (j + 1) * scaleY_) - std::max(top, j * scaleY_));
      // Rounding at a row boundary can leave an overlap of zero or less, and that row is skipped.
      if (share <= 0)
        continue;
      std::vector<float>& sum = sumRows_[j & 1];
      const float weight = float(share / scaleY_);
      for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] += weight * line_[i];
    }
    ++inRow_;
    // An output row is emitted once the input has reached its bottom edge; the 1e-6 absorbs
    // rounding in (outRow_ + 1) × scaleY_. With scaleY 2.5, row 0 is emitted after input row 2,
    // when inRow_ becomes 3.
    while (outRow_ < out_.height && (outRow_ + 1) * scaleY_ <= inRow_ + 1e-6)
      Emit();
  }

  // The work copy, once every source row was given.
  Rgb Take() {
    // Emits any rows that the tolerance held back, whatever their sums hold.
    while (outRow_ < out_.height)
      Emit();
    return std::move(out_);
  }

 private:
  void Emit() {
    std::vector<float>& sum = sumRows_[outRow_ & 1];
    std::uint8_t* row = out_.Row(outRow_);
    for (std::size_t i = 0; i < sum.size(); ++i) {
      // Rounds to the nearest value and clamps, since float sums can stray just past 0 or 255.
      // Zeroing the sum lets the same buffer collect output row outRow_ + 2.
      row[i] = std::uint8_t(std::clamp(std::lround(sum[i]), 0L, 255L));
      sum[i] = 0.f;
    }
    ++outRow_;
  }

  double scaleY_;
  // The horizontal table built in the constructor: first input column, start offset into weights_,
  // and the weights themselves.
  std::vector<std::uint32_t> first_, offset_;
  std::vector<float> weights_;
  // The current input row, already shrunk horizontally, as floats.
  std::vector<float> line_;
  std::vector<float> sumRows_[2];  // output row j sums in sumRows_[j % 2]
  std::uint32_t inRow_ = 0, outRow_ = 0;
  Rgb out_;
};

// Pixels with alpha (4 bytes each) composed over white into 3 bytes each.
void ComposeOnWhite(const std::uint8_t* rgba, std::uint32_t width, std::uint8_t* rgb) {
  for (std::uint32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const int a = rgba[3];
    for (int c = 0; c < 3; ++c)
      rgb[c] = std::uint8_t((rgba[c] * a + 255 * (255 - a) + 127) / 255);
  }
}

std::wstring SizeText(std::uint32_t width, std::uint32_t height) {
  // Width × height followed by the pixel unit, for refusal texts.
  return FormatString(L"{}×{} 像素", width, height);
}

std::wstring MegabytesText(std::uint64_t bytes) {
  // Rounds up to whole MiB: 1 byte shows as 1 MB, and 1,048,577 bytes as 2 MB.
  return FormatString(L"{} MB", (bytes + (1 << 20) - 1) >> 20);
}

std::wstring TooLargeText(std::uint32_t width, std::uint32_t height) {
  // The pixel cap is shown in units of 100 million, by integer division.
  return FormatString(
      L"这张照片为 {}，超出了可打开的大小（每边最多 {} 像素，总共最多 {} 亿像素）。"
      L"请换一张照片，或先把它缩小后再打开。",
      SizeText(width, height), kMaxPhotoSide, kMaxPhotoPixels / 100'000'000);
}

std::wstring BufferText(const wchar_t* kind, std::uint32_t width, std::uint32_t height,
                        std::uint64_t bytes) {
  return FormatString(
      L"这张照片为 {}的{}，解码需要 {} 内存，超出了上限（{}）。"
      L"请把它另存为普通 JPG 后再打开。",
      SizeText(width, height), kind, MegabytesText(bytes), MegabytesText(kMaxDecodeBufferBytes));
}

// The verdict of the header read from the bytes; true when the decode may start.
bool JudgeHeader(const std::vector<unsigned char>& photo, DeclaredSize& size,
                 ImportFailure& failure) {
  // This also covers files that are none of the three formats.
  if (!ReadDeclaredSize(photo, size))
    return Fail(failure, L"header", L"not a JPEG, PNG or WebP, or its header is cut short");
  // ReadDeclaredSize accepted one of three signatures, so the buffer is not empty and a first byte
  // of FF means JPEG.
  const bool jpeg = photo[0] == 0xFF;
  // Only a JPEG has scans; PNG and WebP are judged with 0.
  const std::size_t scans = jpeg ? CountJpegScans(photo) : 0;
  switch (JudgePhotoSize(size, scans)) {
    case PhotoVerdict::kOpens:
      return true;
    case PhotoVerdict::kNoSize:
      // A side of zero gets its own refusal text.
      return Refuse(failure,
                    FormatString(L"这张照片的文件头写明的尺寸为 {}，不是一张照片能有的尺寸。",
                                 SizeText(size.width, size.height)));
    case PhotoVerdict::kTooLarge:
      return Refuse(failure, TooLargeText(size.width, size.height));
    case PhotoVerdict::kTooManyScans:
      return Refuse(
          failure,
          FormatString(L"这张照片为 {}，分 {} 遍{}编码，解码量超出了上限（最多 {} 遍，"
                       L"且遍数乘像素数不超过 {} 亿{}）。请把它另存为普通 JPG 后再打开。",
                       SizeText(size.width, size.height), scans,
                       size.arithmetic ? L"算术" : L"", kMaxJpegScans, kMaxScanPixels / 100'000'000,
                       size.arithmetic ? FormatString(L"，算术编码每遍按 {} 遍计",
                                                      kArithmeticScanWeight)
                                       : std::wstring()));
  }
  // Reached only for a verdict outside the four cases above.
  return false;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  // mgr comes first, so that info->err, which points at it, can be cast back to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return. The message is formatted into the buffer and control jumps
// to the setjmp of DecodeJpeg or EncodeJpeg.
[[noreturn]] void JpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// A warning (a stream that ends before the image does, corrupt data) is an
// error, as in the engines: no half-grey image is taken as a photo.
void JpegWarn(j_common_ptr info, int level) {
  // libjpeg calls emit_message with level -1 for a warning; levels 0 and above are trace messages
  // and are ignored.
  if (level < 0)
    JpegFail(info);
}

// Before each row of every scan: the decoding work stays within the bound
// that the header promised (scans that the count could not see included).
void JpegWorkLimit(j_common_ptr info) {
  const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  // The number of scans started so far, with a negative value counted as 0.
  const std::uint64_t scans = std::uint64_t(std::max(decoder->input_scan_number, 0));
  // This runs as the progress monitor, which libjpeg calls as decoding goes on. It applies the
  // same bounds as JudgePhotoSize, but to the live scan count.
  if (scans > kMaxJpegScans || !IsWithinScanWork(decoder->image_width, decoder->image_height,
                                                  scans, decoder->arith_code != 0)) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(err->message, sizeof err->message, "more decoding work than the bound (%d scans)",
                  decoder->input_scan_number);
    // format_message is not used here, so the message is written directly before the jump.
    std::longjmp(err->jump, 1);
  }
}

// Bytes of coefficients libjpeg holds for a JPEG of more than one scan.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
  // libjpeg keeps a whole-image coefficient array when there is more than one scan. Per component,
  // the blocks are rounded up to the sampling factors, with 64 coefficients of sizeof(JCOEF) each.
  // A component of 500 × 375 blocks at factor 2 becomes 500 × 376 × 64 × 2 = 24,064,000 bytes.
  std::uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    const auto roundUp = [](std::uint64_t n, int m) { return (n + m - 1) / m * m; };
    bytes += roundUp(comp.width_in_blocks, comp.h_samp_factor) *
             roundUp(comp.height_in_blocks, comp.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// The smallest M of libjpeg-turbo's M/8 scales whose output still covers the
// work copy's size; a photo that keeps its size is decoded as it is.
int JpegScale(std::uint32_t width, std::uint32_t height, std::uint32_t outW, std::uint32_t outH) {
  if (outW == width && outH == height)
    return 8;
  // Each side is rounded up, as in libjpeg's scaled output. A 4000×3000 photo with a 2000×1500
  // work copy gets M = 3 → 1500 × 1125, which is too small, and M = 4 → 2000 × 1500, which is
  // taken.
  for (int m = 1; m < 8; ++m)
    if ((std::uint64_t(width) * m + 7) / 8 >= outW && (std::uint64_t(height) * m + 7) / 8 >= outH)
      return m;
  // If no smaller scale covers the work copy, the photo is decoded at full size.
  return 8;
}

bool DecodeJpeg(const std::vector<unsigned char>& photo, Rgb& out, ImportFailure& failure) {
  jpeg_decompress_struct info{};
  JpegError err{};
  jpeg_progress_mgr progress{};
  // Kept optional so that it can exist before setjmp and yet be built only once the output size is
  // known.
  std::optional<AreaShrink> shrink;
  std::vector<std::uint8_t> row, cmykRow;
  std::wstring refusal;
  bool cmyk = false;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegWarn;
  progress.progress_monitor = JpegWorkLimit;
  // A nonzero return comes after a jump from JpegFail or JpegWorkLimit. The decompressor is
  // destroyed here, and the C++ objects above are destroyed on the normal return.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return Fail(failure, L"decode", L"JPEG: " + Widen(err.message));
  }
  jpeg_create_decompress(&info);
  // jpeg_create_decompress clears the struct apart from its error manager, so the progress monitor
  // is attached only after it.
  info.progress = &progress;
  // A backstop under the check below: libjpeg fails rather than take more.
  info.mem->max_memory_to_use = long(kMaxDecodeBufferBytes + (32 << 20));
  jpeg_mem_src(&info, photo.data(), static_cast<unsigned long>(photo.size()));
  // TRUE makes a stream of tables only an error instead of a header without an image.
  jpeg_read_header(&info, TRUE);
  // Only one non-progressive scan that holds every component can be decoded row by row without the
  // coefficient array, so that case is exempt from the buffer check.
  const bool oneScan = !info.progressive_mode && info.comps_in_scan == info.num_components;
  if (!oneScan && CoefficientBytes(info) > kMaxDecodeBufferBytes) {
    // The text is built while info still holds the header, before the decompressor is destroyed.
    refusal = BufferText(info.progressive_mode ? L"渐进式 JPG" : L"多遍扫描 JPG", info.image_width,
                         info.image_height, CoefficientBytes(info));
    jpeg_destroy_decompress(&info);
    return Refuse(failure, refusal);
  }
  std::uint32_t outW = 0, outH = 0;
  // The work copy size comes from the full-size header. The M/8 scale then decodes to the smallest
  // size that still covers it, and AreaShrink does the rest.
  WorkCopySize(info.image_width, info.image_height, outW, outH);
  info.scale_num = JpegScale(info.image_width, info.image_height, outW, outH);
  info.scale_denom = 8;
  // YCCK is asked for as CMYK, so both arrive as four bytes per pixel.
  cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  shrink.emplace(info.output_width, info.output_height, outW, outH);
  row.resize(std::size_t(info.output_width) * 3);
  cmykRow.resize(cmyk ? std::size_t(info.output_width) * 4 : 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {cmyk ? cmykRow.data() : row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    if (cmyk) {
      // Adobe writes CMYK inverted; both forms come down to a multiply by K.
      const bool inverted = info.saw_Adobe_marker;
      for (std::size_t x = 0; x < info.output_width; ++x) {
        int c = cmykRow[x * 4], m = cmykRow[x * 4 + 1], y = cmykRow[x * 4 + 2],
            k = cmykRow[x * 4 + 3];
        if (!inverted)
          c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[x * 3] = std::uint8_t(c * k / 255);
        row[x * 3 + 1] = std::uint8_t(m * k / 255);
        row[x * 3 + 2] = std::uint8_t(y * k / 255);
      }
    }
    shrink->Row(row.data());
  }
  // Finishing reads up to the end of the image, so a damaged tail still fails through JpegWarn or
  // JpegFail.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out = shrink->Take();
  return true;
}

// ---------------------------------------------------------------- PNG

// libpng's progressive reader: fed the file in pieces, it hands over each row
// as it is inflated, and once the last row is out it inflates nothing more
// (a reader that pulls rows would inflate the zlib stream to its end, however
// much follows the image).
struct PngRows {
  // The state shared by the libpng callbacks through the progressive pointer and the error
  // pointer.
  std::optional<AreaShrink> shrink;
  std::vector<std::uint8_t> rgb, whole;
  std::vector<png_bytep> wholeRows;
  std::uint32_t width = 0, height = 0, rowsSeen = 0;
  int channels = 0;
  bool interlaced = false, ended = false;
  std::size_t fed = 0;  // bytes given to the reader
  std::wstring refusal;
  // Room for libpng's error text, copied in by PngFail.
  char message[200] = {};
};

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  // The error pointer is the `rows` given to png_create_read_struct.
  auto* rows = static_cast<PngRows*>(png_get_error_ptr(png));
  std::snprintf(rows->message, sizeof rows->message, "%s", message);
  // The jump returns to the setjmp in DecodePng.
  png_longjmp(png, 1);
}

// libpng warnings are ignored.
void PngWarn(png_structp, png_const_charp) {}

// Rows with four channels are blended over white into rgb first; rows with three channels go to
// the shrink as they are.
void PngTake(PngRows& rows, const std::uint8_t* pixels) {
  if (rows.channels == 4)
    ComposeOnWhite(pixels, rows.width, rows.rgb.data());
  rows.shrink->Row(rows.channels == 4 ? rows.rgb.data() : pixels);
}

void PngInfo(png_structp png, png_infop info) {
  auto& rows = *static_cast<PngRows*>(png_get_progressive_ptr(png));
  rows.width = png_get_image_width(png, info);
  rows.height = png_get_image_height(png, info);
  // The inflated size from the header, before any transform: each row is ceil(width × channels ×
  // depth / 8) plus one filter byte. An 8-bit RGBA row 1000 wide is 4001 bytes.
  const std::uint64_t rawBytes =
      std::uint64_t(rows.height) *
      ((std::uint64_t(rows.width) * png_get_channels(png, info) * png_get_bit_depth(png, info) +
        7) / 8 + 1);
  if (rawBytes > kMaxPngRawBytes) {
    rows.refusal = FormatString(L"这张 PNG 照片为 {}，解压后的数据有 {}，超出了上限（{}）。"
                                L"请把它另存为 JPG 后再打开。",
                                SizeText(rows.width, rows.height), MegabytesText(rawBytes),
                                MegabytesText(kMaxPngRawBytes));
    // refusal is set first, so DecodePng reports it instead of libpng's message.
    png_error(png, "refused");
  }
  // After expand, strip-16 and gray-to-RGB, every row is 8 bits per channel, RGB or RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // The number of passes is 7 for Adam7 and 1 otherwise.
  rows.interlaced = png_set_interlace_handling(png) > 1;
  // Updating the info makes the channel count below reflect the transforms.
  png_read_update_info(png, info);
  rows.channels = png_get_channels(png, info);
  std::uint32_t outW = 0, outH = 0;
  WorkCopySize(rows.width, rows.height, outW, outH);
  rows.shrink.emplace(rows.width, rows.height, outW, outH);
  rows.rgb.resize(std::size_t(rows.width) * 3);
  if (rows.interlaced) {
    // An interlaced PNG's rows are whole only after its last pass.
    const std::uint64_t bytes = std::uint64_t(rows.width) * rows.height * rows.channels;
    if (bytes > kMaxDecodeBufferBytes) {
      rows.refusal = BufferText(L"隔行扫描 PNG", rows.width, rows.height, bytes);
      png_error(png, "refused");
    }
    // The whole image is kept, with one row pointer per row for the per-pass combine.
    rows.whole.resize(std::size_t(bytes));
    for (std::uint32_t y = 0; y < rows.height; ++y)
      rows.wholeRows.push_back(rows.whole.data() + std::size_t(y) * rows.width * rows.channels);
  }
}

void PngRow(png_structp png, png_bytep row, png_uint_32 y, int) {
  auto& rows = *static_cast<PngRows*>(png_get_progressive_ptr(png));
  // In progressive reading a null row means this pass brought nothing new for it.
  if (!row || y >= rows.height)
    return;
  if (rows.interlaced) {
    // The combine merges this pass's pixels into the kept row.
    png_progressive_combine_row(png, rows.wholeRows[y], row);
  } else {
    PngTake(rows, row);
    // The count of rows delivered, which is how completeness is decided for a non-interlaced
    // image.
    ++rows.rowsSeen;
  }
}

void PngEnd(png_structp png, png_infop) {
  // Called once libpng reaches the end of the image; an interlaced PNG is complete only after
  // this.
  static_cast<PngRows*>(png_get_progressive_ptr(png))->ended = true;
}

bool DecodePng(const std::vector<unsigned char>& photo, Rgb& out, ImportFailure& failure) {
  PngRows rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &rows, PngFail, PngWarn);
  if (!png)
    return Fail(failure, L"decode", L"PNG: no memory for the reader");
  png_infop pngInfo = png_create_info_struct(png);
  // Nonzero after a jump from PngFail; a failed info struct takes the same path.
  if (!pngInfo || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, pngInfo ? &pngInfo : nullptr, nullptr);
    if (!rows.refusal.empty())
      return Refuse(failure, rows.refusal);
    return Fail(failure, L"decode", L"PNG: " + Widen(rows.message));
  }
  png_set_progressive_read_fn(png, &rows, PngInfo, PngRow, PngEnd);
  // libpng fails on a header whose sides exceed the photo cap.
  png_set_user_limits(png, kMaxPhotoSide, kMaxPhotoSide);
  // A non-interlaced image is complete once its last row is out. An interlaced one must wait for
  // the end callback, since every pass fills rows only in part.
  bool (*complete)(const PngRows&) = [](const PngRows& r) {
    return r.interlaced ? r.ended : r.shrink && r.rowsSeen == r.height;
  };
  // Feeding stops as soon as the image is complete, so data after the last row is never inflated.
  while (rows.fed < photo.size() && !complete(rows)) {
    // The file is fed in 64 KiB pieces, with a shorter last piece.
    const std::size_t piece = std::min<std::size_t>(photo.size() - rows.fed, 64 << 10);
    png_process_data(png, pngInfo, const_cast<png_bytep>(photo.data() + rows.fed), piece);
    rows.fed += piece;
  }
  png_destroy_read_struct(&png, &pngInfo, nullptr);
  // The file ran out before the last row or the end of the image.
  if (!complete(rows))
    return Fail(failure, L"decode", L"PNG: the data end before the image does");
  if (rows.interlaced)
    for (png_bytep pixels : rows.wholeRows)
      PngTake(rows, pixels);
  out = rows.shrink->Take();
  return true;
}

// ---------------------------------------------------------------- WebP

int WebpOrientation(const std::vector<unsigned char>& photo) {
  // The demuxer reads the photo's bytes in place.
  WebPData data{photo.data(), photo.size()};
  int orientation = 0;
  if (WebPDemuxer* demux = WebPDemux(&data)) {
    WebPChunkIterator chunk;
    // Index 1 asks for the first EXIF chunk.
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
      // ReadTiffOrientation accepts the block with or without an "Exif\0\0" prefix.
      orientation = ReadTiffOrientation(chunk.chunk.bytes, chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
  }
  return orientation;
}

bool DecodeWebp(const std::vector<unsigned char>& photo, Rgb& out, ImportFailure& failure) {
  WebPDecoderConfig config;
  // WebPGetFeatures reads only the header, so nothing is decoded before the checks below.
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(photo.data(), photo.size(), &config.input) != VP8_STATUS_OK)
    return Fail(failure, L"decode", L"WebP: its header cannot be read");
  const WebPBitstreamFeatures& features = config.input;
  const auto width = std::uint32_t(features.width), height = std::uint32_t(features.height);
  if (features.has_animation)
    return Refuse(failure, L"这张 WebP 是动画，不能作为照片打开。");
  // A lossless WebP is decoded whole, 4 bytes a pixel, before it is scaled.
  const std::uint64_t whole = std::uint64_t(width) * height * 4;
  // In libwebp's features a format of 2 means lossless.
  if (features.format == 2 && whole > kMaxDecodeBufferBytes)
    return Refuse(failure, BufferText(L"无损 WebP", width, height, whole));
  std::uint32_t outW = 0, outH = 0;
  WorkCopySize(width, height, outW, outH);
  // libwebp decodes straight to the work copy size, so no AreaShrink is needed here.
  config.options.use_scaling = outW != width || outH != height;
  config.options.scaled_width = int(outW);
  config.options.scaled_height = int(outH);
  // RGBA is asked for only with alpha, so that those pixels can be blended over white.
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  const VP8StatusCode status = WebPDecode(photo.data(), photo.size(), &config);
  if (status != VP8_STATUS_OK) {
    // The output buffer is freed on failure as well.
    WebPFreeDecBuffer(&config.output);
    return Fail(failure, L"decode",
                FormatString(L"WebP: the decoder failed (status {})", int(status)));
  }
  const WebPRGBABuffer& buffer = config.output.u.RGBA;
  out.width = std::uint32_t(config.output.width);
  out.height = std::uint32_t(config.output.height);
  out.pixels.resize(std::size_t(out.width) * out.height * 3);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // Rows are read by the buffer's stride, which may exceed the row's bytes.
    const std::uint8_t* src = buffer.rgba + std::size_t(y) * buffer.stride;
    if (features.has_alpha)
      ComposeOnWhite(src, out.width, out.Row(y));
    else
      std::memcpy(out.Row(y), src, std::size_t(out.width) * 3);
  }
  WebPFreeDecBuffer(&config.output);
  return true;
}

// ---------------------------------------------------------------- upright, encoded

// The pixels turned so that EXIF orientation 2 to 8 becomes 1.
Rgb Upright(Rgb image, int orientation) {
  if (orientation < 2 || orientation > 8)
    return image;
  // Orientations 5 to 8 swap the axes, so width and height trade places.
  const bool swap = orientation >= 5;
  const std::uint32_t w = image.width, h = image.height;
  Rgb out;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  out.pixels.resize(image.pixels.size());
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::uint8_t* dst = out.Row(y);
    for (std::uint32_t x = 0; x < out.width; ++x, dst += 3) {
      // For each output pixel, the source pixel it takes. With orientation 6 and a 4×2 source, the
      // output is 2×4 and its pixel (0,0) takes source (0,1), the bottom-left pixel.
      std::uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(dst, image.Row(sy) + std::size_t(sx) * 3, 3);
    }
  }
  return out;
}

bool EncodeJpeg(Rgb& image, std::vector<unsigned char>& jpeg, ImportFailure& failure) {
  jpeg_compress_struct info{};
  JpegError err{};
  // jpeg_mem_dest allocates and grows this buffer; it is freed with free on both paths.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return Fail(failure, L"encode", L"JPEG: " + Widen(err.message));
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE keeps the quantization tables within baseline limits.
  jpeg_set_quality(&info, kWorkCopyQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = image.Row(info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes are copied out before the buffer is freed.
  jpeg.assign(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

}  // namespace

// A photo with both sides within kWorkCopySide keeps its size. Otherwise the longer side becomes
// kWorkCopySide and the shorter one is scaled in proportion, rounded, and never below 1, so a very
// thin strip keeps one pixel.
void WorkCopySize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                  std::uint32_t& outHeight) {
  outWidth = width;
  outHeight = height;
  if (width <= kWorkCopySide && height <= kWorkCopySide)
    return;
  const auto follow = [](std::uint32_t side, std::uint32_t longer) {
    return std::max<std::uint32_t>(
        1, std::uint32_t(std::llround(double(side) * kWorkCopySide / longer)));
  };
  // A square photo takes this branch, so both of its sides become kWorkCopySide.
  if (width >= height) {
    outWidth = kWorkCopySide;
    outHeight = follow(height, width);
  } else {
    outHeight = kWorkCopySide;
    outWidth = follow(width, height);
  }
}

bool DecodeWorkCopy(const std::vector<unsigned char>& photo, std::vector<unsigned char>& jpeg,
                    ImportFailure& failure) {
  // Cleared first, so that every failure leaves the output empty.
  jpeg.clear();
  DeclaredSize size;
  // The header is judged before any decoder allocates.
  if (!JudgeHeader(photo, size, failure))
    return false;
  Rgb image;
  int orientation = 0;
  bool decoded = false;
  try {
    // JudgeHeader accepted only three signatures: FF is JPEG, 89 is PNG, and anything else is RIFF
    // WebP.
    if (photo[0] == 0xFF) {
      decoded = DecodeJpeg(photo, image, failure);
      // Orientation is read from the file separately. A PNG has none here, so its orientation
      // stays 0.
      orientation = ReadJpegExifOrientation(photo);
    } else if (photo[0] == 0x89) {
      decoded = DecodePng(photo, image, failure);
    } else {
      decoded = DecodeWebp(photo, image, failure);
      orientation = WebpOrientation(photo);
    }
  } catch (const std::bad_alloc&) {
    // An allocation failure in the C++ buffers is reported as a decode failure instead of
    // escaping.
    return Fail(failure, L"decode", L"out of memory");
  }
  if (!decoded)
    return false;
  // The turn runs on the work copy, after shrinking, so it touches only the smaller image.
  image = Upright(std::move(image), orientation);
  return EncodeJpeg(image, jpeg, failure);
}
