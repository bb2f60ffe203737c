// No windows.h here: libjpeg's headers define their own boolean.
#include "made_photos.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

namespace {

// Adds 0 to 7 to every channel. Over any 8 x 8 block aligned to multiples of 8, each value appears
// eight times, so the mean lift is 3.5, and the brightest colour, 230, stays at most 237.
std::uint8_t Texture(std::uint32_t x, std::uint32_t y) {
  return std::uint8_t((x ^ y) & 7);
}

// Fills one row of width RGB triples in place; callers reuse one buffer for every row.
void MadeRow(std::uint32_t y, std::uint32_t width, std::uint32_t height, std::uint8_t* row) {
  for (std::uint32_t x = 0; x < width; ++x, row += 3) {
    QuarterColour(x, y, width, height, row);
    for (int c = 0; c < 3; ++c)
      row[c] = std::uint8_t(row[c] + Texture(x, y));
  }
}

// mgr must stay the first member: libjpeg hands back only the address of mgr, and JpegFail casts
// it back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's error_exit, which would end the process, with a jump back to the setjmp of
// the call that failed.
[[noreturn]] void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// IFD0 with one entry: orientation, one SHORT.
std::string ExifOrientation(int orientation) {
  // The length is given explicitly so the embedded zero bytes are kept; the orientation is the
  // single byte appended.
  return std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24) +
         char(orientation) + std::string("\0\0\0\0\0\0", 6);
}

}  // namespace

void QuarterColour(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                   std::uint8_t rgb[3]) {
  static const std::uint8_t kColours[4][3] = {
      {220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {230, 230, 230}};
  // Index = 2 * bottom + right. In 6000 x 8000, (4000, 1000) has x >= 3000 and y < 4000, giving
  // index 1, green; with width 5, x = 2 already counts as right.
  const std::uint8_t* colour = kColours[(y >= height / 2) * 2 + (x >= width / 2)];
  std::memcpy(rgb, colour, 3);
}

namespace {

// Fills *out; with libjpeg's longjmp nothing of this frame is changed after setjmp.
bool CompressJpeg(std::uint32_t width, std::uint32_t height, const MadeJpeg& options,
                  std::uint8_t* row, const std::string& exif, std::vector<unsigned char>* out) {
  jpeg_compress_struct info{};
  JpegError err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // Any libjpeg error lands here: the struct is destroyed, the malloc'd memory-destination buffer
  // is freed, and the caller gets false.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // in_color_space must be set before jpeg_set_defaults, which chooses the other settings from it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.dense ? 100 : 90, TRUE);
  info.arith_code = options.arithmetic;
  // Quality 100 alone still leaves chroma subsampled; 1 x 1 factors code every component at full
  // resolution.
  if (options.dense && !options.progressive)  // every component at full resolution
    for (int c = 0; c < info.num_components; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (options.progressive)
    jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Markers may only be written after jpeg_start_compress and before the first scanline; outside 1
  // to 8, the Exif string is built but never written.
  if (options.orientation >= 1 && options.orientation <= 8)
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      unsigned(exif.size()));
  std::uint32_t noise = 12345;  // changed after setjmp, read only before a longjmp
  while (info.next_scanline < info.image_height) {
    MadeRow(info.next_scanline, width, height, row);
    if (options.dense)
      for (std::uint32_t i = 0; i < width * 3; ++i)
        row[i] = std::uint8_t((noise = noise * 1103515245u + 12345u) >> 24);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  out->assign(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

}  // namespace

std::vector<unsigned char> MakeJpeg(std::uint32_t width, std::uint32_t height,
                                    const MadeJpeg& options) {
  // One row of width * 3 bytes, counted in size_t: a 12000-wide photo needs 36000 bytes, however
  // tall it is.
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  std::vector<unsigned char> out;
  // A failed compression yields an empty vector, the only failure signal MakeJpeg gives.
  return CompressJpeg(width, height, options, row.data(), ExifOrientation(options.orientation),
                      &out)
             ? out
             : std::vector<unsigned char>();
}

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  // png_set_write_fn stored &out as the io pointer; each call appends what libpng produced.
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void PngFlush(png_structp) {}

}  // namespace

std::vector<unsigned char> MakePng(std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> out;
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng longjmps here on any later error; both structs are destroyed and an empty vector is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    MadeRow(y, width, height, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

void AppendChunk(std::vector<unsigned char>& png, const char* type,
                 const std::vector<unsigned char>& body) {
  const auto be32 = [&png](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<unsigned char>(v >> shift));
  };
  // The chunk is a big-endian body length, the four-letter type, the body, then a CRC-32 of type
  // and body; start is taken after the length so the CRC leaves it out.
  be32(std::uint32_t(body.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  be32(std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// Deflates `size` bytes at `data` and flushes so that what comes out stands alone.
std::vector<unsigned char> FullFlush(z_stream& zip, const unsigned char* data, std::size_t size) {
  // Sized so that one deflate call has room for all of its output.
  std::vector<unsigned char> out(compressBound(uLong(size)) + 64);
  zip.next_in = const_cast<unsigned char*>(data);
  zip.avail_in = uInt(size);
  zip.next_out = out.data();
  zip.avail_out = uInt(out.size());
  // Z_FULL_FLUSH ends on a byte boundary and resets the dictionary, so the next piece refers to
  // nothing before it.
  deflate(&zip, Z_FULL_FLUSH);
  out.resize(out.size() - zip.avail_out);
  return out;
}

}  // namespace

std::vector<unsigned char> MakePngWithZerosAfter(std::uint32_t width, std::uint32_t height,
                                                 unsigned gib) {
  std::vector<unsigned char> rows;
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    MadeRow(y, width, height, row.data());
    rows.push_back(0);  // filter: none
    rows.insert(rows.end(), row.begin(), row.end());
  }
  // The rows, then one piece of 4 MiB of zeros repeated: each piece stands
  // alone after a full flush, so the repeats are valid deflate data.
  const std::size_t piece = 4 << 20;
  const std::vector<unsigned char> zeros(piece, 0);
  z_stream zip{};
  deflateInit(&zip, 9);
  std::vector<unsigned char> stream = {0x78, 0xDA};
  // head carries the rows plus deflate's own two header bytes from this first call; repeat is one
  // piece of zeros compressed after a full flush, so it can be appended any number of times.
  const std::vector<unsigned char> head = FullFlush(zip, rows.data(), rows.size());
  const std::vector<unsigned char> repeat = FullFlush(zip, zeros.data(), zeros.size());
  deflateEnd(&zip);
  stream.insert(stream.end(), head.begin() + 2, head.end());  // deflate wrote its own header
  uLong adler = adler32(1, rows.data(), uInt(rows.size()));
  const uLong zerosAdler = adler32(1, zeros.data(), uInt(zeros.size()));
  // 256 pieces of 4 MiB make 1 GiB, so gib = 4 appends repeat 1024 times; adler32_combine extends
  // the checksum as if every zero had been hashed after the rows.
  for (unsigned i = 0; i < gib * 256; ++i) {
    stream.insert(stream.end(), repeat.begin(), repeat.end());
    adler = adler32_combine(adler, zerosAdler, z_off_t(piece));
  }
  stream.insert(stream.end(), {0x03, 0x00});  // the last block, empty
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<unsigned char>(adler >> shift));
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<unsigned char>(v >> shift));
  // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace methods 0,
  // matching the RGB rows built above.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", stream);
  AppendChunk(png, "IEND", {});
  return png;
}

namespace {

int WebpWrite(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  // custom_ptr was pointed at out before encoding; returning 1 tells the encoder the write
  // succeeded.
  auto* out = static_cast<std::vector<unsigned char>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

}  // namespace

std::vector<unsigned char> MakeWebp(std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> out;
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, 80) || !WebPPictureInit(&picture))
    return {};
  config.method = 0;
  picture.width = int(width);
  picture.height = int(height);
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y)
    MadeRow(y, width, height, rgb.data() + std::size_t(y) * width * 3);
  // The import converts the RGB into the picture's own buffers, so rgb is no longer read
  // afterwards; a failed import still frees whatever the picture allocated.
  if (!WebPPictureImportRGB(&picture, rgb.data(), int(width * 3))) {
    WebPPictureFree(&picture);
    return {};
  }
  rgb = {};
  picture.writer = WebpWrite;
  picture.custom_ptr = &out;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  return encoded ? out : std::vector<unsigned char>();
}

bool DecodeJpegPixels(const std::vector<unsigned char>& jpeg, std::uint32_t& width,
                      std::uint32_t& height, std::vector<std::uint8_t>& rgb) {
  jpeg_decompress_struct info{};
  JpegError err{};
  // Same error path as CompressJpeg: libjpeg errors jump back to the setjmp below instead of
  // ending the process.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // The output colour space must be chosen after jpeg_read_header and before
  // jpeg_start_decompress, which fixes output_width and output_height.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  rgb.resize(std::size_t(width) * height * 3);
  while (info.output_scanline < info.output_height) {
    // Each scanline is decoded straight into its place in rgb, at output_scanline * width * 3.
    JSAMPROW rows[1] = {rgb.data() + std::size_t(info.output_scanline) * width * 3};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
