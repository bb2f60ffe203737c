// Unpacking of the engine component's archive: entries in sub-folders and
// with UTF-8 names, hostile names that would leave the folder or reach a
// device, a damaged entry, archives over the limits and archives that cannot
// be read.
#include <gtest/gtest.h>

#include <minizip/zip.h>
// After zip.h, which brings the zlib macros it uses.
#include <minizip/iowin32.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "core/text.h"
#include "engine/engine_archive.h"
#include "test_files.h"
#include "wine_share.h"

namespace {

struct Entry {
  std::string name;  // UTF-8
  std::string bytes;
};

// Stored (not compressed) entries, so a test can find and damage the bytes;
// names are flagged UTF-8.
void MakeZip(const std::wstring& path, const std::vector<Entry>& entries) {
  zlib_filefunc64_def io;
  fill_win32_filefunc64W(&io);
  zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  ASSERT_NE(zip, nullptr);
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   0, 0, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                   0, 0, 0x800),
              ZIP_OK)
        << entry.name;
    ASSERT_EQ(
        zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())),
        ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::wstring Under(const std::wstring& folder, const std::wstring& name) {
  std::wstring path = folder;
  return JoinPath(path, name);
}

TEST(EngineArchive, SafeEntryNames) {
  struct Row {
    const wchar_t* name;
    bool safe;
  } rows[] = {
      {L"onnxruntime.dll", true},
      {L"models/selfie.json", true},
      {L"models/", true},
      {L"a/./b.txt", true},
      {L"a..b/c", true},
      {L"console.txt", true},
      {L"models/nul_model.json", true},
      {L"COM10", true},
      {L"LPT0.txt", true},
      {L"auxiliary/x", true},
      {L"", false},
      {L"../x.dll", false},
      {L"..\\x.dll", false},
      {L"models/../../x.dll", false},
      {L"models/..", false},
      {L"..", false},
      {L"/etc/x", false},
      {L"\\x.dll", false},
      {L"C:/x.dll", false},
      {L"C:x.dll", false},
      // Streams
      {L"onnxruntime.dll:stream", false},
      {L"models/selfie.bin::$DATA", false},
      // Names Windows shortens to another name
      {L"a..b/c..", false},
      {L"onnxruntime.dll.", false},
      {L"onnxruntime.dll ", false},
      {L"models./selfie.json", false},
      {L"models /selfie.json", false},
      {L"...", false},
      {L"  ", false},
      // Devices, with or without an extension, in any case and any part
      {L"CON", false},
      {L"nul.txt", false},
      {L"Aux.tar.gz", false},
      {L"prn", false},
      {L"COM1", false},
      {L"lpt9.bin", false},
      {L"models/AUX.json", false},
      {L"con/selfie.json", false},
      {L"models\\Com3\\x", false},
      {L"NUL .txt", false},
      {L"COM\u00B9", false},
      {L"lpt\u00B3.log", false},
      // The console and the clock
      {L"CONIN$", false},
      {L"conout$.txt", false},
      {L"models/Clock$", false},
      {L"CONIN$x", true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(IsSafeEntryName(row.name), row.safe) << row.name;
}

// Sets a field of entry `index` (counted from 0) in both its headers: the
// central directory's at `central` and the local header's at `local`, bytes
// from each header's start.
void PatchEntry(std::string& zip, size_t index, size_t central, size_t local, std::uint32_t value,
                int bytes) {
  const struct {
    const char* signature;
    size_t offset;
  } headers[] = {{"PK\x01\x02", central}, {"PK\x03\x04", local}};
  for (const auto& header : headers) {
    size_t at = 0;
    for (size_t i = 0; i <= index; ++i) {
      at = zip.find(header.signature, i == 0 ? 0 : at + 4);
      ASSERT_NE(at, std::string::npos);
    }
    for (int byte = 0; byte < bytes; ++byte)
      zip[at + header.offset + byte] = static_cast<char>(value >> (8 * byte));
  }
}

// Entries the ZIP reader would hand out whole without their check: the
// first entry is made to lie, the second stays whole. Nothing of a refused
// entry is left, not even its part file.
TEST(EngineArchive, EntriesThatCannotBeCheckedAreRefused) {
  const std::wstring work = WinPath(FreshWorkDir("archive_unchecked"));
  const std::string bytes(64 * 1024, 'B');
  struct Row {
    const char* name;
    size_t central, local;  // the field's offset in each header
    std::uint32_t value;
    int width;
    ArchiveLimits limits;
  } rows[] = {
      {"data ends before its declared size", 24, 22, 64 * 1024 + 100, 4, {}},
      {"data ends at a declared size of zero", 24, 22, 0, 4, {}},
      {"bzip2 (method 12)", 10, 8, 12, 2, {}},
      {"bzip2 declaring 10 bytes, past the cap in all", 10, 8, 12, 2, {1024, 1024, 1024}},
      {"a method that does not exist", 10, 8, 99, 2, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring zip = Under(work, L"redist.zip");
    MakeZip(zip, {{"lying.bin", bytes}, {"whole.bin", "WHOLE"}});
    std::string archive = ReadBytes(zip);
    PatchEntry(archive, 0, row.central, row.local, row.value, row.width);
    if (row.limits.maxTotalBytes < bytes.size())
      PatchEntry(archive, 0, 24, 22, 10, 4);  // declares 10 bytes
    WriteBytes(zip, archive);
    const std::wstring target = Under(work, L"out");
    RemoveTree(target);
    UnzipReport report;
    EXPECT_TRUE(UnzipAll(zip, target, &report, row.limits));
    EXPECT_EQ(report.skipped, 1u);
    EXPECT_FALSE(FileExists(Under(target, L"lying.bin")));
    EXPECT_FALSE(FileExists(Under(target, L"lying.bin.part")));
    EXPECT_EQ(ReadBytes(Under(target, L"whole.bin")), "WHOLE");
    EXPECT_EQ(report.unpacked, std::vector<std::wstring>{L"whole.bin"});
  }
}

TEST(EngineArchive, UnpacksEveryEntryIntoTheFolder) {
  const std::wstring work = WinPath(FreshWorkDir("archive_unpack"));
  const std::wstring zip = Under(work, L"redist.zip");
  MakeZip(zip, {{"onnxruntime.dll", "runtime"},
                {"models/", ""},
                {"models/deep/face.xml", "<face/>"},
                {"\xE8\xAF\xB4\xE6\x98\x8E.txt", "notes"},  // 说明.txt
                {"empty.bin", ""}});
  const std::wstring target = Under(work, L"vemo32");
  EXPECT_TRUE(UnzipAll(zip, target));
  EXPECT_EQ(ReadBytes(Under(target, L"onnxruntime.dll")), "runtime");
  EXPECT_EQ(ReadBytes(Under(target, L"models/deep/face.xml")), "<face/>");
  EXPECT_EQ(ReadBytes(Under(target, L"说明.txt")), "notes");
  EXPECT_TRUE(FileExists(Under(target, L"empty.bin")));
}

// The component's own step: redist.zip unpacked beside itself, complete only
// when every entry came out and the engine's files are there.
TEST(EngineArchive, ComponentIsCompleteOnlyWhenWhollyUnpacked) {
  const std::wstring work = WinPath(FreshWorkDir("archive_component"));
  const std::vector<Entry> whole = {{"onnxruntime.dll", "runtime"},
                                    {"inference64_5.exe", "ENGINE-BYTES"},
                                    {"models/selfie.json", "{}"},
                                    {"models/selfie.bin", "PERSON"},
                                    {"models/blazeface-front.json", "{}"},
                                    {"models/blazeface-front.bin", "FACE"},
                                    {"models/extra.bin", "EXTRA-ENTRY-BYTES"}};
  struct Row {
    const char* name;
    std::vector<Entry> entries;
    const char* damage;  // bytes of an entry made not to match its CRC
    bool staleMark;      // a mark left by an earlier unpack
    bool complete;
  } rows[] = {
      {"whole", whole, nullptr, false, true},
      {"whole over an earlier one", whole, nullptr, true, true},
      {"a damaged entry", whole, "EXTRA-ENTRY-BYTES", true, false},
      {"the engine missing",
       {whole[0], whole[2], whole[3], whole[4], whole[5]},
       nullptr,
       true,
       false},
      {"a model missing", {whole[0], whole[1], whole[2], whole[4], whole[5]}, nullptr, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring component = Under(work, L"vemo64");
    RemoveTree(component);
    ASSERT_TRUE(CreateDirectories(component));
    const std::wstring zip = Under(component, L"redist.zip");
    MakeZip(zip, row.entries);
    if (row.damage) {
      std::string bytes = ReadBytes(zip);
      size_t at = bytes.find(row.damage);
      ASSERT_NE(at, std::string::npos);
      bytes[at] = 'X';
      WriteBytes(zip, bytes);
    }
    if (row.staleMark)
      WriteBytes(Under(component, kComponentCompleteMark), "");
    EXPECT_EQ(ExtractEngineArchive(component), row.complete);
    EXPECT_EQ(IsEngineComponentComplete(component), row.complete);
    EXPECT_EQ(FileExists(Under(component, kComponentCompleteMark)), row.complete);
    EXPECT_EQ(ReadBytes(Under(component, L"models/selfie.json")), "{}");
  }
  // On a network share, in both forms of its path.
  WineShare share(L"lumidor_component_" + std::to_wstring(GetCurrentProcessId()));
  if (share.Available()) {
    const struct {
      std::wstring component;
      std::wstring local;  // the same folder through the Z: drive
    } shared[] = {{share.Unc() + L"\\vemo64", share.Local() + L"\\vemo64"},
                  {share.LongUnc() + L"\\sub\\vemo64", share.Local() + L"\\sub\\vemo64"}};
    for (const auto& row : shared) {
      WriteBytes(Under(row.local, L"redist.zip"), "");
      MakeZip(Under(row.local, L"redist.zip"), whole);
      EXPECT_TRUE(ExtractEngineArchive(row.component)) << row.component;
      EXPECT_TRUE(IsEngineComponentComplete(row.component)) << row.component;
      EXPECT_EQ(ReadBytes(Under(row.local, L"models/selfie.json")), "{}");
    }
  }
  // The 32-bit component needs the 32-bit engine.
  EXPECT_EQ(RequiredComponentFiles(Under(work, L"vemo32"))[1], L"inference_5.exe");
  EXPECT_EQ(RequiredComponentFiles(Under(work, L"vemo64"))[1], L"inference64_5.exe");
}

// A component damaged after it was unpacked, or by an unpack of an older
// kind, is not complete and is unpacked again; an archive whose engine entry
// ends early never makes one complete.
TEST(EngineArchive, ComponentDamagedSinceIsUnpackedAgain) {
  const std::wstring work = WinPath(FreshWorkDir("archive_damaged_component"));
  const std::wstring component = Under(work, L"vemo64");
  const std::wstring engine = Under(component, L"inference64_5.exe");
  const std::string engineBytes(5000, 'E');
  const std::vector<Entry> whole = {
      {"onnxruntime.dll", "runtime"},        {"inference64_5.exe", engineBytes},
      {"models/selfie.json", "{}"},          {"models/selfie.bin", "PERSON"},
      {"models/blazeface-front.json", "{}"}, {"models/blazeface-front.bin", "FACE"}};
  const std::wstring mark = Under(component, kComponentCompleteMark);
  struct Row {
    const char* name;
    std::function<void()> damage;
  } rows[] = {
      {"the engine cut short", [&] { WriteBytes(engine, engineBytes.substr(0, 4096)); }},
      {"a byte of the engine changed", [&] { WriteBytes(engine, std::string(4999, 'E') + "X"); }},
      {"a model removed", [&] { DeleteFileW(Under(component, L"models/selfie.bin").c_str()); }},
      {"an empty mark", [&] { WriteBytes(mark, ""); }},
      {"a mark cut in a line", [&] { WriteBytes(mark, ReadBytes(mark).substr(0, 30)); }},
      {"a mark without the engine",
       [&] {
         std::string text = ReadBytes(mark);
         size_t at = text.find(" inference64_5.exe\n");
         ASSERT_NE(at, std::string::npos);
         size_t start = text.rfind('\n', at);
         start = start == std::string::npos ? 0 : start + 1;
         WriteBytes(mark, text.erase(start, at + 19 - start));
       }},
  };
  ASSERT_TRUE(CreateDirectories(component));
  MakeZip(Under(component, L"redist.zip"), whole);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(ExtractEngineArchive(component));
    ASSERT_TRUE(IsEngineComponentComplete(component));
    row.damage();
    EXPECT_FALSE(IsEngineComponentComplete(component));
    EXPECT_TRUE(ExtractEngineArchive(component));
    EXPECT_TRUE(IsEngineComponentComplete(component));
    EXPECT_EQ(ReadBytes(engine), engineBytes);
  }
  // The engine entry declares more than its data holds.
  std::string archive = ReadBytes(Under(component, L"redist.zip"));
  PatchEntry(archive, 1, 24, 22, 5386279, 4);
  WriteBytes(Under(component, L"redist.zip"), archive);
  EXPECT_FALSE(ExtractEngineArchive(component));
  EXPECT_FALSE(IsEngineComponentComplete(component));
  EXPECT_FALSE(FileExists(mark));
}

// Sets a file's write time an hour back, as of a component unpacked long ago.
void WrittenAnHourAgo(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
  time.QuadPart -= 3600ull * 10000000;
  const FILETIME before{time.LowPart, time.HighPart};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &before));
  CloseHandle(file);
}

// A component found whole is not read again while its mark and files keep
// their sizes and write times (a file held open without sharing still
// counts); any file changed, removed or added to the mark since is found and
// the whole check runs again. Files written just before a check are read
// again at the next one, however they look.
TEST(EngineArchive, ComponentFoundWholeIsReadAgainOnlyWhenAFileChanged) {
  const std::wstring work = WinPath(FreshWorkDir("archive_checked_component"));
  const std::wstring component = Under(work, L"vemo64");
  const std::wstring engine = Under(component, L"inference64_5.exe");
  const std::wstring mark = Under(component, kComponentCompleteMark);
  const std::string engineBytes(5000, 'E');
  const std::vector<Entry> whole = {
      {"onnxruntime.dll", "runtime"},        {"inference64_5.exe", engineBytes},
      {"models/selfie.json", "{}"},          {"models/selfie.bin", "PERSON"},
      {"models/blazeface-front.json", "{}"}, {"models/blazeface-front.bin", "FACE"}};
  const std::vector<std::wstring> files = {mark,
                                           engine,
                                           Under(component, L"onnxruntime.dll"),
                                           Under(component, L"models/selfie.json"),
                                           Under(component, L"models/selfie.bin"),
                                           Under(component, L"models/blazeface-front.json"),
                                           Under(component, L"models/blazeface-front.bin")};
  ASSERT_TRUE(CreateDirectories(component));
  MakeZip(Under(component, L"redist.zip"), whole);
  const auto unpackedLongAgo = [&] {
    ASSERT_TRUE(ExtractEngineArchive(component));
    for (const std::wstring& file : files)
      WrittenAnHourAgo(file);
  };

  // Fresh files: read at every check.
  ASSERT_TRUE(ExtractEngineArchive(component));
  ASSERT_TRUE(IsEngineComponentComplete(component));
  {
    HANDLE held = CreateFileW(engine.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(IsEngineComponentComplete(component));
    CloseHandle(held);
  }

  unpackedLongAgo();
  ASSERT_TRUE(IsEngineComponentComplete(component));
  {
    HANDLE held = CreateFileW(engine.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(IsEngineComponentComplete(component));
    CloseHandle(held);
  }

  struct Row {
    const char* name;
    std::function<void()> change;
  } rows[] = {
      {"a byte of the engine changed", [&] { WriteBytes(engine, std::string(4999, 'E') + "X"); }},
      {"the engine cut short", [&] { WriteBytes(engine, engineBytes.substr(0, 4096)); }},
      {"a model removed", [&] { DeleteFileW(Under(component, L"models/selfie.bin").c_str()); }},
      {"an empty mark", [&] { WriteBytes(mark, ""); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    unpackedLongAgo();
    ASSERT_TRUE(IsEngineComponentComplete(component));
    row.change();
    EXPECT_FALSE(IsEngineComponentComplete(component));
  }
}

// The files below `folder`, as relative paths with "/".
std::vector<std::wstring> FilesBelow(const std::wstring& folder) {
  std::vector<std::wstring> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files.push_back(entry.path().lexically_relative(folder).generic_wstring());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Two entries that reach one file or folder as Windows compares names refuse
// the archive before anything is written: the later one would replace the
// first, and the component would be counted whole with the wrong bytes.
TEST(EngineArchive, NamesOfOnePathRefuseTheArchive) {
  const std::wstring work = WinPath(FreshWorkDir("archive_duplicates"));
  struct Row {
    const char* first;
    const char* second;
  } rows[] = {
      {"models/selfie.bin", "models/selfie.bin"},
      {"models/selfie.bin", "MODELS/SELFIE.BIN"},
      {"models/selfie.bin", "Models\\Selfie.bin"},
      {"models/selfie.bin", "models/./selfie.bin"},
      {"models/selfie.bin", "models//selfie.bin"},
      {"\xC3\xA9t\xC3\xA9.bin", "\xC3\x89T\xC3\x89.BIN"},  // été.bin, ÉTÉ.BIN
      {"models/", "MODELS/"},
      {"models", "models/"},
  };
  const std::vector<Entry> whole = {{"onnxruntime.dll", "runtime"},
                                    {"inference64_5.exe", "ENGINE-BYTES"},
                                    {"models/selfie.json", "{}"},
                                    {"models/blazeface-front.json", "{}"},
                                    {"models/blazeface-front.bin", "FACE"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.first) + " and " + row.second);
    const std::wstring component = Under(work, L"vemo64");
    RemoveTree(component);
    ASSERT_TRUE(CreateDirectories(component));
    std::vector<Entry> entries = whole;
    const auto bytes = [](const std::string& name, const char* data) {
      return name.back() == '/' ? "" : data;  // a folder entry has none
    };
    entries.insert(entries.begin() + 2, {row.first, bytes(row.first, "PERSON")});
    entries.push_back({row.second, bytes(row.second, "OTHER")});
    const std::wstring zip = Under(component, L"redist.zip");
    MakeZip(zip, entries);
    const std::wstring target = Under(work, L"out");
    RemoveTree(target);
    UnzipReport report;
    EXPECT_FALSE(UnzipAll(zip, target, &report));
    EXPECT_EQ(report.refused, ArchiveRefusal::kDuplicateName);
    EXPECT_TRUE(report.unpacked.empty());
    EXPECT_TRUE(FilesBelow(target).empty());
    // The component's own step installs nothing and marks nothing.
    EXPECT_FALSE(ExtractEngineArchive(component));
    EXPECT_FALSE(IsEngineComponentComplete(component));
    EXPECT_EQ(FilesBelow(component), std::vector<std::wstring>{L"redist.zip"});
  }
}

// No entry is written over by another's part file, nor is its part file put
// in place over another: an entry "X.part" before or after "X", or "X.part"
// as a folder, comes out with its own bytes.
TEST(EngineArchive, PartFilesMeetNoEntry) {
  const std::wstring work = WinPath(FreshWorkDir("archive_part_names"));
  const std::vector<std::vector<Entry>> rows = {
      {{"X.part", "part entry"}, {"X", "x entry"}},
      {{"X", "x entry"}, {"X.part", "part entry"}},
      {{"x.PART", "part entry"}, {"X", "x entry"}},
      {{"X.part", "part entry"}, {"X.part.part", "second"}, {"X", "x entry"}},
      {{"X.part/inner.bin", "inner"}, {"X", "x entry"}},
      {{"models/selfie.bin.part", "part entry"}, {"models/selfie.bin", "PERSON"}},
  };
  for (const std::vector<Entry>& entries : rows) {
    SCOPED_TRACE(entries[0].name);
    const std::wstring zip = Under(work, L"redist.zip");
    MakeZip(zip, entries);
    const std::wstring target = Under(work, L"out");
    RemoveTree(target);
    UnzipReport report;
    EXPECT_TRUE(UnzipAll(zip, target, &report));
    EXPECT_EQ(report.skipped, 0u);
    EXPECT_EQ(report.unpacked.size(), entries.size());
    std::vector<std::wstring> names;
    for (const Entry& entry : entries) {
      const std::wstring name = MultiByteToWString(entry.name, CP_UTF8);
      EXPECT_EQ(ReadBytes(Under(target, name)), entry.bytes) << entry.name;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FilesBelow(target), names);
  }
}

TEST(EngineArchive, HostileNamesAreSkippedAndTheRestUnpacked) {
  const std::wstring work = WinPath(FreshWorkDir("archive_hostile"));
  const std::wstring zip = Under(work, L"redist.zip");
  MakeZip(zip, {{"../escape1.txt", "x"},
                {"..\\escape2.txt", "x"},
                {"models/../../escape3.txt", "x"},
                {"/escape4.txt", "x"},
                {"Z:/escape5.txt", "x"},
                {"kept.txt:stream", "x"},
                {".. /escape6.txt", "x"},
                {"nul.txt", "x"},
                {"models/COM1.json", "x"},
                {"kept.txt.", "x"},
                {"kept.txt", "kept"}});
  const std::wstring target = Under(work, L"inner/vemo32");
  UnzipReport report;
  EXPECT_TRUE(UnzipAll(zip, target, &report));
  EXPECT_EQ(report.skipped, 10u);
  EXPECT_EQ(ReadBytes(Under(target, L"kept.txt")), "kept");
  for (const wchar_t* escaped : {L"escape1.txt", L"escape2.txt", L"escape3.txt", L"escape6.txt"}) {
    EXPECT_FALSE(FileExists(Under(work, std::wstring(L"inner/") + escaped))) << escaped;
    EXPECT_FALSE(FileExists(Under(work, escaped))) << escaped;
  }
  EXPECT_FALSE(FileExists(L"Z:/escape4.txt"));
  EXPECT_FALSE(FileExists(L"Z:/escape5.txt"));
}

TEST(EngineArchive, DamagedEntryIsLeftOutAndTheOthersUnpacked) {
  const std::wstring work = WinPath(FreshWorkDir("archive_damaged"));
  const std::wstring zip = Under(work, L"redist.zip");
  MakeZip(zip, {{"damaged.bin", "DAMAGED-ENTRY-CONTENT"}, {"whole.bin", "WHOLE"}});
  std::string bytes = ReadBytes(zip);
  size_t at = bytes.find("DAMAGED-ENTRY-CONTENT");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';  // the stored CRC no longer matches
  WriteBytes(zip, bytes);

  const std::wstring target = Under(work, L"out");
  EXPECT_TRUE(UnzipAll(zip, target));
  EXPECT_EQ(ReadBytes(Under(target, L"whole.bin")), "WHOLE");
  EXPECT_FALSE(FileExists(Under(target, L"damaged.bin")));  // no half-checked file
}

// Sets the uncompressed size that the central directory declares for entry
// `index` (counted from 0).
void DeclareSize(std::string& zip, size_t index, std::uint32_t size) {
  size_t at = 0;
  for (size_t i = 0; i <= index; ++i) {
    at = zip.find("PK\x01\x02", i == 0 ? 0 : at + 4);
    ASSERT_NE(at, std::string::npos);
  }
  for (int byte = 0; byte < 4; ++byte)
    zip[at + 24 + byte] = static_cast<char>(size >> (8 * byte));
}

// An archive over a limit is refused whole, with the limit named, before any
// entry is written; an archive at the limits is not.
TEST(EngineArchive, ArchivesOverTheLimitsAreRefused) {
  const std::wstring work = WinPath(FreshWorkDir("archive_limits"));
  const ArchiveLimits limits;
  ASSERT_EQ(limits.maxEntries, 1024u);
  ASSERT_EQ(limits.maxEntryBytes, 256u << 20);
  ASSERT_EQ(limits.maxTotalBytes, 1u << 30);
  auto entries = [](size_t count) {
    std::vector<Entry> list;
    for (size_t i = 0; i < count; ++i)
      list.push_back({"e" + std::to_string(i) + ".bin", "x"});
    return list;
  };
  const std::uint32_t cap = 256u << 20;
  struct Row {
    const char* name;
    size_t entries;
    std::vector<std::pair<size_t, std::uint32_t>> declared;  // entry, size
    ArchiveRefusal refused;
  } rows[] = {
      {"1025 entries", 1025, {}, ArchiveRefusal::kTooManyEntries},
      {"an entry of 256 MiB and a byte", 3, {{1, cap + 1}}, ArchiveRefusal::kEntryTooLarge},
      {"five entries of 256 MiB",
       6,
       {{0, cap}, {1, cap}, {2, cap}, {3, cap}, {5, cap}},
       ArchiveRefusal::kTooLargeInAll},
      {"1024 entries", 1024, {}, ArchiveRefusal::kNone},
      {"entries of 1 GiB in all",
       5,
       {{0, cap}, {1, cap}, {3, cap}, {4, cap - 1}},  // and e2.bin's byte
       ArchiveRefusal::kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring zip = Under(work, L"redist.zip");
    MakeZip(zip, entries(row.entries));
    std::string bytes = ReadBytes(zip);
    for (const auto& [index, size] : row.declared)
      DeclareSize(bytes, index, size);
    WriteBytes(zip, bytes);
    const std::wstring target = Under(work, L"out");
    RemoveTree(target);
    UnzipReport report;
    EXPECT_EQ(UnzipAll(zip, target, &report), row.refused == ArchiveRefusal::kNone);
    EXPECT_EQ(report.refused, row.refused);
    // Refused: nothing written. Taken: the entries whose declared size is
    // wrong fail their check and are skipped, the others come out.
    const size_t damaged = row.refused == ArchiveRefusal::kNone ? row.declared.size() : 0;
    EXPECT_EQ(report.skipped, damaged);
    EXPECT_EQ(FileExists(Under(target, L"e2.bin")), row.refused == ArchiveRefusal::kNone);
  }
}

TEST(EngineArchive, ArchivesThatCannotBeRead) {
  const std::wstring work = WinPath(FreshWorkDir("archive_unreadable"));
  WriteBytes(Under(work, L"garbage.zip"), "this is not a zip archive");
  WriteBytes(Under(work, L"a_file"), "in the way of a folder");
  MakeZip(Under(work, L"good.zip"), {{"a.txt", "a"}});
  struct Row {
    const char* name;
    std::wstring zip;
    std::wstring folder;
  } rows[] = {
      {"no archive path", L"", Under(work, L"out1")},
      {"missing archive", Under(work, L"missing.zip"), Under(work, L"out2")},
      {"archive is a folder", work, Under(work, L"out3")},
      {"not a zip", Under(work, L"garbage.zip"), Under(work, L"out4")},
      {"folder cannot be made", Under(work, L"good.zip"), Under(work, L"a_file/out")},
  };
  for (const Row& row : rows)
    EXPECT_FALSE(UnzipAll(row.zip, row.folder)) << row.name;
  EXPECT_FALSE(ExtractEngineArchive(Under(work, L"no_component")));
}

}  // namespace
