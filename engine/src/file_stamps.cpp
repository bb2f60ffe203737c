/*
 * Takes file stamps of size and last write time, and compares them as single 64-bit counts.
 */
#include "file_stamps.h"

namespace {

// Two seconds, in the 100 ns units of FILETIME: the coarsest write-time
// clock (FAT's) and then some.
constexpr std::uint64_t kSettleTicks = 2ull * 10000000;

std::uint64_t Ticks(const FILETIME& time) {
  // Joins the two 32-bit halves into one count of 100 ns ticks, so times can be added and
  // compared.
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  return FileStamp{path, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                   data.ftLastWriteTime};
}

bool SettledBefore(const FileStamp& stamp, const FILETIME& checkedAt) {
  // A file written at T and checked at T+1s is not settled; a check at T+2s or later is.
  return Ticks(stamp.written) + kSettleTicks <= Ticks(checkedAt);
}

bool StampsHold(const std::vector<FileStamp>& stamps) {
  for (const FileStamp& stamp : stamps) {
    const std::optional<FileStamp> now = StampOf(stamp.path);
    // A file that is now missing, a changed size or any change of write time fails the whole list.
    // An empty list holds.
    if (!now || now->size != stamp.size || Ticks(now->written) != Ticks(stamp.written))
      return false;
  }
  return true;
}
