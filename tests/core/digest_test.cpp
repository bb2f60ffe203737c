/*
 * Checks the digest functions against known answers: MD5 of memory in one call and in pieces
 * through Md5Context, MD5 of whole files, and CRC-32 for both the standard polynomial and the
 * stamp polynomial. BitwiseCrc is a bit-at-a-time reference that the table-driven routines must
 * match at every length and start offset. The test data comes from a fixed linear congruential
 * generator, so every run digests the same bytes. TempDir gives the file tests a fresh folder and
 * removes it again afterwards.
 */
#include "core/digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The reference works in reflected form: it starts at all ones, shifts out one bit at a time,
// applies the polynomial when the low bit was set, and inverts the result at the end. It is slow,
// but it has no tables that could be wrong.
uint32_t BitwiseCrc(uint32_t polynomial, const unsigned char* p, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
  }
  return ~crc;
}

std::vector<unsigned char> PseudoRandomBytes(size_t n) {
  std::vector<unsigned char> bytes(n);
  // The fixed seed repeats the sequence, and with it the hard-coded digests below, on every run.
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the state, because the low bits of a power-of-two linear congruential
    // generator repeat with short periods.
    b = static_cast<unsigned char>(x >> 16);
  }
  return bytes;
}

class TempDir {
 public:
  // Removes anything left from an earlier run first, so a file test sees only what it wrote
  // itself.
  TempDir() : path_(fs::temp_directory_path() / L"lumidor_digest_test") {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::wstring Write(const wchar_t* name, const std::string& bytes) const {
    fs::path file = path_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file.wstring();
  }
  std::wstring Path() const { return path_.wstring(); }

 private:
  fs::path path_;
};

const char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

}  // namespace

TEST(Md5Hex, KnownAnswers) {
  struct Case {
    const char* input;
    const char* digest;
  };
  // RFC 1321, appendix A.5.
  const Case cases[] = {
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Md5Hex(c.input, static_cast<int>(strlen(c.input))), c.digest) << c.input;
}

TEST(Md5Hex, NullOrEmptyInputGivesEmptyText) {
  // A null pointer or a zero length gives an empty string, not the empty-input digest kEmptyMd5.
  EXPECT_EQ(Md5Hex(nullptr, 5), "");
  EXPECT_EQ(Md5Hex("abc", 0), "");
}

// Lengths around the 64-byte block and its 56-byte padding limit, in one
// buffer and in pieces; the digests are Python hashlib's.
TEST(Md5Context, KnownAnswersAtBlockBoundariesWholeAndPiecewise) {
  const std::vector<unsigned char> bytes = PseudoRandomBytes(1000);
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "bb09419b848287c91a532eb1efc8628f"},   {56, "8b3b8f957492230196b773f3dc29e52a"},
      {63, "0ffbbcff213794129c9133ec2c051894"},   {64, "9b7de4df9a621b460e55a1bd91d5d128"},
      {65, "df6bf98a0af8fd63ee9bc0e35a6928af"},   {119, "ec09e89761739f66e40d104cf7750e31"},
      {120, "f287470eb4d8966c5567b716ac5170dd"},  {128, "645d9d6f199e61ed0fe202746f153699"},
      {1000, "52fa78a219810f0fef8cb0a5f8438372"},
  };
  for (const auto& c : cases) {
    // The message, its 0x80 byte and the 8-byte length fit in one block only up to 55 bytes, so 56
    // needs a second block; 63, 64 and 65, and then 119, 120 and 128, probe the same limits one
    // block further on.
    EXPECT_EQ(Md5Hex(bytes.data(), static_cast<int>(c.length)), c.digest) << "length " << c.length;
    // Split 1 feeds one byte at a time, 63 leaves a partial block buffered between calls, 64 feeds
    // whole blocks, and 100 crosses a block inside a call; the last piece is whatever remains, so
    // length 65 with split 63 feeds 63 bytes and then 2.
    for (size_t split : {1u, 7u, 63u, 64u, 100u}) {
      Md5Context context;
      for (size_t at = 0; at < c.length; at += split)
        context.Update(bytes.data() + at, static_cast<uint32_t>(std::min(split, c.length - at)));
      unsigned char digest[16];
      context.Final(digest);
      char hex[33];
      // Writes two hex digits per byte; the size 3 leaves room for the zero, which the last byte
      // writes at hex[32].
      for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
      EXPECT_EQ(std::string(hex), c.digest) << "length " << c.length << " split " << split;
    }
  }
}

TEST(Md5HexOfFile, DigestsWholeFileOrGivesEmptyText) {
  TempDir dir;
  const std::vector<unsigned char> bytes = PseudoRandomBytes(1024);
  const std::string content(bytes.begin(), bytes.end());
  struct Case {
    const char* name;
    std::wstring path;
    std::string expected;
  };
  // An empty file digests to kEmptyMd5, unlike empty memory passed to Md5Hex; a missing file, a
  // folder and an empty path all give empty text.
  const Case cases[] = {
      {"empty file", dir.Write(L"empty.bin", ""), kEmptyMd5},
      {"multiple of 512 bytes", dir.Write(L"1024.bin", content),
       Md5Hex(bytes.data(), static_cast<int>(bytes.size()))},
      {"odd length", dir.Write(L"1000.bin", content.substr(0, 1000)), Md5Hex(bytes.data(), 1000)},
      {"wide name", dir.Write(L"\x8bc1\x4ef6.bin", "abc"), "900150983cd24fb0d6963f7d28e17f72"},
      {"missing file", dir.Path() + L"\\missing.bin", ""},
      {"folder", dir.Path(), ""},
      {"empty path", L"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Md5HexOfFile(c.path), c.expected) << c.name;
}

// First use of the stamp polynomial in this process: the threads race to build its tables.
TEST(Crc32ForPolynomial, ConcurrentFirstCallersAgree) {
  const std::vector<unsigned char> bytes = PseudoRandomBytes(4096);
  uint32_t results[8] = {};
  std::vector<std::thread> threads;
  for (uint32_t& result : results)
    threads.emplace_back([&bytes, &result] {
      result = Crc32ForPolynomial(kStampCrcPolynomial, bytes.data(), 4096);
    });
  for (std::thread& t : threads)
    t.join();
  // All eight results must equal the bitwise reference, whichever thread built the tables.
  const uint32_t expected = BitwiseCrc(kStampCrcPolynomial, bytes.data(), bytes.size());
  for (uint32_t result : results)
    EXPECT_EQ(result, expected);
}

TEST(Crc32, KnownAnswers) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  // Zero length gives 0, which is the all-ones start inverted.
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(Crc32ForPolynomial(kStampCrcPolynomial, "123456789", 9), 0xE3069283u);  // CRC-32C
}

TEST(Crc32, SlicedMatchesBitwiseForEveryLengthAndAlignment) {
  const std::vector<unsigned char> bytes = PseudoRandomBytes(400);
  struct Case {
    const char* name;
    uint32_t polynomial;
    uint32_t (*crc)(const void*, unsigned);
  };
  const Case cases[] = {
      {"standard", 0xEDB88320u, Crc32},
      {"stamp polynomial", kStampCrcPolynomial,
       [](const void* d, unsigned n) { return Crc32ForPolynomial(kStampCrcPolynomial, d, n); }},
  };
  for (const Case& c : cases)
    for (size_t offset = 0; offset < 16; ++offset)
      for (size_t length = 0; length <= 300; ++length) {
        const uint32_t expected =
            length == 0 ? 0 : BitwiseCrc(c.polynomial, bytes.data() + offset, length);
        ASSERT_EQ(c.crc(bytes.data() + offset, static_cast<unsigned>(length)), expected)
            << c.name << " offset " << offset << " length " << length;
      }
}

TEST(Crc32ForPolynomial, UnregisteredPolynomialGivesAllOnes) {
  // 0xEDB88320 is the standard polynomial, yet Crc32ForPolynomial does not accept it and returns
  // all ones, just as it does for 0.
  EXPECT_EQ(Crc32ForPolynomial(0xEDB88320u, "123456789", 9), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32ForPolynomial(0u, "123456789", 9), 0xFFFFFFFFu);
}
