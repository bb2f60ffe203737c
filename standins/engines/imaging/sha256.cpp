/*
 * Hashes a byte vector with SHA-256 through Windows CNG and returns the digest as lower-case hex.
 * The provider is opened, the hash object is built in a buffer sized by the provider, data is fed
 * in pieces, and unique_ptr deleters release both handles on every exit, including when Check
 * throws.
 */
#include "sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "image.h"

namespace imaging {
namespace {

struct AlgorithmCloser {
  void operator()(void* h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashCloser {
  void operator()(void* h) const { BCryptDestroyHash(h); }
};

// Any failing NTSTATUS becomes an Error carrying the numeric status.
void Check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status))
    throw Error("SHA-256 failed (status " + std::to_string(long(status)) + ")");
}

}  // namespace

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  Check(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  const std::unique_ptr<void, AlgorithmCloser> algOwner(alg);
  // The hash object's memory is ours (older Windows versions need it given).
  DWORD objectSize = 0, got = 0;
  Check(BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                          sizeof objectSize, &got, 0));
  std::vector<UCHAR> object(objectSize);
  BCRYPT_HASH_HANDLE hash = nullptr;
  Check(BCryptCreateHash(alg, &hash, object.data(), objectSize, nullptr, 0, 0));
  const std::unique_ptr<void, HashCloser> hashOwner(hash);
  // BCryptHashData takes a ULONG length, so input is fed in pieces of at most ULONG_MAX bytes; an
  // empty vector skips the loop and hashes no data.
  for (size_t at = 0; at < bytes.size();) {
    const ULONG piece = ULONG(std::min<size_t>(bytes.size() - at, ULONG_MAX));
    Check(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), piece, 0));
    at += piece;
  }
  UCHAR digest[32];
  Check(BCryptFinishHash(hash, digest, sizeof digest, 0));
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each of the 32 digest bytes becomes two digits, high nibble first, giving 64 characters.
  for (UCHAR b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace imaging
