#include "engine/engine_archive.h"

#include <windows.h>

#include <minizip/unzip.h>
// After unzip.h, which brings the zlib macros it uses.
#include <minizip/iowin32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/handle.h"
#include "core/paths.h"
#include "core/text.h"
#include "engine/engine_paths.h"
#include "file_stamps.h"

namespace {

constexpr unsigned long kUtf8NameFlag = 0x800;  // general purpose bit 11
// A mark longer than this was not written by this unpacking.
constexpr size_t kMaxMarkBytes = 1 << 20;

struct ZipCloser {
  unzFile file;
  ~ZipCloser() { unzClose(file); }
};

// Names ordered as Windows compares them: ignoring case.
struct WindowsNameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};
using WindowsNames = std::set<std::wstring, WindowsNameLess>;

// The path an entry name reaches under the folder, as Windows reads it: its
// components without empty and "." ones and without trailing dots and
// spaces, joined with "\\".
std::wstring EntryKey(const std::wstring& name) {
  std::wstring key;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos)
      end = name.size();
    std::wstring part = name.substr(start, end - start);
    part.erase(part.find_last_not_of(L". ") + 1);
    if (!part.empty())
      key += (key.empty() ? L"" : L"\\") + part;
    start = end + 1;
  }
  return key;
}

std::wstring EntryName(unzFile zip, unz_file_info64& info) {
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return L"";
  std::string raw(info.size_filename, '\0');
  if (raw.empty() || unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()),
                                             nullptr, 0, nullptr, 0) != UNZ_OK)
    return L"";
  return MultiByteToWString(raw, (info.flag & kUtf8NameFlag) ? CP_UTF8 : CP_ACP);
}

// Bytes the unpacking may still write: the archive's whole cap, taken down
// by every byte written, kept or not.
struct WriteBudget {
  std::uint64_t left;
};

// Writes the current entry to the part file `part` and puts it in place at `path`
// only when the entry gave exactly the size it declares and its CRC matches:
// the ZIP reader checks the CRC only once the declared size was read, and an
// entry whose data ends early reads as ended. Only stored and deflated
// entries are read; the reader hands out other methods raw, unchecked.
bool UnpackCurrent(unzFile zip, const unz_file_info64& info, const std::wstring& path,
                   const std::wstring& part, WriteBudget& budget) {
  if ((info.compression_method != 0 && info.compression_method != Z_DEFLATED) ||
      info.uncompressed_size > budget.left || unzOpenCurrentFile(zip) != UNZ_OK)
    return false;
  bool ok = true;
  {
    ScopedHandle file(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = file.Get() != INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<char> buffer(64 * 1024);
    while (ok) {
      int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (got <= 0) {
        ok = got == 0 && size == info.uncompressed_size && crc == static_cast<uLong>(info.crc);
        break;
      }
      if (static_cast<std::uint64_t>(got) > info.uncompressed_size - size)
        ok = false;  // more than declared
      DWORD written = 0;
      ok = ok && WriteFile(file.Get(), buffer.data(), static_cast<DWORD>(got), &written, nullptr) &&
           written == static_cast<DWORD>(got);
      size += written;
      budget.left -= std::min<std::uint64_t>(written, budget.left);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK)
      ok = false;
    if (file.Get() == INVALID_HANDLE_VALUE)
      return false;
  }
  // A plain rename first: the folder is mostly new, and a replacing rename
  // costs Wine milliseconds an entry.
  if (ok && (MoveFileExW(part.c_str(), path.c_str(), 0) ||
             MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)))
    return true;
  DeleteFileW(part.c_str());
  return false;
}

// folder joined with name, with backslashes only: a long-form folder
// ("\\?\...") takes no slashes.
std::wstring Under(const std::wstring& folder, const std::wstring& name) {
  std::wstring path = folder;
  JoinPath(path, name);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// The part file for the entry reaching `key`: "<key>.part", with ".part"
// added again while that names an entry or one of its folders, so that no
// entry is written over by a part file nor one put in place under another.
std::wstring PartKey(const std::wstring& key, const WindowsNames& taken) {
  std::wstring part = key + L".part";
  while (taken.count(part) != 0)
    part += L".part";
  return part;
}

// Unpacks the current entry; a file written whole is added to `unpacked`.
bool UnpackEntry(unzFile zip, const std::wstring& folder, const WindowsNames& taken,
                 WriteBudget& budget, std::vector<std::wstring>& unpacked) {
  unz_file_info64 info{};
  std::wstring name = EntryName(zip, info);
  if (!IsSafeEntryName(name))
    return false;
  const std::wstring key = EntryKey(name);
  const std::wstring target = Under(folder, key);
  wchar_t last = name.back();
  if (last == L'/' || last == L'\\')
    return CreateDirectories(target);
  size_t cut = target.rfind(L'\\');
  if (cut != std::wstring::npos && !CreateDirectories(target.substr(0, cut)))
    return false;
  if (!UnpackCurrent(zip, info, target, Under(folder, PartKey(key, taken)), budget))
    return false;
  unpacked.push_back(name);
  return true;
}

// Every entry read before anything is written: the sizes the entries declare
// against the limits, and the names they reach, which must differ as Windows
// compares them. `taken` gets each name and its folders. Entries the reader
// cannot reach are left to the unpacking, which counts them as skipped.
ArchiveRefusal SurveyEntries(unzFile zip, std::uint64_t entries, const ArchiveLimits& limits,
                             WindowsNames& taken) {
  if (entries > limits.maxEntries)
    return ArchiveRefusal::kTooManyEntries;
  std::uint64_t total = 0;
  WindowsNames names;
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
    const std::wstring name = EntryName(zip, info);
    if (!IsSafeEntryName(name))
      continue;  // skipped when unpacked
    const std::wstring key = EntryKey(name);
    if (!key.empty() && !names.insert(key).second)
      return ArchiveRefusal::kDuplicateName;
    for (size_t cut = key.find(L'\\'); cut != std::wstring::npos; cut = key.find(L'\\', cut + 1))
      taken.insert(key.substr(0, cut));
    taken.insert(key);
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
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"}) {
    if (stem == device)
      return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         IsDeviceDigit(stem[3]);
}

// The size and CRC-32 of a file as it is now; false when it cannot be read.
bool DigestFile(const std::wstring& path, std::uint64_t& size, std::uint32_t& crc) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE)
    return false;
  size = 0;
  uLong running = crc32(0L, Z_NULL, 0);
  std::vector<char> buffer(64 * 1024);
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    if (got == 0) {
      crc = static_cast<std::uint32_t>(running);
      return true;
    }
    size += got;
    running = crc32(running, reinterpret_cast<const Bytef*>(buffer.data()), got);
  }
  return false;
}

std::string ReadSmallFile(const std::wstring& path) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string text;
  if (file.Get() == INVALID_HANDLE_VALUE)
    return text;
  char buffer[4096];
  DWORD got = 0;
  while (text.size() < kMaxMarkBytes &&
         ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got != 0)
    text.append(buffer, got);
  return text;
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
  WindowsNames taken;
  out.refused = SurveyEntries(archive, global.number_entry, limits, taken);
  if (out.refused != ArchiveRefusal::kNone)
    return false;
  WriteBudget budget{limits.maxTotalBytes};
  for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
    if ((index == 0 ? unzGoToFirstFile(archive) : unzGoToNextFile(archive)) != UNZ_OK) {
      out.skipped += static_cast<size_t>(global.number_entry - index);
      break;
    }
    if (!UnpackEntry(archive, folder, taken, budget, out.unpacked))
      ++out.skipped;
  }
  return true;
}

std::vector<std::wstring> RequiredComponentFiles(const std::wstring& componentDir) {
  const bool sixtyFourBit = GetFileName(componentDir) == L"vemo64";
  return {L"onnxruntime.dll",   InferenceExeNameFor(sixtyFourBit), L"models/selfie.json",
          L"models/selfie.bin", L"models/blazeface-front.json",    L"models/blazeface-front.bin"};
}

bool WriteComponentMark(const std::wstring& componentDir, const std::vector<std::wstring>& files) {
  std::string text;
  for (const std::wstring& name : files) {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    if (!DigestFile(Under(componentDir, name), size, crc))
      return false;
    char digest[40];
    snprintf(digest, sizeof(digest), "%llu %08x ", static_cast<unsigned long long>(size), crc);
    text += digest + WStringToMultiByte(name, CP_UTF8) + "\n";
  }
  const std::wstring mark = Under(componentDir, kComponentCompleteMark);
  ScopedHandle file(CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file.Get() != INVALID_HANDLE_VALUE &&
         WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

namespace {

// The whole check: the mark lists every required file, and each file it
// lists has its size and CRC. Each file, the mark first, is stamped before
// it is read, so a change made during the check shows in its stamp.
bool ComponentMatchesMark(const std::wstring& componentDir, std::vector<FileStamp>& stamps) {
  const std::wstring mark = Under(componentDir, kComponentCompleteMark);
  const auto stamp = [&stamps](const std::wstring& path) {
    std::optional<FileStamp> now = StampOf(path);
    if (!now)
      return false;
    stamps.push_back(std::move(*now));
    return true;
  };
  if (!stamp(mark))
    return false;
  const std::string text = ReadSmallFile(mark);
  std::vector<std::wstring> listed;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      return false;  // cut off
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    char* rest = nullptr;
    const unsigned long long size = std::strtoull(line.c_str(), &rest, 10);
    if (rest == line.c_str() || *rest != ' ')
      return false;
    const char* crcText = rest + 1;
    const unsigned long crc = std::strtoul(crcText, &rest, 16);
    if (rest != crcText + 8 || *rest != ' ')
      return false;
    const std::wstring name = MultiByteToWString(std::string(rest + 1), CP_UTF8);
    const std::wstring path = Under(componentDir, name);
    std::uint64_t actualSize = 0;
    std::uint32_t actualCrc = 0;
    if (name.empty() || !stamp(path) || !DigestFile(path, actualSize, actualCrc) ||
        actualSize != size || actualCrc != crc)
      return false;
    listed.push_back(name);
  }
  for (const std::wstring& file : RequiredComponentFiles(componentDir)) {
    if (std::find(listed.begin(), listed.end(), file) == listed.end())
      return false;
  }
  return true;
}

// Component folders found whole, with the stamps of their mark and files:
// processing asks before every run, and reading the engine and its models
// each time is a good part of the wait for the first step.
struct CheckedComponents {
  std::mutex mutex;
  std::map<std::wstring, std::vector<FileStamp>> byFolder;
};

CheckedComponents& Checked() {
  static CheckedComponents checked;
  return checked;
}

}  // namespace

bool IsEngineComponentComplete(const std::wstring& componentDir) {
  CheckedComponents& checked = Checked();
  {
    std::lock_guard<std::mutex> lock(checked.mutex);
    auto found = checked.byFolder.find(componentDir);
    if (found != checked.byFolder.end()) {
      if (StampsHold(found->second))
        return true;
      checked.byFolder.erase(found);
    }
  }
  FILETIME checkedAt{};
  GetSystemTimeAsFileTime(&checkedAt);
  std::vector<FileStamp> stamps;
  if (!ComponentMatchesMark(componentDir, stamps))
    return false;
  const bool settled = std::all_of(stamps.begin(), stamps.end(), [&](const FileStamp& stamp) {
    return SettledBefore(stamp, checkedAt);
  });
  if (settled) {
    std::lock_guard<std::mutex> lock(checked.mutex);
    checked.byFolder[componentDir] = std::move(stamps);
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
  std::vector<std::wstring> files = report.unpacked;
  for (const std::wstring& file : RequiredComponentFiles(componentDir)) {
    if (!FileExists(Under(componentDir, file)))
      return false;
    if (std::find(files.begin(), files.end(), file) == files.end())
      files.push_back(file);
  }
  return WriteComponentMark(componentDir, files);
}
