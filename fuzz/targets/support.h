#pragma once
// Shared by the fuzz targets: a failed check prints what broke and aborts, so
// libFuzzer keeps the input as a crash; a scratch folder per process.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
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
    std::atexit([] { std::error_code ec; std::filesystem::remove_all(Scratch(), ec); });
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

}  // namespace fuzz
