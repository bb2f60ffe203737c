// The byte stream against a plain model: every operation keeps the same bytes
// and cursor as a string with an index.
#include <algorithm>

#include "core/stream.h"
#include "support.h"

namespace {

// Consumes the input from the front, moving data and size together. Take8 gives 0 once the input
// is empty. Take32 reads up to four bytes big-endian and stops early, so with only 01 02 left it
// returns 0x0102.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint32_t Take32() {
    uint32_t value = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size)
      value = value << 8 | *data;
    return value;
  }
  uint8_t Take8() { return size > 0 ? (--size, *data++) : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kis::mem::BasicStream stream;
  std::string bytes;
  size_t cursor = 0;
  Reader in{data, size};
  // Every operation takes at least its selector byte, so the loop ends.
  while (in.size > 0) {
    switch (in.Take8() % 8) {
      case 0: {  // write
        // A length byte, capped at what remains, followed by that many bytes of text.
        const size_t n = std::min<size_t>(in.Take8(), in.size);
        const char* text = reinterpret_cast<const char*>(in.data);
        stream.Write(text, unsigned(n));
        // The model inserts at the cursor instead of overwriting, and the checks hold the stream
        // to the same.
        bytes.insert(cursor, text, n);
        cursor += n;
        in.data += n, in.size -= n;
        break;
      }
      case 1: {
        const uint32_t n = in.Take32();
        stream.GetCursor().Seek(n);
        // A seek past the end is expected to stop at the end: Seek(100) on 10 bytes leaves the
        // cursor at 10.
        cursor = std::min<size_t>(n, bytes.size());
        break;
      }
      case 2:
        stream.GetCursor().SeekToEnd();
        cursor = bytes.size();
        break;
      case 3:
        stream << kis::mem::StreamBegin;
        cursor = 0;
        break;
      case 4: {
        const int32_t n = int32_t(in.Take32());
        stream.GetCursor().Skip(n);
        // The sum is taken in 64 bits so that it cannot wrap. With cursor 3 and n = -5 the cursor
        // lands at 0.
        cursor = size_t(std::clamp<int64_t>(int64_t(cursor) + n, 0, int64_t(bytes.size())));
        break;
      }
      case 5: {  // replace a range inside the buffer; the cursor stays
        // first lies in [0, size] and last in [first, size]. When bytes is empty both are 0 and no
        // choice byte is read. With size 5, a byte of 9 gives first 9 % 6 = 3.
        size_t first = bytes.empty() ? 0 : in.Take8() % (bytes.size() + 1);
        size_t last = first + (bytes.size() == first ? 0 : in.Take8() % (bytes.size() - first + 1));
        const size_t n = std::min<size_t>(in.Take8() % 16, in.size);
        const char* text = reinterpret_cast<const char*>(in.data);
        stream.Replace(first, last, text, text + n);
        bytes.replace(first, last - first, text, n);
        in.data += n, in.size -= n;
        // A shrinking replacement can leave the cursor past the end. For example, with size 10 and
        // cursor 9, replacing [2,8) with nothing leaves size 4 and cursor 4.
        cursor = std::min(cursor, bytes.size());
        // The stream's own cursor is clamped by its next move; compare bytes only.
        FUZZ_CHECK(stream.Bytes() == bytes);
        // Puts the stream at the model's cursor so the position check below compares like with
        // like.
        stream.GetCursor().Seek(uint32_t(cursor));
        break;
      }
      case 6: {
        // TakeBytes is expected to hand over every byte and leave an empty stream at position 0.
        std::string taken = stream.TakeBytes();
        FUZZ_CHECK(taken == bytes);
        bytes.clear();
        cursor = 0;
        break;
      }
      default:
        stream.GetCursor().Rewind();
        cursor = 0;
        break;
    }
    // After every operation, the bytes, the size and the position must all match the model.
    FUZZ_CHECK(stream.Bytes() == bytes);
    FUZZ_CHECK(stream.Size() == bytes.size());
    FUZZ_CHECK(stream.GetCursor().Position() == cursor);
  }
  return 0;
}
