#pragma once
// Unpacking of the engine component's archive ("redist.zip") that the
// dependency loader installs into the component folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What one archive may hold, far above the engine component (6 entries,
// 6.2 MB in all, the largest 5.3 MB): a damaged or hostile archive cannot
// fill the disk. The archive is refused whole when the sizes its entries
// declare pass them; an entry is kept only when it gave exactly its declared
// size, and every byte written, kept or not, counts against maxTotalBytes.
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
  kDuplicateName,   // two entries reach one file or folder as Windows compares names
};

struct UnzipReport {
  size_t skipped = 0;  // entries left out: damaged, unwritable or unsafely named
  ArchiveRefusal refused = ArchiveRefusal::kNone;
  std::vector<std::wstring> unpacked;  // names of the files written whole, as in the archive
};

// Unpacks every entry of the ZIP archive `zip` into `folder` (created when
// missing). An entry is written to a part file ("<name>.part", with ".part"
// repeated while that is the name of another entry or of its folder) and put
// in place only when it gave its whole declared size and its CRC matches; an
// entry that fails, is stored with a method other than stored or deflated, or
// whose name is not safe (`IsSafeEntryName`), leaves nothing and is skipped
// without failing the whole, and counted in the report when one is given.
// False when the archive is missing or unreadable, the folder cannot be made,
// the archive passes a limit or two of its safe names reach one path as
// Windows compares names (in any case: "a/B" and "A/./b" are one); the report
// then names the refusal and nothing was unpacked.
bool UnzipAll(const std::wstring& zip, const std::wstring& folder, UnzipReport* report = nullptr,
              const ArchiveLimits& limits = {});

// The mark written into the component folder once its archive was unpacked
// whole: without it, files there may be left from an unpack that was cut off.
// It lists each file with its size and CRC-32 ("<size> <crc, 8 hex digits>
// <UTF-8 name>" a line), so a file damaged since is found.
inline constexpr wchar_t kComponentCompleteMark[] = L"unpacked.ok";

// What the engine needs from its component folder ("vemo64" or "vemo32"),
// relative to it.
std::vector<std::wstring> RequiredComponentFiles(const std::wstring& componentDir);

// Writes the mark for `files` (relative to componentDir) as they are now;
// false when one cannot be read or the mark cannot be written.
bool WriteComponentMark(const std::wstring& componentDir, const std::vector<std::wstring>& files);

// The component is there as a whole: its mark lists every required file and
// every file it lists has the size and CRC-32 it lists.
bool IsEngineComponentComplete(const std::wstring& componentDir);

// Unpacks componentDir's "redist.zip" into componentDir. True only when no
// entry was skipped and every required file is there; the mark is removed
// first and written last, listing every unpacked and required file, so an unpack that fails or is
// cut off leaves a component that is installed again.
bool ExtractEngineArchive(const std::wstring& componentDir);

// An entry name that names a plain file or folder inside the target folder:
// relative, no drive or stream (":"), no component of dots and spaces but
// ".", no component ending in a dot or a space (Windows drops them, so two
// names could reach one file), no device name (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, CLOCK$, COM1-9, LPT1-9, in any case, with or without an extension); "/" and "\" both
// separate.
bool IsSafeEntryName(const std::wstring& name);
