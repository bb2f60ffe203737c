/*
 * Reads whole files into memory under a size cap, and writes files through a temporary beside the
 * target. The temporary is renamed over the target only once every byte has been written and
 * flushed. Windows paths are opened in their wide form. Each FILE is held by a unique_ptr that
 * closes it on every exit. Messages name only the file's last path component.
 */
#include "io.h"

#include <cstdio>
#include <memory>
#include <string>

#include "image.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace imaging {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Open(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  return File(_wfopen(path.wstring().c_str(), write ? L"wb" : L"rb"));
#else
  return File(fopen(path.string().c_str(), write ? "wb" : "rb"));
#endif
}

std::string Shown(const std::filesystem::path& path) {
  return path.filename().u8string();
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path, uint64_t maxBytes) {
  File f = Open(path, false);
  if (!f)
    throw Error("cannot open " + Shown(path));
  std::vector<uint8_t> bytes;
  // Room for the whole file at once: growing by doubling would touch about
  // twice its size in fresh pages, which cost more than the read itself.
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // An unknown size or one over the cap just skips the reserve; the loop still enforces the cap as
  // bytes arrive, which also covers a file growing while it is read.
  if (!ec && size <= maxBytes)
    bytes.reserve(size_t(size));
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    if (bytes.size() + n > maxBytes)
      throw Error("file is too large: " + Shown(path));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (ferror(f.get()))
    throw Error("cannot read " + Shown(path));
  return bytes;
}

void WriteFileAtomic(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteFileAtomic(path, [&bytes](const ByteSink& sink) { sink(bytes.data(), bytes.size()); });
}

void WriteFileAtomic(const std::filesystem::path& path,
                     const std::function<void(const ByteSink&)>& produce) {
  std::filesystem::path temp = path;
#ifdef _WIN32
  // The process id keeps two processes writing the same target from sharing one temporary.
  temp += L".tmp" + std::to_wstring(GetCurrentProcessId());
#else
  temp += ".tmp" + std::to_string(getpid());
#endif
  bool ok = false, written = true;
  try {
    if (File f = Open(temp, true)) {
      // Large writes: each one is a trip through the system.
      setvbuf(f.get(), nullptr, _IOFBF, 256 << 10);
      produce([&written, &f](const uint8_t* data, size_t size) {
        // After the first failed write nothing more is written, and the sink keeps returning
        // false.
        written = written && fwrite(data, 1, size, f.get()) == size;
        return written;
      });
      // ok also stays false when the temporary cannot be opened.
      ok = fflush(f.get()) == 0 && written;
    }
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    // An exception from produce is passed on only when every write had succeeded; otherwise ok is
    // still false, and the write failure below is thrown instead.
    if (written)
      throw;
  }
  if (ok) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move would refuse an existing target; POSIX rename
    // replaces it anyway.
    ok = MoveFileExW(temp.wstring().c_str(), path.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    ok = rename(temp.c_str(), path.c_str()) == 0;
#endif
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw Error("cannot write " + Shown(path));
  }
}

}  // namespace imaging
