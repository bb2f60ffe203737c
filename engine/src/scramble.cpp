/*
 * Loads a data file that begins with a magic word and reverses the XOR scrambling of the rest in
 * memory. The payload is XORed one 4-byte word at a time with one mask, and any leftover bytes
 * with a second mask. The caller owns the returned LocalAlloc buffer and receives the payload
 * length through length.
 */
#include "engine/scramble.h"

#include <cstring>

namespace {

struct FileHandle {
  // Closed when the wrapper is destroyed unless it is invalid; copying is deleted so the handle is
  // closed only once.
  HANDLE handle;  // owned
  explicit FileHandle(HANDLE h) : handle(h) {}
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
};

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
  DWORD read = 0;
  return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

}  // namespace

HRESULT DescrambleBuffer(char* buffer, unsigned length) {
  if (buffer == nullptr || length == 0) {
    return E_FAIL;
  }
  // For example, length 10 gives words at offsets 0 and 4, then bytes 8 and 9 with the byte mask.
  const unsigned whole = length / 4 * 4;
  for (unsigned i = 0; i < whole; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, buffer + i, 4);  // the host is little-endian, as the file
    word ^= kScrambleWordMask;
    std::memcpy(buffer + i, &word, 4);
  }
  for (unsigned i = whole; i < length; ++i) {
    buffer[i] = static_cast<char>(buffer[i] ^ kScrambleByteMask);
  }
  return S_OK;
}

char* LoadScrambledDataFile(const wchar_t* path, int* length) {
  if (path == nullptr || *path == L'\0' || length == nullptr) {
    return nullptr;
  }
  FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  const DWORD size = GetFileSize(file.handle, nullptr);
  std::uint32_t magic = 0;
  // Rejects files that cannot be sized, files under 4 bytes and files whose first word is not the
  // magic.
  if (size == 0 || size == INVALID_FILE_SIZE || size < 4 || !ReadExactly(file.handle, &magic, 4) ||
      magic != kCatalogMagic) {
    return nullptr;
  }
  // size - 3 is payload + 1, and LPTR zero-fills, so the descrambled data is followed by one zero
  // byte.
  char* buffer = static_cast<char*>(LocalAlloc(LPTR, size - 3));
  if (buffer == nullptr) {
    return nullptr;
  }
  const DWORD payload = size - 4;
  // Seeks back to just past the magic before the payload read; length is written only on success.
  if (SetFilePointer(file.handle, 4, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadExactly(file.handle, buffer, payload) || FAILED(DescrambleBuffer(buffer, payload))) {
    LocalFree(buffer);
    return nullptr;
  }
  *length = static_cast<int>(payload);
  return buffer;
}
