/*
 * Wraps libpng to write an 8-bit PNG row by row into a ByteSink. The constructor creates libpng's
 * structs, installs an error callback that saves the message and longjmps, and writes the header;
 * then comes Row once per row, then End. Each method sets its own jump point before calling
 * libpng, so a failure inside that call comes back to it and is thrown as Error.
 */
#include "png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <png.h>

#include "image.h"

namespace imaging {

// libpng reports errors through longjmp: every call into it is preceded by a
// setjmp in the calling method, whose failure branch throws.
struct PngWriter::State {
  jmp_buf jump;
  // A fixed buffer lets the callback copy the message without allocating before it longjmps;
  // longer messages are cut at 199 characters.
  char message[200] = {};
  ByteSink sink;
  png_structp png = nullptr;  // owned, with info
  png_infop info = nullptr;

  // Also runs when the constructor throws after creating only some of the structs, since state_ is
  // already built.
  ~State() { png_destroy_write_struct(&png, &info); }
  [[noreturn]] void Fail() const { throw Error(std::string("PNG encoding failed: ") + message); }
};

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  // A refusing sink returns false; png_error then longjmps to the setjmp of the method writing,
  // which throws.
  if (!static_cast<const ByteSink*>(png_get_io_ptr(png))->operator()(data, n))
    png_error(png, "the output cannot be written");
}

void PngFlush(png_structp) {}

}  // namespace

PngWriter::PngWriter(int width, int height, int channels, PngCompression compression,
                     const ByteSink& sink)
    : state_(new State{}) {
  State& s = *state_;
  s.sink = sink;
  s.png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, &s,
      [](png_structp png, png_const_charp message) {
        auto* state = static_cast<State*>(png_get_error_ptr(png));
        snprintf(state->message, sizeof state->message, "%s", message);
        longjmp(state->jump, 1);
      },
      nullptr);
  s.info = s.png ? png_create_info_struct(s.png) : nullptr;
  if (!s.info)
    throw Error("PNG encoding failed: out of memory");
  // Placed after both structs exist and before the first libpng call that can fail.
  if (setjmp(s.jump))
    s.Fail();
  png_set_write_fn(s.png, &s.sink, PngWrite, PngFlush);
  png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const bool stored = compression == PngCompression::kStored;
  png_set_filter(s.png, PNG_FILTER_TYPE_BASE, stored ? PNG_FILTER_NONE : PNG_FILTER_UP);
  png_set_compression_level(s.png, stored ? 0 : 1);
  png_write_info(s.png, s.info);
}

PngWriter::~PngWriter() = default;

void PngWriter::Row(const uint8_t* pixels) {
  State& s = *state_;
  if (setjmp(s.jump))
    s.Fail();
  png_write_row(s.png, pixels);
}

void PngWriter::End() {
  State& s = *state_;
  if (setjmp(s.jump))
    s.Fail();
  png_write_end(s.png, nullptr);
}

}  // namespace imaging
