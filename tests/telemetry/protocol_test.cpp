/*
 * Pins the telemetry wire format byte by byte. It covers how SerializeRow lays out each field type
 * and how Protocol::BuildBody puts rows behind a header with a row count and a CRC-32 of the rows.
 * It also covers the sizes that header can hold and which server replies CheckResponse accepts,
 * both plain and framed the way Frame builds them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry/protocol.h"
#include "telemetry/record.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

std::string Row(const TelvoRecord& record) {
  std::string row;
  EXPECT_TRUE(SerializeRow(record, row));
  return row;
}

// XOR is its own inverse, so this masks text the same way string fields carry it.
std::string Masked(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    c = static_cast<char>(c ^ kStringMask);
  return out;
}

TelvoRecord Main(int show, int func, int ver, int temp) {
  TelvoRecord record(kPicmorvMainSchema);
  record.SetInt(L"show", show);
  record.SetInt(L"func", func);
  record.SetInt(L"ver", ver);
  record.SetInt(L"temp", temp);
  return record;
}

// Seven header bytes come before the text: the total length little-endian, kind 2, then the CRC
// little-endian. For the 17-byte accepted reply the length is 24.
std::string Frame(const std::string& text, uint32_t crc) {
  std::string out = Bytes({0, 0, 2}) + std::string(4, '\0') + text;
  out[0] = static_cast<char>(out.size());
  out[1] = static_cast<char>(out.size() >> 8);
  for (int i = 0; i < 4; ++i)
    out[3 + i] = static_cast<char>(crc >> (8 * i));
  return out;
}

}  // namespace

TEST(WireFormat, RowOfEachFieldType) {
  TelvoRecord xiaoguo(kXiaoguoSchema);
  xiaoguo.SetInt(L"egid", 202);
  xiaoguo.SetInt(L"result", 1);
  xiaoguo.SetInt(L"ver", 6);

  TelvoRecord bits(L"t:5 b1:bit b2:bit b3:bit b4:bit b5:bit b6:bit b7:bit b8:bit b9:bit b10:bit");
  // The expected bytes 01 03 show bits packed eight to a byte from the low bit: b1 in the first
  // byte, b9 and b10 in the second.
  for (const wchar_t* name : {L"b1", L"b9", L"b10"})
    bits.SetInt(name, 1);

  // Only the low two bytes of the table id are written (03 02). The 01 after them is the bit f,
  // which goes ahead of the other fields.
  TelvoRecord mixed(L"t:0x10203 n:byte f:bit s:short i:int l:int64 x:binary");
  mixed.SetInt(L"n", 0xAB);
  mixed.SetInt(L"f", 1);
  mixed.SetInt(L"s", 0x1234);
  mixed.SetUInt(L"i", 0x89ABCDEF);
  mixed.SetInt(L"l", -2);

  TelvoRecord strings(L"t:2 s:string e:string");
  strings.SetText(L"s", L"abc");

  auto uuid = [](const wchar_t* text) {
    TelvoRecord record(L"t:3 u:uuid");
    record.SetText(L"u", text);
    return record;
  };

  struct Case {
    const char* name;
    TelvoRecord record;
    std::string expected;
  };
  const std::string dashed = "00112233-4455-6677-8899-aabbccddeeff";
  const std::string withG = "00112233445566778899aabbccddeefg";
  const std::string uuidBytes = Bytes({0x10, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  // Integers go little-endian at their width. Strings and binary carry a two-byte length first,
  // and string bytes are masked. A uuid of 32 hex digits in either case becomes length 16 plus its
  // bytes; any other uuid text stays plain with its own length.
  const Case cases[] = {
      {"main event", Main(20, 1, 3, 0), Bytes({0xB7, 0x00, 0x14, 0x01, 0x03, 0, 0, 0, 0})},
      {"processing result", xiaoguo, Bytes({0xA9, 0x00, 0xCA, 0x01, 0, 0, 0, 0, 0, 0x06})},
      {"ten bits", bits, Bytes({0x05, 0x00, 0x01, 0x03})},
      {"integers, bit first, empty binary", mixed,
       Bytes({0x03, 0x02, 0x01, 0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89,
              0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {"masked string, empty string", strings,
       Bytes({0x02, 0x00, 0x03, 0x00}) + Masked("abc") + Bytes({0x00, 0x00})},
      {"uuid lower case", uuid(L"00112233445566778899aabbccddeeff"), Bytes({3, 0}) + uuidBytes},
      {"uuid upper case", uuid(L"00112233445566778899AABBCCDDEEFF"), Bytes({3, 0}) + uuidBytes},
      {"uuid with dashes", uuid(L"00112233-4455-6677-8899-aabbccddeeff"),
       Bytes({3, 0, 36, 0}) + dashed},
      {"uuid with a g", uuid(L"00112233445566778899aabbccddeefg"), Bytes({3, 0, 32, 0}) + withG},
      {"invalid schema", TelvoRecord(L"t:1 a:nope"), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Row(c.record), c.expected) << c.name;
}

TEST(WireFormat, WholeBody) {
  kis::telvo::Protocol protocol;
  std::string row = Row(Main(20, 1, 3, 0));
  std::string body;
  // Expected header: length 31 (13 + two 9-byte rows), kind 2, four more bytes, row count 2, then
  // the CRC.
  ASSERT_TRUE(protocol.BuildBody({row, row}, body));
  // CRC-32 (IEEE) of the 18 row bytes, computed independently.
  std::string expected = Bytes({0x1F, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00});
  // Reflected CRC-32 with polynomial 0xEDB88320, an all-ones start and a final complement, taken
  // over the rows only. The term 0u - (crc & 1) is all ones just when the low bit is set.
  uint32_t crc = 0xFFFFFFFF;
  for (char c : row + row) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i)
    expected.push_back(static_cast<char>(crc >> (8 * i)));
  EXPECT_EQ(body, expected + row + row);

  // An empty row adds no bytes but still counts: 13 + 9 = 22.
  ASSERT_TRUE(protocol.BuildBody({row, ""}, body));
  EXPECT_EQ(body.size(), 22u);
  EXPECT_EQ(body[7], 2) << "an empty row still counts";
  EXPECT_EQ(BodyCrc32("123456789", 9), 0xCBF43926u);
}

TEST(WireFormat, BodyMustFitItsHeader) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    bool built;
  };
  // Two halves plus the 13-byte header make 65535, the most the two length bytes can hold.
  const std::string half(32761, 'r');
  const Case cases[] = {
      {"longest body", {half, half}, true},
      {"one byte too long", {half, half + "r"}, false},
      {"most rows", std::vector<std::string>(65535), true},
      {"one row too many", std::vector<std::string>(65536), false},
  };
  kis::telvo::Protocol protocol;
  for (const Case& c : cases) {
    // A failed build must leave the output as it was.
    std::string body = "unchanged";
    EXPECT_EQ(protocol.BuildBody(c.rows, body), c.built) << c.name;
    if (c.built) {
      EXPECT_EQ(
          static_cast<size_t>(static_cast<uint8_t>(body[0]) | static_cast<uint8_t>(body[1]) << 8),
          body.size())
          << c.name;
    } else {
      EXPECT_TRUE(body == "unchanged") << c.name;
    }
  }
}

TEST(WireFormat, ReplyCheck) {
  const std::string accepted = "[common]\nresult=1";
  const uint32_t crc = BodyCrc32(accepted.data(), accepted.size());
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
  };
  // A reply passes only with a [common] section whose result is 1; 0 and non-numbers fail. CRLF,
  // spaces around = and a UTF-8 byte-order mark are allowed, but bytes that are not UTF-8 are not.
  // A kind-2 frame is unwrapped once its CRC matches, while a kind-9 header leaves the whole reply
  // read as text.
  const Case cases[] = {
      {"accepted", accepted, true},
      {"crlf and spaces", "[common]\r\nresult = 1\r\n", true},
      {"refused", "[common]\nresult=0", false},
      {"not a number", "[common]\nresult=abc", false},
      {"no common section", "[other]\nresult=1", false},
      {"empty", "", false},
      {"not an ini text", "<html>oops</html>", false},
      {"framed, right crc", Frame(accepted, crc), true},
      {"framed, wrong crc", Frame(accepted, crc ^ 1), false},
      {"not utf-8", "[common]\nresult=1\xff", false},
      {"byte-order mark", "\xEF\xBB\xBF" + accepted, true},
      {"frame with another kind is text", Bytes({24, 0, 9, 0, 0, 0, 0}) + accepted, false},
  };
  kis::telvo::Protocol protocol;
  for (const Case& c : cases)
    EXPECT_EQ(protocol.CheckResponse(c.reply), c.ok) << c.name;
}
