// The telemetry wire format. The first input line is a schema; the rest fills
// the fields in order (4 bytes per number, a length byte and UTF-16 units per
// text). The serialised row, read back by an independent decoder, carries the
// record's table id and values, and a body of two such rows has a header that
// counts and checks them.
#include "support.h"
#include "telemetry/protocol.h"

namespace {

// Byte gives 0 once the input is empty. Word joins four Bytes big-endian and pads with zeros, so
// with AB CD left it returns 0xABCD0000.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() { return size > 0 ? (--size, *data++) : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | Byte();
    return value;
  }
};

// Reads a little-endian integer and advances at. Bytes 34 12 read as 2 bytes give 0x1234. A row
// too short for the read aborts the run.
uint64_t ReadInt(const std::string& row, size_t& at, unsigned bytes) {
  FUZZ_CHECK(at + bytes <= row.size());
  uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i)
    value |= uint64_t(uint8_t(row[at + i])) << (8 * i);
  at += bytes;
  return value;
}

// A 2-byte little-endian length followed by that many bytes.
std::string ReadPrefixed(const std::string& row, size_t& at) {
  const size_t length = size_t(ReadInt(row, at, 2));
  FUZZ_CHECK(at + length <= row.size());
  std::string text = row.substr(at, length);
  at += length;
  return text;
}

// True only for exactly 32 hex digits, in either case.
bool IsHex(const std::string& text) {
  if (text.size() != 32)
    return false;
  for (char c : text) {
    if (!isxdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

// The row holds the table id's low 16 bits, then one bitmap for all bit fields, then each other
// field in schema order.
void CheckRow(const TelvoRecord& record, const std::string& row) {
  size_t at = 0;
  FUZZ_CHECK(ReadInt(row, at, 2) == (record.TableId() & 0xFFFF));
  unsigned bits = 0;
  for (const TelvoField& field : record.Fields())
    bits += field.type == kTelvoBit;
  const size_t bitStart = at;
  // The bitmap takes ceil(bits / 8) bytes, so 9 bit fields take 2 bytes.
  at += (bits + 7) / 8;
  FUZZ_CHECK(at <= row.size());
  unsigned bit = 0;
  for (const TelvoField& field : record.Fields()) {
    switch (field.type) {
      case kTelvoBit: {
        // Bit k sits in byte k / 8 at position k % 8, lowest first, so bit 9 is bit 1 of the
        // second byte.
        const bool set = (uint8_t(row[bitStart + bit / 8]) >> (bit % 8)) & 1;
        FUZZ_CHECK(set == (field.value != 0));
        ++bit;
        break;
      }
      case kTelvoByte:
        // Narrow fields carry only the low bytes of the value.
        FUZZ_CHECK(ReadInt(row, at, 1) == (uint64_t(field.value) & 0xFF));
        break;
      case kTelvoShort:
        FUZZ_CHECK(ReadInt(row, at, 2) == (uint64_t(field.value) & 0xFFFF));
        break;
      case kTelvoInt:
        FUZZ_CHECK(ReadInt(row, at, 4) == (uint64_t(field.value) & 0xFFFFFFFF));
        break;
      case kTelvoInt64:
        FUZZ_CHECK(ReadInt(row, at, 8) == uint64_t(field.value));
        break;
      case kTelvoString: {
        std::string text = ReadPrefixed(row, at);
        for (char& c : text)
          c = char(c ^ kStringMask);
        FUZZ_CHECK(text == field.text);
        break;
      }
      case kTelvoBinary:
        FUZZ_CHECK(ReadPrefixed(row, at) == field.text);
        break;
      case kTelvoUuid: {
        const std::string bytes = ReadPrefixed(row, at);
        // Text of 32 hex digits is expected as 16 raw bytes, and any other text is expected
        // unchanged.
        FUZZ_CHECK(IsHex(field.text) ? bytes.size() == 16 : bytes == field.text);
        break;
      }
      default:
        FUZZ_CHECK(false);
    }
  }
  // Every byte of the row must be accounted for.
  FUZZ_CHECK(at == row.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The schema is the input up to its first newline, with each byte widened to one wchar_t.
  const uint8_t* newline = static_cast<const uint8_t*>(memchr(data, '\n', size));
  const size_t schemaSize = newline ? size_t(newline - data) : size;
  std::wstring schema;
  for (size_t i = 0; i < schemaSize; ++i)
    schema += wchar_t(data[i]);
  Reader in{data + schemaSize, size - schemaSize};
  // Skips the newline. Without one, in.size is 0 and Byte returns 0 without moving.
  in.Byte();  // the newline

  TelvoRecord record(schema);
  for (const TelvoField& field : std::vector<TelvoField>(record.Fields())) {
    if (field.type == kTelvoString || field.type == kTelvoUuid) {
      std::wstring text;
      // A length byte n, then up to n two-byte units, stopping early when fewer than two bytes
      // remain.
      for (unsigned n = in.Byte(); n > 0 && in.size >= 2; --n)
        text += wchar_t(in.Byte() << 8 | in.Byte());
      record.SetText(field.name, text);
    } else if (in.Byte() & 1) {
      record.SetInt(field.name, int32_t(in.Word()));
    } else {
      record.SetUInt(field.name, in.Word());
    }
  }

  // A non-empty start value makes the check that an invalid record clears the row meaningful.
  std::string row = "untouched";
  // Serialisation is expected to succeed even for an invalid record, giving an empty row.
  FUZZ_CHECK(SerializeRow(record, row));
  if (!record.Valid()) {
    FUZZ_CHECK(row.empty());
    return 0;
  }
  CheckRow(record, row);

  const kis::telvo::Protocol protocol;
  std::string body;
  // The only refusal allowed is a body larger than kMaxBodySize.
  if (!protocol.BuildBody({row, row}, body)) {
    FUZZ_CHECK(2 * row.size() + kis::telvo::Protocol::kHeaderSize > kis::telvo::Protocol::kMaxBodySize);
    return 0;
  }
  size_t at = 0;
  // Header fields in order: total size, kind's low byte, code, row count, CRC-32 of the rows that
  // follow the header.
  FUZZ_CHECK(ReadInt(body, at, 2) == body.size());
  FUZZ_CHECK(ReadInt(body, at, 1) == (protocol.kind & 0xFF));
  FUZZ_CHECK(ReadInt(body, at, 4) == protocol.code);
  FUZZ_CHECK(ReadInt(body, at, 2) == 2);
  const std::string rows = body.substr(kis::telvo::Protocol::kHeaderSize);
  FUZZ_CHECK(ReadInt(body, at, 4) == BodyCrc32(rows.data(), rows.size()));
  FUZZ_CHECK(rows == row + row);
  return 0;
}
