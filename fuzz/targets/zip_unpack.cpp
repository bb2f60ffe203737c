// Unpacking the engine archive into a scratch folder. The first byte picks the
// input's form: 0, the archive's bytes as they stand; otherwise entries
// ("name\0data\0" each, deflated when the byte is odd) packed by minizip. No
// unpacked file or folder ever lands outside the target folder, an archive
// refused for its size leaves the folder empty, and a single entry with a
// plain name is unpacked with its bytes.
#include <minizip/zip.h>

#include <windows.h>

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
  if (data[0] == 0) {
    fuzz::WriteFile(zip, data + 1, size - 1);
  } else {
    entries = SplitEntries(data + 1, size - 1);
    packed = Pack(zip, entries, data[0] & 1);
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

  if (entries.size() == 1 && IsPlainName(entries[0].name)) {
    const fs::path file = folder / entries[0].name;
    FUZZ_CHECK(fs::is_regular_file(file, ec));
    FUZZ_CHECK(ReadAll(file) == entries[0].data);
  }
  return 0;
}
