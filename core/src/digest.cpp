/*
 * Computes MD5 digests, of a buffer or a whole file, as raw bytes or lowercase hex, and CRC-32
 * checksums with the standard polynomial or another one from a fixed set. An Md5Context takes data
 * through repeated Update calls and then one Final call. Update fills a 64-byte buffer and hands
 * each full block to Transform. Final pads, writes the digest and wipes the context. The CRC side
 * builds slicing-by-16 lookup tables, the standard ones at compile time and the others once on
 * first use, and runs one shared loop over them.
 */
#include "core/digest.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

// ---------------------------------------------------------------- MD5

namespace {

// Additive constants of the 64 MD5 steps, taken in order by Transform; kMd5Shifts below gives each
// step's rotation.
constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kMd5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The byte count is kept as countHigh_ units of 2^29 bytes plus countLow_ below that, so count * 8
// bits fits 64 bits in Final; 2^29 is a multiple of 64, so countLow_ % 64 is still the fill of the
// block buffer.
constexpr uint32_t kByteLimit = 1u << 29;  // countLow_ wraps here

// n is always between 4 and 23 here, so neither shift is by 0 or 32.
uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Lowercase hex, high nibble first: a first byte 0xA5 gives "a5".
std::string ToHex(const unsigned char digest[16]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace

Md5Context::Md5Context() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5Context::Transform(const unsigned char block[64]) {
  // MD5 reads each block as sixteen little-endian 32-bit words.
  for (int i = 0; i < 16; ++i)
    words_[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
                uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // Four rounds of 16 steps, each round with its own mixing function f and its own word order g;
  // in the second round, step 17 uses word (5*17+1)%16 = 6.
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + RotateLeft(a + f + kMd5Sines[i] + words_[g], kMd5Shifts[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the running state rather than replacing it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5Context::Update(const void* data, uint32_t length) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  uint32_t used = countLow_ % 64;
  // Add length to the 2^29-based byte count without overflowing either word.
  uint32_t low = countLow_ + (length % kByteLimit);
  countHigh_ += length / kByteLimit + low / kByteLimit;
  countLow_ = low % kByteLimit;

  // A partly filled buffer is topped up first; if the new data still does not fill it, the data
  // just waits there.
  if (used != 0) {
    uint32_t take = 64 - used;
    if (length < take) {
      memcpy(buffer_ + used, in, length);
      return;
    }
    memcpy(buffer_ + used, in, take);
    Transform(buffer_);
    in += take;
    length -= take;
  }
  // Whole blocks are transformed straight from the caller's data without copying; the rest is kept
  // for the next call.
  for (; length >= 64; in += 64, length -= 64)
    Transform(in);
  memcpy(buffer_, in, length);
}

void Md5Context::Final(unsigned char digest[16]) {
  // Bit length as a 64-bit little-endian number.
  uint64_t bits = (uint64_t(countHigh_) * kByteLimit + countLow_) * 8;
  unsigned char length[8];
  for (int i = 0; i < 8; ++i)
    length[i] = static_cast<unsigned char>(bits >> (8 * i));
  static const unsigned char kPadding[64] = {0x80};
  uint32_t used = countLow_ % 64;
  // Pads with 0x80 and zeros so that 56 bytes of a block are used and the 8 length bytes end it:
  // 10 bytes used gives 46 of padding, while 60 used gives 60, running into a second block
  // (60+60+8 = 128).
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
  // The context ends all zero, state included, so it must not be updated or finalized again; a new
  // digest needs a new Md5Context.
  memset(static_cast<void*>(this), 0, sizeof(*this));
}

void Md5(const void* data, uint32_t length, unsigned char digest[16]) {
  Md5Context context;
  context.Update(data, length);
  context.Final(digest);
}

std::string Md5Hex(const void* data, int length) {
  // Null or a length of 0 or less gives "", not the digest of empty input.
  if (data == nullptr || length <= 0)
    return {};
  unsigned char digest[16];
  Md5(data, static_cast<uint32_t>(length), digest);
  return ToHex(digest);
}

std::string Md5HexOfFile(const std::wstring& path) {
  if (path.empty())
    return {};
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  // A path that is empty or cannot be opened gives ""; an empty file gives the digest of no bytes.
  if (!file.good())
    return {};
  Md5Context context;
  char piece[512];
  for (;;) {
    // The last, short read still reports its bytes through gcount; the loop ends at the first read
    // that gets none.
    file.read(piece, sizeof(piece));
    std::streamsize got = file.gcount();
    if (got <= 0)
      break;
    context.Update(piece, static_cast<uint32_t>(got));
  }
  unsigned char digest[16];
  context.Final(digest);
  return ToHex(digest);
}

// ---------------------------------------------------------------- CRC-32

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

// The reflected form of the standard CRC-32 polynomial; each table is indexed by the low byte of
// the running value.
constexpr uint32_t kStandardPolynomial = 0xEDB88320u;

// Slicing-by-16: table k at i is table k-1 at i advanced by one zero byte.
constexpr void FillSlicingTables(CrcTables& tables, uint32_t polynomial) {
  // Table 0 is the one-byte table: each index is shifted through eight bits, xoring the polynomial
  // whenever a 1 falls out.
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
    tables[0][i] = crc;
  }
  for (size_t k = 1; k < 16; ++k)
    for (size_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
}

constexpr CrcTables MakeStandardTables() {
  CrcTables tables{};
  FillSlicingTables(tables, kStandardPolynomial);
  return tables;
}

constexpr CrcTables kStandardTables = MakeStandardTables();

uint32_t ComputeCrc(const CrcTables& t, const void* data, unsigned length) {
  // Empty input gives 0, which is also what the preset and the final inversion would yield.
  if (length == 0)
    return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (; length >= 64; length -= 64) {
    // In each 16-byte group the first four bytes are folded into crc, then all sixteen bytes are
    // looked up at once, the oldest byte in table 15.
    for (int group = 0; group < 4; ++group, p += 16) {
      crc ^= uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      crc = t[15][crc & 0xFF] ^ t[14][(crc >> 8) & 0xFF] ^ t[13][(crc >> 16) & 0xFF] ^
            t[12][crc >> 24] ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^
            t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^
            t[0][p[15]];
    }
  }
  // Leftover bytes, fewer than 64, go one at a time through table 0.
  for (; length > 0; --length, ++p)
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return ~crc;
}

// Tables of a further polynomial; zero until first use.
struct CrcTableSet {
  uint32_t polynomial;
  std::once_flag built;
  CrcTables tables;
};

// Only the polynomials listed here can be asked for.
CrcTableSet gTableSets[] = {{kStampCrcPolynomial, {}, {}}};

}  // namespace

uint32_t Crc32(const void* data, unsigned length) {
  return ComputeCrc(kStandardTables, data, length);
}

uint32_t Crc32ForPolynomial(uint32_t polynomial, const void* data, unsigned length) {
  for (CrcTableSet& set : gTableSets) {
    if (set.polynomial != polynomial)
      continue;
    // call_once builds a set's tables once, even when several threads ask at the same time.
    std::call_once(set.built, [&set] { FillSlicingTables(set.tables, set.polynomial); });
    return ComputeCrc(set.tables, data, length);
  }
  // An unlisted polynomial gives 0xFFFFFFFF without reading the data.
  return 0xFFFFFFFFu;
}
