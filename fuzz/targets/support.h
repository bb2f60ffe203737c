#pragma once
// Shared by the fuzz targets: a failed check prints what broke and aborts, so
// libFuzzer keeps the input as a crash; a scratch folder per process; choices
// read from an input, for targets that build their cases from it; text built
// from code points in UTF-8 and UTF-16 at once, without the program's
// conversions.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

// A folder of this process under TMPDIR (or /tmp), made once.
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path path = tmp && *tmp ? tmp : "/tmp";
    path /= "lumidor-fuzz-" + std::to_string(getpid());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return path;
  }();
  return folder;
}

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  FUZZ_CHECK(out.good());
}

// A host path as the program's units take it (ASCII paths only).
inline std::wstring Wide(const std::filesystem::path& path) {
  const std::string text = path.string();
  return std::wstring(text.begin(), text.end());
}

// Reads choices from the front of an input; once it runs out every choice is 0.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  size_t Below(size_t n) { return n == 0 ? 0 : Byte() % n; }
  bool Flip() { return Byte() & 1; }
  uint32_t Word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
      word |= uint32_t(Byte()) << (8 * i);
    return word;
  }
  uint64_t Word64() { return uint64_t(Word()) | uint64_t(Word()) << 32; }
  template <typename T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Below(N)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Appends a code point (not a surrogate, at most 0x10FFFF) to both forms.
inline void AppendCodePoint(std::string& utf8, std::wstring& utf16, char32_t c) {
  if (c < 0x80) {
    utf8 += char(c);
  } else if (c < 0x800) {
    utf8 += char(0xC0 | c >> 6);
    utf8 += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += char(0xE0 | c >> 12);
    utf8 += char(0x80 | (c >> 6 & 0x3F));
    utf8 += char(0x80 | (c & 0x3F));
  } else {
    utf8 += char(0xF0 | c >> 18);
    utf8 += char(0x80 | (c >> 12 & 0x3F));
    utf8 += char(0x80 | (c >> 6 & 0x3F));
    utf8 += char(0x80 | (c & 0x3F));
  }
  if (c < 0x10000) {
    utf16 += wchar_t(c);
  } else {
    utf16 += wchar_t(0xD800 + ((c - 0x10000) >> 10));
    utf16 += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// A code point for generated text: mostly printable ASCII, sometimes beyond
// it (two, three and four UTF-8 bytes); never a surrogate or U+0000.
inline char32_t PickCodePoint(Choices& choices) {
  static const char32_t kWide[] = {0xE9, 0x4E2D, 0x6587, 0xFF1A, 0x1F600, 0x20AC, 0x10FFFF};
  const uint8_t byte = choices.Byte();
  if (byte < 0xF0)
    return char32_t(0x20 + byte % 0x5F);
  return kWide[byte % (sizeof(kWide) / sizeof(kWide[0]))];
}

}  // namespace fuzz
