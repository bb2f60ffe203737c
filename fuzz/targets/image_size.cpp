// The import's header reader: the size a JPEG, PNG or WebP declares, its
// coding and scans, and the verdict on them. Headers are built from the
// input's choices (JPEG segments and frame markers of every kind with scans
// after them, PNG IHDR, WebP VP8, VP8L and VP8X of any size) and must read
// back as built; the verdicts are checked against a model of the rules with
// limits of its own. Raw input must read consistently: a size read is judged
// as the model judges it.
#include "engine/image_size.h"
#include "engine/jpeg_scans.h"
#include "support.h"

#include <string>

namespace {

// The rules, written apart from the reader: 200 megapixels and 16384 a side
// for the import, 40 megapixels and 20000 a side for the engines; at most 100
// scans; scans times pixels within 400 million, an arithmetic scan (SOF9 to
// SOF15) counting 64.
namespace model {

bool Arithmetic(unsigned char frame) {
  return frame == 0xC9 || frame == 0xCA || frame == 0xCB || frame == 0xCD || frame == 0xCE ||
         frame == 0xCF;
}

bool WithinWork(uint64_t w, uint64_t h, uint64_t scans, bool arithmetic) {
  // Exact in 128 bits: no shortcut the reader might share.
  const unsigned __int128 work = (unsigned __int128)w * h * scans * (arithmetic ? 64 : 1);
  return work <= 400'000'000;
}

PhotoVerdict Photo(uint64_t w, uint64_t h, uint64_t scans, bool arithmetic) {
  if (w == 0 || h == 0)
    return PhotoVerdict::kNoSize;
  if (w > 16384 || h > 16384 || w * h > 200'000'000)
    return PhotoVerdict::kTooLarge;
  if (scans > 100 || !WithinWork(w, h, scans, arithmetic))
    return PhotoVerdict::kTooManyScans;
  return PhotoVerdict::kOpens;
}

bool Engines(uint64_t w, uint64_t h, uint64_t scans, bool arithmetic) {
  return w != 0 && h != 0 && w <= 20000 && h <= 20000 && w * h <= 40'000'000 &&
         WithinWork(w, h, scans, arithmetic);
}

}  // namespace model

std::string Be16(uint32_t v) {
  return {char(v >> 8), char(v & 0xFF)};
}

std::string Le(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out += char(v >> (8 * i));
  return out;
}

// A side drawn near the limits or anywhere in its field.
uint32_t Side(fuzz::Choices& in, uint32_t field) {
  static const uint32_t kNear[] = {0, 1, 2, 3, 16, 2000, 6000, 8000, 14142, 14143, 16383,
                                   16384, 16385, 20000, 20001, 65535};
  const uint32_t side = in.Flip() ? in.Pick(kNear) + in.Below(3) - 1 : in.Word();
  return side % (field + 1);
}

struct Built {
  std::string bytes;
  uint32_t width = 0, height = 0;
  bool arithmetic = false;
  uint64_t scans = 0;
  bool jpeg = false;
};

Built BuildJpeg(fuzz::Choices& in) {
  static const unsigned char kFrames[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7,
                                          0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF};
  Built b;
  b.jpeg = true;
  b.width = Side(in, 0xFFFF);
  b.height = Side(in, 0xFFFF);
  const unsigned char frame = in.Pick(kFrames);
  b.arithmetic = model::Arithmetic(frame);
  b.bytes = "\xFF\xD8";
  // Segments before the frame: any bytes inside (scan markers, frame markers
  // too), fill bytes before a marker.
  for (size_t n = in.Below(4); n > 0; --n) {
    if (in.Flip())
      b.bytes += std::string(in.Below(3), '\xFF');
    std::string body;
    for (size_t k = in.Below(12); k > 0; --k)
      body += char(in.Byte());
    b.bytes += std::string{'\xFF', char(0xE0 + in.Below(16))} + Be16(uint32_t(body.size() + 2)) +
               body;
  }
  b.bytes += std::string{'\xFF', char(frame)} + Be16(11) + "\x08" + Be16(b.height) +
             Be16(b.width) + std::string("\x01\x01\x11\x00", 4);
  // Scans, each with entropy-coded data: bytes, stuffed FF 00, restarts.
  b.scans = in.Below(120);
  for (uint64_t s = 0; s < b.scans; ++s) {
    b.bytes += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    for (size_t k = in.Below(6); k > 0; --k) {
      const uint8_t byte = in.Byte();
      b.bytes += byte == 0xFF ? std::string("\xFF\x00", 2)
                 : byte < 8   ? std::string{'\xFF', char(0xD0 + byte)}
                              : std::string(1, char(byte));
    }
  }
  b.bytes += "\xFF\xD9";
  return b;
}

Built BuildPng(fuzz::Choices& in) {
  Built b;
  b.width = in.Flip() ? Side(in, 0xFFFF) : in.Word();
  b.height = in.Flip() ? Side(in, 0xFFFF) : in.Word();
  auto be32 = [](uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); };
  b.bytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR", 16) + be32(b.width) + be32(b.height) +
            std::string("\x08\x02\0\0\0", 5);
  return b;
}

Built BuildWebp(fuzz::Choices& in) {
  Built b;
  std::string chunk;
  switch (in.Below(3)) {
    case 0:  // VP8X: the canvas less one, 24 bits each
      b.width = Side(in, 0xFFFFFF - 1) + 1;
      b.height = Side(in, 0xFFFFFF - 1) + 1;
      chunk = "VP8X" + Le(10, 4) + std::string(4, '\0') + Le(b.width - 1, 3) + Le(b.height - 1, 3);
      break;
    case 1:  // VP8L: signature, 14 bits each less one
      b.width = Side(in, 0x3FFF - 1) + 1;
      b.height = Side(in, 0x3FFF - 1) + 1;
      chunk = "VP8L" + Le(5, 4) + "\x2F" +
              Le((b.width - 1) | (b.height - 1) << 14 | uint32_t(in.Below(4)) << 28, 4);
      break;
    default:  // VP8: frame tag, start code, 14 bits each with 2 bits of scale
      b.width = Side(in, 0x3FFF);
      b.height = Side(in, 0x3FFF);
      chunk = "VP8 " + Le(10, 4) + std::string(3, '\0') + "\x9D\x01\x2A" +
              Le(b.width | uint32_t(in.Below(4)) << 14, 2) +
              Le(b.height | uint32_t(in.Below(4)) << 14, 2);
      break;
  }
  b.bytes = "RIFF" + Le(uint32_t(chunk.size() + 4), 4) + "WEBP" + chunk;
  return b;
}

void CheckVerdicts(const DeclaredSize& size, uint64_t scans) {
  FUZZ_CHECK(JudgePhotoSize(size, scans) ==
             model::Photo(size.width, size.height, scans, size.arithmetic));
  FUZZ_CHECK(IsDecodable(size, scans) ==
             model::Engines(size.width, size.height, scans, size.arithmetic));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Choices in(data, size);
  const uint8_t mode = in.Byte();
  if (mode < 0xC0) {
    const Built b = mode % 3 == 0 ? BuildJpeg(in) : mode % 3 == 1 ? BuildPng(in) : BuildWebp(in);
    const std::vector<unsigned char> bytes(b.bytes.begin(), b.bytes.end());
    DeclaredSize read;
    FUZZ_CHECK(ReadDeclaredSize(bytes, read));
    FUZZ_CHECK(read.width == b.width && read.height == b.height);
    FUZZ_CHECK(read.arithmetic == b.arithmetic);
    const uint64_t scans = b.jpeg ? CountJpegScans(bytes) : 0;
    FUZZ_CHECK(scans == b.scans);
    CheckVerdicts(read, scans);
    return 0;
  }
  // Raw bytes after the mode byte.
  const std::vector<unsigned char> bytes(data + 1, data + size);
  DeclaredSize read;
  if (!ReadDeclaredSize(bytes, read))
    return 0;
  FUZZ_CHECK(!read.arithmetic || bytes[0] == 0xFF);
  CheckVerdicts(read, bytes[0] == 0xFF ? CountJpegScans(bytes) : 0);
  return 0;
}
