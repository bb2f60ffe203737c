#pragma once
// MD5 (RFC 1321) and CRC-32 digests. MD5 names imported photos after their
// content; both CRCs check the verification stamp's payload.

#include <cstdint>
#include <string>

// Running state of one MD5 computation.
class Md5Context {
 public:
  Md5Context();
  void Update(const void* data, uint32_t length);
  // Writes the digest, then clears the whole context.
  void Final(unsigned char digest[16]);

 private:
  void Transform(const unsigned char block[64]);

  uint32_t countLow_ = 0;   // bytes, below 2^29
  uint32_t countHigh_ = 0;  // units of 2^29 bytes
  uint32_t state_[4];
  unsigned char buffer_[64] = {};
  uint32_t words_[16] = {};
};

void Md5(const void* data, uint32_t length, unsigned char digest[16]);

// Lower-case hexadecimal digests (32 characters). Md5Hex gives "" for null
// data or zero length; Md5HexOfFile gives "" for an empty path or a file that
// cannot be opened, and the digest of empty input for an empty file.
std::string Md5Hex(const void* data, int length);
std::string Md5HexOfFile(const std::wstring& path);

// The standard CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF, final
// inversion); 0 for zero length.
uint32_t Crc32(const void* data, unsigned length);

// The stamp's own CRC polynomial, in reflected form (Castagnoli's).
inline constexpr uint32_t kStampCrcPolynomial = 0x82F63B78u;

// The same CRC over the tables of a registered polynomial, built once per
// process on first use; 0xFFFFFFFF for a polynomial that has no tables.
uint32_t Crc32ForPolynomial(uint32_t polynomial, const void* data, unsigned length);
