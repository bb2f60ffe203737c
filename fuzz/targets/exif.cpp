// EXIF orientation: the program's reader of a JPEG and the engines' reader,
// written apart, follow one rule: the first Exif segment before the first
// scan whose TIFF header is valid decides, later ones are not read. The
// program gives the entry's value or 0, the engines 1 to 8 or else 1. Checked
// two ways: JPEGs built from the input's choices (Exif segments with valid or
// broken TIFF headers, orientation entries of one SHORT or of another form,
// other segments, fill bytes, a scan and Exif segments after it), whose
// orientation follows from how they were built; and the raw input, on which
// the two readers agree. The engines' reader of a TIFF block (a WebP EXIF
// chunk) gives 1 to 8.
#include "codec.h"
#include "engine/jpeg_exif.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, uint32_t value, bool bigEndian) {
  const uint8_t high = uint8_t(value >> 8), low = uint8_t(value);
  out.insert(out.end(), {bigEndian ? high : low, bigEndian ? low : high});
}

void Put32(Bytes& out, uint32_t value, bool bigEndian) {
  Put16(out, bigEndian ? value >> 16 : value & 0xFFFF, bigEndian);
  Put16(out, bigEndian ? value & 0xFFFF : value >> 16, bigEndian);
}

void Segment(Bytes& out, uint8_t code, const Bytes& body) {
  out.insert(out.end(), {0xFF, code});
  Put16(out, uint32_t(body.size() + 2), true);
  out.insert(out.end(), body.begin(), body.end());
}

// An Exif body. `valid`: whether its TIFF header is valid; `orientation`:
// what the IFD0 orientation entry gives (0 when there is none of one SHORT).
Bytes ExifBody(fuzz::Choices& choices, bool& valid, int& orientation) {
  const bool bigEndian = choices.Flip();
  Bytes tiff = {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')};
  Put16(tiff, 42, bigEndian);
  Put32(tiff, 8, bigEndian);
  const size_t entries = choices.Below(4);
  Put16(tiff, uint32_t(entries), bigEndian);
  orientation = 0;
  bool found = false;
  for (size_t i = 0; i < entries; ++i) {
    const bool isOrientation = choices.Below(3) != 0;
    uint32_t type = 3, count = 1;
    switch (choices.Below(6)) {
      case 0:
        type = choices.Flip() ? 4 : 1;  // LONG or BYTE
        break;
      case 1:
        count = choices.Flip() ? 2 : 0;
        break;
      default:
        break;
    }
    const uint32_t value = choices.Flip() ? choices.Below(10) : (choices.Word() & 0xFFFF);
    Put16(tiff, isOrientation ? 274 : 270 + uint32_t(choices.Below(4)), bigEndian);
    Put16(tiff, type, bigEndian);
    Put32(tiff, count, bigEndian);
    Put16(tiff, value, bigEndian);
    Put16(tiff, 0, bigEndian);
    if (isOrientation && !found) {
      found = true;
      orientation = type == 3 && count == 1 ? int(value) : 0;
    }
  }
  Put32(tiff, 0, bigEndian);  // no next IFD
  valid = true;
  switch (choices.Below(8)) {  // a broken header
    case 0:
      tiff[bigEndian ? 3 : 2] = 43;
      valid = false;
      break;
    case 1:
      tiff[0] = 'X';
      valid = false;
      break;
    case 2: {
      Bytes offset;
      Put32(offset, uint32_t(tiff.size()) - 1, bigEndian);  // IFD0 outside
      std::copy(offset.begin(), offset.end(), tiff.begin() + 4);
      valid = false;
      break;
    }
    case 3:
      tiff.resize(choices.Below(8));  // too short for a header
      valid = false;
      break;
    default:
      break;
  }
  Bytes body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  return body;
}

// A JPEG made of the input's choices, and the orientation the program must
// read from it.
Bytes BuildJpeg(fuzz::Choices& choices, int& expected) {
  Bytes jpeg = {0xFF, 0xD8};
  expected = 0;
  bool decided = false, scanned = false;
  const size_t segments = choices.Below(8);
  for (size_t i = 0; i < segments; ++i) {
    if (choices.Below(4) == 0)
      jpeg.insert(jpeg.end(), choices.Below(3), 0xFF);  // fill bytes
    switch (choices.Below(6)) {
      case 0:
      case 1:
      case 2: {
        bool valid = false;
        int orientation = 0;
        Segment(jpeg, 0xE1, ExifBody(choices, valid, orientation));
        if (valid && !decided && !scanned) {
          decided = true;
          expected = orientation;
        }
        break;
      }
      case 3: {
        static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";
        Segment(jpeg, 0xE1, Bytes(kXmp, kXmp + sizeof(kXmp)));
        break;
      }
      case 4:
        Segment(jpeg, choices.Flip() ? 0xE0 : 0xFE, Bytes(choices.Below(8), 'J'));
        break;
      case 5:
        if (!scanned) {  // a scan header with one component, then data
          Segment(jpeg, 0xDA, {1, 1, 0, 0, 63, 0});
          jpeg.insert(jpeg.end(), {0x12, 0x34, 0xFF, 0x00, 0x56});
          scanned = true;
        }
        break;
    }
  }
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Choices choices(data, size);
  int expected = 0;
  const Bytes built = BuildJpeg(choices, expected);
  FUZZ_CHECK(ReadJpegExifOrientation(built) == expected);
  FUZZ_CHECK(imaging::JpegExifOrientation(built.data(), built.size()) ==
             (expected >= 1 && expected <= 8 ? expected : 1));

  const int block = imaging::ParseExifOrientation(data, size);
  FUZZ_CHECK(block >= 1 && block <= 8);

  const int program = ReadJpegExifOrientation(std::vector<unsigned char>(data, data + size));
  const int engines = imaging::JpegExifOrientation(data, size);
  FUZZ_CHECK(program >= 0 && program <= 0xFFFF);
  FUZZ_CHECK(engines == (program >= 1 && program <= 8 ? program : 1));
  return 0;
}
