#pragma once
// PNG encoding a row at a time, the file handed to a sink as it is made: an
// image made in bands never has to be whole in memory.
#include <cstdint>
#include <memory>

#include "io.h"

namespace imaging {

// kFast: zlib's fastest level with the Up filter, about twice as fast as the
// default and smaller than no filter. kStored: no compression, for a large
// work file that the next step reads at once (several times faster to write
// and read, about four times the size).
enum class PngCompression { kFast, kStored };

// 8-bit RGB (3 channels) or RGBA (4), no metadata. Each call throws Error
// when the encoding fails or the sink refuses; the file is whole once End
// has returned.
class PngWriter {
 public:
  PngWriter(int width, int height, int channels, PngCompression compression, const ByteSink& sink);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The next row, top to bottom: width * channels bytes.
  void Row(const uint8_t* pixels);
  // After the last row.
  void End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace imaging
