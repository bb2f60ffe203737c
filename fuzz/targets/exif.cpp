// EXIF orientation: the program's reader of a JPEG and the engines' reader,
// written apart, follow one rule: the first Exif segment before the first
// scan whose TIFF header is valid decides, later ones are not read. The
// program gives the entry's value or 0, the engines 1 to 8 or else 1; on every
// input they agree. The engines' reader of a TIFF block (a WebP EXIF chunk)
// gives 1 to 8.
#include "codec.h"
#include "engine/jpeg_exif.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int block = imaging::ParseExifOrientation(data, size);
  FUZZ_CHECK(block >= 1 && block <= 8);

  const int program = ReadJpegExifOrientation(std::vector<unsigned char>(data, data + size));
  const int engines = imaging::JpegExifOrientation(data, size);
  FUZZ_CHECK(program >= 0 && program <= 0xFFFF);
  FUZZ_CHECK(engines == (program >= 1 && program <= 8 ? program : 1));
  return 0;
}
