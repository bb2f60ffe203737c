// Unpacking the engine archive into a scratch folder. The first byte picks the
// input's form: 0, the archive's bytes as they stand; otherwise entries
// ("name\0data\0" each, deflated when the byte is odd) packed by minizip, and
// when its bits 2-3 say so one entry (bits 4-7) damaged in both its headers:
// its CRC changed, its declared size one more than its data, or its method
// made bzip2. No unpacked file or folder ever lands outside the target
// folder, an archive refused for its size leaves the folder empty, the files
// in the folder are exactly those the report names as unpacked (a failed
// entry leaves nothing, not even a part file), a damaged entry is skipped,
// and a single entry with a plain name is unpacked with its bytes.
#include <minizip/zip.h>

#include <windows.h>

#include <set>

#include "engine/engine_archive.h"
#include "support.h"
#include "windows_names.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;
};

std::vector<Entry> SplitEntries(const uint8_t* data, size_t size) {
  std::vector<Entry> entries;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at < text.size() && entries.size() < 8) {
    size_t zero = text.find('\0', at);
    Entry entry;
    entry.name = text.substr(at, zero == std::string::npos ? std::string::npos : zero - at);
    at = zero == std::string::npos ? text.size() : zero + 1;
    zero = text.find('\0', at);
    entry.data = text.substr(at, zero == std::string::npos ? std::string::npos : zero - at);
    at = zero == std::string::npos ? text.size() : zero + 1;
    entries.push_back(entry);
  }
  return entries;
}

// The number of entries written.
size_t Pack(const fs::path& zip, const std::vector<Entry>& entries, bool deflate) {
  size_t written = 0;
  zipFile file = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
  FUZZ_CHECK(file != nullptr);
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    // Bit 11: the name is UTF-8.
    if (zipOpenNewFileInZip4_64(file, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0x800,
                                0) != ZIP_OK)
      continue;
    zipWriteInFileInZip(file, entry.data.data(), unsigned(entry.data.size()));
    written += zipCloseFileInZip(file) == ZIP_OK;
  }
  FUZZ_CHECK(zipClose(file, nullptr) == ZIP_OK);
  return written;
}

// Letters, digits, "_" and "-" in short components that name no device: a name
// every file system takes.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name.front() == '/' || name.back() == '/')
    return false;
  size_t component = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
                    (c == '/' && name[i - 1] != '/');
    component = c == '/' ? 0 : component + 1;
    if (!ok || component > 100)
      return false;
  }
  return fuzz::JudgeEntryName(std::wstring(name.begin(), name.end())) == fuzz::NameVerdict::kPlain;
}

enum class Damage { kNone, kCrc, kSize, kMethod };

uint32_t Read32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
    value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

void Write32(std::string& bytes, size_t at, uint32_t value, int width = 4) {
  for (int i = 0; i < width; ++i)
    bytes[at + i] = char(value >> (8 * i));
}

// Damages entry `index` of a minizip-written archive (no comment, no ZIP64)
// in its central and local headers, walking the central directory. False
// when there is no such entry or it is a folder entry, which has no data.
bool DamageEntry(std::string& zip, size_t index, Damage damage) {
  const size_t end = zip.rfind("PK\x05\x06");
  FUZZ_CHECK(end != std::string::npos && end + 22 <= zip.size());
  size_t central = Read32(zip, end + 16);
  for (size_t i = 0; i < index; ++i) {
    if (central + 46 > end)
      return false;
    central += 46 + (Read32(zip, central + 28) & 0xFFFF) + (Read32(zip, central + 30) & 0xFFFF) +
               (Read32(zip, central + 32) & 0xFFFF);
  }
  if (central + 46 > end)
    return false;
  const size_t local = Read32(zip, central + 42);
  FUZZ_CHECK(local + 30 <= central);
  const size_t nameLength = Read32(zip, central + 28) & 0xFFFF;
  const char last = nameLength ? zip[central + 46 + nameLength - 1] : '/';
  if (last == '/' || last == '\\')
    return false;
  switch (damage) {
    case Damage::kCrc:
      Write32(zip, central + 16, Read32(zip, central + 16) ^ 1);
      Write32(zip, local + 14, Read32(zip, local + 14) ^ 1);
      break;
    case Damage::kSize:
      Write32(zip, central + 24, Read32(zip, central + 24) + 1);
      Write32(zip, local + 22, Read32(zip, local + 22) + 1);
      break;
    case Damage::kMethod:
      Write32(zip, central + 10, 12, 2);
      Write32(zip, local + 8, 12, 2);
      break;
    case Damage::kNone:
      break;
  }
  return true;
}

// The files below `folder`, as relative paths with "/".
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file(ec))
      files.insert(it->path().lexically_relative(folder).generic_string());
  }
  FUZZ_CHECK(!ec);
  return files;
}

// Where the host keeps an entry name: its components without empty and "."
// ones, in UTF-8, joined with "/".
std::string HostName(const std::wstring& name) {
  std::string path;
  for (const std::wstring& part : fuzz::Components(name)) {
    if (part.empty() || part == L".")
      continue;
    char utf8[4096];
    const int length = WideCharToMultiByte(CP_UTF8, 0, part.c_str(), int(part.size()), utf8,
                                           sizeof(utf8), nullptr, nullptr);
    FUZZ_CHECK(length > 0);
    path += (path.empty() ? "" : "/") + std::string(utf8, size_t(length));
  }
  return path;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const fs::path zip = fuzz::Scratch() / "redist.zip";
  const fs::path root = fuzz::Scratch() / "root";
  const fs::path folder = root / "component";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root);
  std::vector<Entry> entries;
  size_t packed = 0;
  bool damaged = false;
  if (data[0] == 0) {
    fuzz::WriteFile(zip, data + 1, size - 1);
  } else {
    entries = SplitEntries(data + 1, size - 1);
    packed = Pack(zip, entries, data[0] & 1);
    const Damage damage = Damage((data[0] >> 2) & 3);
    if (damage != Damage::kNone) {
      std::string bytes = ReadAll(zip);
      damaged = DamageEntry(bytes, data[0] >> 4, damage);
      fuzz::WriteFile(zip, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }

  // Only an archive that cannot be opened (minizip refuses an empty one) or
  // that passes a limit (packed entries are far too small to) fails the whole.
  UnzipReport report;
  const bool unpacked = UnzipAll(fuzz::Wide(zip), fuzz::Wide(folder), &report);
  FUZZ_CHECK(unpacked || packed == 0);
  if (report.refused != ArchiveRefusal::kNone)
    FUZZ_CHECK(!unpacked && fs::is_empty(folder, ec) && !ec);

  // The folder is the only thing in root, and nothing below it is a link.
  // Names the host cannot take (too long) are failures of the entry, never
  // errors of the walk.
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec))
    FUZZ_CHECK(entry.path() == folder);
  FUZZ_CHECK(!ec);
  if (!unpacked)
    return 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    FUZZ_CHECK(!it->is_symlink(ec));
  FUZZ_CHECK(!ec);

  std::set<std::string> named;
  for (const std::wstring& name : report.unpacked)
    named.insert(HostName(name));
  FUZZ_CHECK(FilesBelow(folder) == named);
  FUZZ_CHECK(!damaged || report.skipped >= 1);
  if (damaged)
    return 0;

  if (entries.size() == 1 && IsPlainName(entries[0].name)) {
    const fs::path file = folder / entries[0].name;
    FUZZ_CHECK(fs::is_regular_file(file, ec));
    FUZZ_CHECK(ReadAll(file) == entries[0].data);
  }
  return 0;
}
