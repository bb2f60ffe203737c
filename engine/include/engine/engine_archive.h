#pragma once
// Unpacking of the engine component's archive ("redist.zip") that the
// dependency loader installs into the component folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What one archive may hold, far above the engine component (6 entries,
// 6.2 MB in all, the largest 5.3 MB): a damaged or hostile archive cannot
// fill the disk. Sizes are the uncompressed sizes the archive declares; the
// ZIP reader never gives more than an entry declares.
struct ArchiveLimits {
  std::uint64_t maxEntries = 1024;
  std::uint64_t maxEntryBytes = 256ull << 20;
  std::uint64_t maxTotalBytes = 1ull << 30;
};

// Why a whole archive was refused before anything was unpacked.
enum class ArchiveRefusal {
  kNone,
  kTooManyEntries,  // more entries than maxEntries
  kEntryTooLarge,   // one entry declares more than maxEntryBytes
  kTooLargeInAll,   // the entries declare more than maxTotalBytes together
};

struct UnzipReport {
  size_t skipped = 0;  // entries left out: damaged, unwritable or unsafely named
  ArchiveRefusal refused = ArchiveRefusal::kNone;
};

// Unpacks every entry of the ZIP archive `zip` into `folder` (created when
// missing). An entry that fails, or whose name is not safe
// (`IsSafeEntryName`), is skipped without failing the whole, and counted in
// the report when one is given. False when the archive is missing or
// unreadable, the folder cannot be made, or the archive passes a limit; the
// report then names the limit and nothing was unpacked.
bool UnzipAll(const std::wstring& zip, const std::wstring& folder, UnzipReport* report = nullptr,
              const ArchiveLimits& limits = {});

// The mark written into the component folder once its archive was unpacked
// whole: without it, files there may be left from an unpack that was cut off.
inline constexpr wchar_t kComponentCompleteMark[] = L"unpacked.ok";

// What the engine needs from its component folder ("vemo64" or "vemo32"),
// relative to it.
std::vector<std::wstring> RequiredComponentFiles(const std::wstring& componentDir);

// The component is there as a whole: its mark and every required file.
bool IsEngineComponentComplete(const std::wstring& componentDir);

// Unpacks componentDir's "redist.zip" into componentDir. True only when no
// entry was skipped and every required file is there; the mark is removed
// first and written last, so an unpack that fails or is cut off leaves a
// component that is installed again.
bool ExtractEngineArchive(const std::wstring& componentDir);

// An entry name that names a plain file or folder inside the target folder:
// relative, no drive or stream (":"), no component of dots and spaces but
// ".", no component ending in a dot or a space (Windows drops them, so two
// names could reach one file), no device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, in any case, with or without an extension); "/" and "\" both
// separate.
bool IsSafeEntryName(const std::wstring& name);
