/*
 * Turns telemetry records into binary rows, joins rows into a body with a checked header, and
 * verifies replies. A row is the 16-bit table id, then the bit fields packed into bytes, then
 * every other field in schema order. Integers are written little-endian; strings, binaries and
 * uuids carry a 2-byte length prefix.
 */
#include "telemetry/protocol.h"

#include <boost/crc.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <sstream>

#include "core/text.h"

namespace {

using kis::mem::BasicStream;

// Writes the low `bytes` bytes of value, least significant first: 0x1234 with 2 gives 0x34 then
// 0x12. bytes must not exceed 8, the buffer size.
BasicStream& WriteInt(BasicStream& stream, uint64_t value, unsigned bytes) {
  char out[8];
  for (unsigned i = 0; i < bytes; ++i)
    out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return stream.Write(out, bytes);
}

BasicStream& WriteLengthPrefixed(BasicStream& stream, const std::string& bytes) {
  // A length above 0xFFFF would keep only its low 16 bits; SetText keeps string texts within that.
  WriteInt(stream, bytes.size(), 2);
  return stream.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void MaskText(std::string& bytes) {
  for (char& c : bytes)
    c = static_cast<char>(c ^ kStringMask);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c <= '9')
    return c - '0';
  // Valid only for hex digits: OR 0x20 lowercases a letter, so 'B' becomes 'b' and gives 11.
  return (c | 0x20) - 'a' + 10;
}

// Bits fill each byte from bit 0 up, with a new byte every eight bit fields. Ten bit fields take
// two bytes, the tenth in bit 1 of the second; no bit fields write nothing.
BasicStream& WriteBitFields(BasicStream& stream, const std::vector<TelvoField>& fields) {
  std::string bits;
  unsigned count = 0;
  for (const TelvoField& field : fields) {
    if (field.type != kTelvoBit)
      continue;
    if (count % 8 == 0)
      bits.push_back(0);
    if (field.value != 0)
      bits.back() = static_cast<char>(bits.back() | (1 << (count % 8)));
    ++count;
  }
  return stream.Write(bits.data(), static_cast<unsigned>(bits.size()));
}

BasicStream& WriteField(BasicStream& stream, const TelvoField& field) {
  switch (field.type) {
    case kTelvoByte:
      return WriteInt(stream, static_cast<uint64_t>(field.value), 1);
    case kTelvoShort:
      return WriteInt(stream, static_cast<uint64_t>(field.value), 2);
    case kTelvoInt:
      return WriteInt(stream, static_cast<uint64_t>(field.value), 4);
    case kTelvoInt64:
      return WriteInt(stream, static_cast<uint64_t>(field.value), 8);
    case kTelvoString: {
      std::string masked = field.text;
      MaskText(masked);
      return WriteLengthPrefixed(stream, masked);
    }
    case kTelvoBinary:
      return WriteLengthPrefixed(stream, field.text);
    case kTelvoUuid: {
      std::string bytes = field.text;
      // A text that is not 32 hex digits stays unchanged and goes out as its raw bytes.
      HexToBytes(bytes);
      return WriteLengthPrefixed(stream, bytes);
    }
    default:  // bits are packed in front; no other type parses
      return stream;
  }
}

}  // namespace

bool HexToBytes(std::string& text) {
  if (text.size() != 32)
    return false;
  for (char c : text) {
    if (!IsHexDigit(c))
      return false;
  }
  // Each pair of digits makes one byte, high nibble first; text is replaced only after every digit
  // has passed the check.
  std::string bytes(16, '\0');
  for (size_t i = 0; i < 16; ++i)
    bytes[i] = static_cast<char>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  text = bytes;
  return true;
}

BasicStream& WriteRow(BasicStream& stream, const TelvoRecord& record) {
  // An invalid record or a disabled stream adds nothing.
  if (!stream.Enabled() || !record.Valid())
    return stream;
  WriteInt(stream, record.TableId() & 0xFFFF, 2);
  WriteBitFields(stream, record.Fields());
  for (const TelvoField& field : record.Fields())
    WriteField(stream, field);
  return stream;
}

bool SerializeRow(const TelvoRecord& record, std::string& out) {
  BasicStream stream;
  WriteRow(stream, record);
  out = stream.TakeBytes();
  return stream.Enabled();
}

uint32_t BodyCrc32(const char* data, size_t size) {
  boost::crc_32_type crc;
  crc.process_bytes(data, size);
  return crc.checksum();
}

bool ParseIniText(const std::wstring& text, boost::property_tree::wptree& tree) {
  std::wistringstream in(text);
  try {
    boost::property_tree::ini_parser::read_ini(in, tree);
  } catch (const boost::property_tree::ini_parser_error&) {
    return false;
  }
  return true;
}

namespace kis::telvo {

bool Protocol::BuildBody(const std::vector<std::string>& rows, std::string& body) const {
  // The header keeps the length and the row count in 16 bits each: a body that
  // does not fit would go out with a wrong length.
  size_t rowBytes = 0;
  for (const std::string& row : rows)
    rowBytes += row.size();
  if (rowBytes + kHeaderSize > kMaxBodySize || rows.size() > kMaxBodySize)
    return false;
  BasicStream stream;
  for (const std::string& row : rows)
    stream.Write(row.data(), static_cast<unsigned>(row.size()));
  // The CRC covers only the row bytes and is taken before the header is added.
  uint32_t crc = BodyCrc32(stream.Bytes().data(), stream.Size());
  BasicStream header;
  // The length counts rows plus header. It is followed by kind's low byte, the 4-byte code, the
  // row count and the CRC.
  WriteInt(header, stream.Size() + kHeaderSize, 2);
  WriteInt(header, kind & 0xFF, 1);
  WriteInt(header, code, 4);
  WriteInt(header, rows.size(), 2);
  WriteInt(header, crc, 4);
  stream << kis::mem::StreamBegin;
  stream.Write(header.Bytes().data(), static_cast<unsigned>(header.Size()));
  body = stream.TakeBytes();
  return true;
}

bool Protocol::CheckResponse(const std::string& reply) const {
  const size_t n = reply.size();
  const auto byteAt = [&reply](size_t i) { return static_cast<uint8_t>(reply[i]); };
  std::string text = reply;
  // A reply counts as framed only when its first two bytes equal its whole length and byte 2
  // matches kind; any other reply is read whole as text.
  if (n > kReplyHeaderSize && static_cast<size_t>(byteAt(0) | byteAt(1) << 8) == n &&
      byteAt(2) == (kind & 0xFF)) {
    uint32_t sent =
        byteAt(3) | byteAt(4) << 8 | byteAt(5) << 16 | static_cast<uint32_t>(byteAt(6)) << 24;
    // Bytes 3 to 6 hold the CRC of everything after the reply header, and a mismatch rejects the
    // reply.
    if (BodyCrc32(reply.data() + kReplyHeaderSize, n - kReplyHeaderSize) != sent)
      return false;
    text = reply.substr(kReplyHeaderSize);
  }
  std::wstring wide;
  if (!kis::str::Utf8Codec().Decode(text.data(), text.data() + text.size(), wide))
    return false;
  boost::property_tree::wptree tree;
  if (!ParseIniText(wide, tree))
    return false;
  // A missing or unreadable common.result reads as 0, so only an explicit 1 counts as accepted.
  return tree.get<int>(L"common.result", 0) == 1;
}

}  // namespace kis::telvo
