#pragma once
// What files looked like when their content was checked: a later look that
// finds each with the same size and write time takes them as unchanged
// without reading them. A file written shortly before its check is not
// trusted so: a coarse clock gives a file written again within one of its
// ticks the same write time.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FileStamp {
  std::wstring path;
  std::uint64_t size = 0;
  FILETIME written{};
};

// The stamp of `path` now; nothing for a missing file or a folder.
std::optional<FileStamp> StampOf(const std::wstring& path);

// Written long enough before `checkedAt` for a change after it to change its
// write time.
bool SettledBefore(const FileStamp& stamp, const FILETIME& checkedAt);

// Every file still has its stamp's size and write time.
bool StampsHold(const std::vector<FileStamp>& stamps);
