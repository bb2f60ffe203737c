// Unpacking the engine archive into a scratch folder. The first byte picks the
// input's form: 0, the archive's bytes as they stand; otherwise entries
// ("name\0data\0" each, deflated when the byte is odd; a name may be made
// from an earlier one, see NameOf) packed by minizip, and
// when its bits 2-3 say so one entry (bits 4-7) damaged in both its headers:
// its CRC changed, its declared size one more than its data, or its method
// made bzip2. No unpacked file or folder ever lands outside the target
// folder, an archive refused for its size leaves the folder empty, the files
// in the folder are exactly those the report names as unpacked, as Windows
// compares names (a failed entry leaves nothing, not even a part file), a
// damaged entry is skipped, two plain names of one path (in any case) refuse
// the archive, and plain file entries of which none is another's folder are
// all unpacked with their bytes.
#include <minizip/zip.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <iterator>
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

// Tails a name may be given: none, its part file's, its folder entry's, a
// name inside it, names Windows shortens to it, the component's extensions.
const char* const kTails[] = {"", ".part", "/", "/x", ".", " ", ".json", ".bin"};

// A name "\x01 k c t rest" is the name of entry k as the input gives it (k
// counted modulo the entries; bit 7 of k: in upper case) without its last c - 1
// characters (modulo its length and one), followed by tail t - 1 (modulo the
// tails) and rest: names that meet another entry's, before or after it, in
// its part file's name or in another case, are a byte away.
std::string NameOf(const std::string& raw, const std::vector<Entry>& entries) {
  if (raw.size() < 4 || raw[0] != '\x01')
    return raw;
  std::string name = entries[uint8_t(raw[1] & 0x7F) % entries.size()].name;
  name.resize(name.size() - (uint8_t(raw[2]) - 1u) % (name.size() + 1));
  if (raw[1] & 0x80) {
    for (char& c : name)
      c = char(toupper(static_cast<unsigned char>(c)));
  }
  return name + kTails[(uint8_t(raw[3]) - 1u) % std::size(kTails)] + raw.substr(4);
}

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
  std::vector<Entry> made = entries;
  for (Entry& entry : made)
    entry.name = NameOf(entry.name, entries);
  return made;
}

// The entries written.
std::vector<Entry> Pack(const fs::path& zip, const std::vector<Entry>& entries, bool deflate) {
  std::vector<Entry> written;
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
    if (zipCloseFileInZip(file) == ZIP_OK)
      written.push_back(entry);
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

std::wstring FromUtf8(const std::string& text) {
  if (text.empty())
    return L"";
  std::wstring wide(text.size(), L'\0');
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
  FUZZ_CHECK(length > 0);
  wide.resize(size_t(length));
  return wide;
}

// Names as Windows compares them: ignoring case.
struct WindowsLess {
  bool operator()(const std::string& a, const std::string& b) const {
    const std::wstring left = FromUtf8(a), right = FromUtf8(b);
    return CompareStringOrdinal(left.c_str(), int(left.size()), right.c_str(), int(right.size()),
                                TRUE) == CSTR_LESS_THAN;
  }
};
using WindowsSet = std::set<std::string, WindowsLess>;

// The path an entry name reaches, by the naming model: its components without
// empty and "." ones, joined with "/"; "" for a name the model finds unsafe.
std::string Reached(const std::string& name) {
  const std::wstring wide = FromUtf8(name);
  return fuzz::JudgeEntryName(wide) == fuzz::NameVerdict::kUnsafe ? "" : HostName(wide);
}

// A file entry of plain components, short enough for the host.
bool IsPlainFile(const std::string& name) {
  if (name.empty() || name.size() > 200 || name.back() == '/' || name.back() == '\\' ||
      fuzz::JudgeEntryName(FromUtf8(name)) != fuzz::NameVerdict::kPlain)
    return false;
  for (const std::wstring& part : fuzz::Components(FromUtf8(name))) {
    if (part.size() > 60)
      return false;
  }
  return true;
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
    entries = Pack(zip, SplitEntries(data + 1, size - 1), data[0] & 1);
    packed = entries.size();
    const Damage damage = Damage((data[0] >> 2) & 3);
    if (damage != Damage::kNone) {
      std::string bytes = ReadAll(zip);
      damaged = DamageEntry(bytes, data[0] >> 4, damage);
      fuzz::WriteFile(zip, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }

  // Two entries that reach one path as Windows compares names: two plain
  // names must be refused, and only names the model does not find unsafe may
  // be. Plain file entries that are no folder of another are all written.
  bool plainTwice = false, reachedTwice = false, plainFiles = !entries.empty();
  WindowsSet plain, reached, folders;
  for (const Entry& entry : entries) {
    const std::string path = Reached(entry.name);
    const bool isPlain = fuzz::JudgeEntryName(FromUtf8(entry.name)) == fuzz::NameVerdict::kPlain;
    plainFiles = plainFiles && IsPlainFile(entry.name);
    if (path.empty())
      continue;
    reachedTwice = !reached.insert(path).second || reachedTwice;
    if (isPlain)
      plainTwice = !plain.insert(path).second || plainTwice;
    for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1))
      folders.insert(path.substr(0, cut));
  }
  for (const std::string& path : plain)
    plainFiles = plainFiles && folders.count(path) == 0;

  // Only an archive that cannot be opened (minizip refuses an empty one), that
  // passes a limit (packed entries are far too small to) or that names one
  // path twice fails the whole.
  UnzipReport report;
  const bool unpacked = UnzipAll(fuzz::Wide(zip), fuzz::Wide(folder), &report);
  FUZZ_CHECK(unpacked || packed == 0 || report.refused == ArchiveRefusal::kDuplicateName);
  if (report.refused != ArchiveRefusal::kNone)
    FUZZ_CHECK(!unpacked && fs::is_empty(folder, ec) && !ec);
  if (plainTwice)
    FUZZ_CHECK(report.refused == ArchiveRefusal::kDuplicateName);
  if (report.refused == ArchiveRefusal::kDuplicateName)
    FUZZ_CHECK(data[0] == 0 || reachedTwice);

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

  // The folder keeps the case a name was first written in.
  WindowsSet named;
  for (const std::wstring& name : report.unpacked)
    named.insert(HostName(name));
  const std::set<std::string> below = FilesBelow(folder);
  const WindowsSet files(below.begin(), below.end());
  FUZZ_CHECK(files.size() == below.size() && files.size() == named.size() &&
             std::equal(files.begin(), files.end(), named.begin(),
                        [](const std::string& a, const std::string& b) {
                          return !WindowsLess()(a, b) && !WindowsLess()(b, a);
                        }));
  FUZZ_CHECK(!damaged || report.skipped >= 1);
  if (damaged)
    return 0;

  if (entries.size() == 1 && IsPlainName(entries[0].name)) {
    const fs::path file = folder / entries[0].name;
    FUZZ_CHECK(fs::is_regular_file(file, ec));
    FUZZ_CHECK(ReadAll(file) == entries[0].data);
  }
  if (plainFiles) {
    FUZZ_CHECK(report.skipped == 0 && report.unpacked.size() == entries.size());
    for (const Entry& entry : entries) {
      const std::wstring path = fuzz::Wide(folder) + L"/" + FromUtf8(entry.name);
      FUZZ_CHECK(ReadAll(CompatHostPath(path.c_str())) == entry.data);
    }
  }
  return 0;
}
