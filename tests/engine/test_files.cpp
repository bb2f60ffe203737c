/*
 * Sets up files for the catalogue tests. It turns Unix paths into their Z: drive form, resets work
 * folders and reads and writes raw bytes. It also builds scrambled catalogue files and usable
 * catalogue JSON, reads INI values, and finds or deletes the refresh's temporary files.
 */
#include "test_files.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/paths.h"
#include "engine/scramble.h"

std::wstring WinPath(const std::string& unixPath) {
  return L"Z:" + std::filesystem::path(unixPath).wstring();
}

// Any earlier contents are deleted before the folder is created, so each test starts empty; the
// Unix form is returned for callers to convert as needed.
std::string FreshWorkDir(const std::string& name) {
  const std::string dir = std::string(LUMIDOR_ENGINE_TEST_WORK) + "/" + name;
  RemoveTree(WinPath(dir));
  std::filesystem::create_directories(std::filesystem::path(WinPath(dir)));
  return dir;
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Parent folders are created first, and trunc drops any longer earlier content.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const std::filesystem::path file(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void RemoveTree(const std::wstring& path) {
  // Errors are ignored, so removing a missing folder is not a failure.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

std::string ScrambledCatalog(const std::string& json) {
  std::string payload = json;
  // Per the header's description as an XOR, the descrambling pass run over plain JSON gives the
  // scrambled form.
  DescrambleBuffer(payload.data(), static_cast<unsigned>(payload.size()));
  const std::uint32_t magic = kCatalogMagic;
  // The four magic bytes go in host byte order ahead of the payload.
  return std::string(reinterpret_cast<const char*>(&magic), 4) + payload;
}

std::string UsableCatalogJson(const std::string& specName) {
  return R"({"categories": [{"id": "c", "name": "常用", "group": 1, "specs": [{"name": ")" +
         specName + R"(", "width": 295, "height": 413}]}]})";
}

std::wstring IniValue(const std::wstring& ini, const wchar_t* section, const wchar_t* key) {
  // Values longer than 255 characters are cut, and a missing key gives the empty default.
  wchar_t buffer[256] = {};
  GetPrivateProfileStringW(section, key, L"", buffer, 256, ini.c_str());
  return buffer;
}

namespace {

template <typename Visit>
void ForEachRefreshTempFile(Visit visit) {
  const std::wstring dir = GetTempDir() + L"\\";
  WIN32_FIND_DATAW found;
  // With no match, the handle is INVALID_HANDLE_VALUE and visit is never called.
  HANDLE find = FindFirstFileW((dir + L"categories_v2.dat.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    visit(dir + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

bool RefreshTempFilesExist() {
  bool any = false;
  ForEachRefreshTempFile([&any](const std::wstring&) { any = true; });
  return any;
}

void RemoveRefreshTempFiles() {
  ForEachRefreshTempFile([](const std::wstring& path) { DeleteFileW(path.c_str()); });
}
