#include "engine/engine_archive.h"

#include <windows.h>

#include <minizip/unzip.h>
// After unzip.h, which brings the zlib macros it uses.
#include <minizip/iowin32.h>

#include <algorithm>
#include <vector>

#include "core/paths.h"
#include "core/text.h"
#include "engine/engine_paths.h"

namespace {

constexpr unsigned long kUtf8NameFlag = 0x800;  // general purpose bit 11

struct ZipCloser {
  unzFile file;
  ~ZipCloser() { unzClose(file); }
};

std::wstring EntryName(unzFile zip, unz_file_info64& info) {
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return L"";
  std::string raw(info.size_filename, '\0');
  if (raw.empty() || unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()),
                                             nullptr, 0, nullptr, 0) != UNZ_OK)
    return L"";
  return MultiByteToWString(raw, (info.flag & kUtf8NameFlag) ? CP_UTF8 : CP_ACP);
}

// Writes the current entry to `path`; a failed or damaged entry leaves no file.
bool UnpackCurrent(unzFile zip, const std::wstring& path) {
  if (unzOpenCurrentFile(zip) != UNZ_OK)
    return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  std::vector<char> buffer(64 * 1024);
  while (ok) {
    int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    DWORD written = 0;
    ok = WriteFile(file, buffer.data(), static_cast<DWORD>(got), &written, nullptr) &&
         written == static_cast<DWORD>(got);
  }
  // Reports a CRC mismatch once the whole entry was read.
  if (unzCloseCurrentFile(zip) != UNZ_OK)
    ok = false;
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    if (!ok)
      DeleteFileW(path.c_str());
  }
  return ok;
}

// folder joined with name, with backslashes only: a long-form folder
// ("\\?\...") takes no slashes.
std::wstring Under(const std::wstring& folder, const std::wstring& name) {
  std::wstring path = folder;
  JoinPath(path, name);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

bool UnpackEntry(unzFile zip, const std::wstring& folder) {
  unz_file_info64 info{};
  std::wstring name = EntryName(zip, info);
  if (!IsSafeEntryName(name))
    return false;
  const std::wstring target = Under(folder, name);
  wchar_t last = name.back();
  if (last == L'/' || last == L'\\')
    return CreateDirectories(target);
  size_t cut = target.rfind(L'\\');
  if (cut != std::wstring::npos && !CreateDirectories(target.substr(0, cut)))
    return false;
  return UnpackCurrent(zip, target);
}

// The sizes the entries declare against the limits, before anything is
// written. Entries the reader cannot reach are left to the unpacking, which
// counts them as skipped.
ArchiveRefusal CheckLimits(unzFile zip, std::uint64_t entries, const ArchiveLimits& limits) {
  if (entries > limits.maxEntries)
    return ArchiveRefusal::kTooManyEntries;
  std::uint64_t total = 0;
  for (std::uint64_t index = 0; index < entries; ++index) {
    unz_file_info64 info{};
    if ((index == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    if (info.uncompressed_size > limits.maxEntryBytes)
      return ArchiveRefusal::kEntryTooLarge;
    if (info.uncompressed_size > limits.maxTotalBytes - total)
      return ArchiveRefusal::kTooLargeInAll;
    total += info.uncompressed_size;
  }
  return ArchiveRefusal::kNone;
}

bool IsDeviceDigit(wchar_t c) {
  // Windows takes the superscripts one to three as digits here.
  return (c >= L'1' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
}

// Windows opens a device for these names in every folder: the part before the
// first dot, without the spaces that end it, in any case.
bool IsDeviceName(const std::wstring& part) {
  std::wstring stem = part.substr(0, part.find(L'.'));
  stem.erase(stem.find_last_not_of(L' ') + 1);
  for (wchar_t& c : stem) {
    if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL")
    return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         IsDeviceDigit(stem[3]);
}

}  // namespace

bool IsSafeEntryName(const std::wstring& name) {
  if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos)
      end = name.size();
    // Windows drops trailing dots and spaces from a component: "..", "..."
    // and ".. " all name the parent, "a." and "a " name "a". Only "." of such
    // names is harmless.
    std::wstring part = name.substr(start, end - start);
    if (!part.empty() && part != L"." &&
        (part.back() == L'.' || part.back() == L' ' || IsDeviceName(part)))
      return false;
    start = end + 1;
  }
  return true;
}

bool UnzipAll(const std::wstring& zip, const std::wstring& folder, UnzipReport* report,
              const ArchiveLimits& limits) {
  UnzipReport local;
  UnzipReport& out = report ? *report : local;
  out = UnzipReport();
  if (zip.empty() || !FileExists(zip) || !CreateDirectories(folder))
    return false;
  zlib_filefunc64_def io;
  fill_win32_filefunc64W(&io);
  unzFile archive = unzOpen2_64(zip.c_str(), &io);
  if (!archive)
    return false;
  ZipCloser closer{archive};
  unz_global_info64 global{};
  unzGetGlobalInfo64(archive, &global);  // unreadable: no entries
  out.refused = CheckLimits(archive, global.number_entry, limits);
  if (out.refused != ArchiveRefusal::kNone)
    return false;
  for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
    if ((index == 0 ? unzGoToFirstFile(archive) : unzGoToNextFile(archive)) != UNZ_OK) {
      out.skipped += static_cast<size_t>(global.number_entry - index);
      break;
    }
    if (!UnpackEntry(archive, folder))
      ++out.skipped;
  }
  return true;
}

std::vector<std::wstring> RequiredComponentFiles(const std::wstring& componentDir) {
  const bool sixtyFourBit = GetFileName(componentDir) == L"vemo64";
  return {L"onnxruntime.dll",   InferenceExeNameFor(sixtyFourBit), L"models/selfie.json",
          L"models/selfie.bin", L"models/blazeface-front.json",    L"models/blazeface-front.bin"};
}

bool IsEngineComponentComplete(const std::wstring& componentDir) {
  if (!FileExists(Under(componentDir, kComponentCompleteMark)))
    return false;
  for (const std::wstring& file : RequiredComponentFiles(componentDir)) {
    if (!FileExists(Under(componentDir, file)))
      return false;
  }
  return true;
}

bool ExtractEngineArchive(const std::wstring& componentDir) {
  const std::wstring mark = Under(componentDir, kComponentCompleteMark);
  if (!DeleteFileW(mark.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return false;
  UnzipReport report;
  if (!UnzipAll(Under(componentDir, L"redist.zip"), componentDir, &report) || report.skipped != 0)
    return false;
  for (const std::wstring& file : RequiredComponentFiles(componentDir)) {
    if (!FileExists(Under(componentDir, file)))
      return false;
  }
  HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return true;
}
