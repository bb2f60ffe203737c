// Work files that later runs take as finished whenever they exist (the
// imported copy, the stamped photo) survive a writer killed in the middle:
// the file is either whole or not there, and the next run writes it again.
// The writer is this executable started again with LUMIDOR_WORK_FILE_CHILD.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths.h"
#include "engine/image_file.h"
#include "engine/stamp.h"
#include "image_support.h"
#include "temp_folder.h"

namespace {

constexpr wchar_t kChildSwitch[] = L"LUMIDOR_WORK_FILE_CHILD";

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length < 1024 ? std::wstring(value, length) : L"";
}

std::vector<unsigned char> ReadAll(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty() &&
      !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
    got = 0;
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

// A large stamped-photo body: a JPEG start, filler, a JPEG end.
std::vector<unsigned char> LargeBytes() {
  std::vector<unsigned char> bytes(48u << 20, 0x5A);
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  bytes[bytes.size() - 2] = 0xFF;
  bytes[bytes.size() - 1] = 0xD9;
  return bytes;
}

enum class Writer { Jpeg, Bytes };

// The child: one write, as the import or the stamp step does it.
TEST(WorkFileWriterChild, Writes) {
  const std::wstring mode = Environment(kChildSwitch);
  if (mode.empty())
    GTEST_SKIP() << "runs only as the child of WorkFiles.KilledWriterLeavesNoHalfFile";
  const std::wstring source = Environment(L"LUMIDOR_WORK_FILE_SOURCE");
  const std::wstring target = Environment(L"LUMIDOR_WORK_FILE_TARGET");
  if (mode == L"jpeg")
    EXPECT_TRUE(SaveImageAsJpeg(source, target));
  else
    EXPECT_TRUE(WriteBytesToFile(target, LargeBytes()));
}

// The target or a file beside it named after it is there.
bool Begun(const std::wstring& target) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  FindClose(search);
  return true;
}

// Starts the child writer and kills it as soon as its file appears.
void KillWriterMidway(Writer writer, const std::wstring& source, const std::wstring& target) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=WorkFileWriterChild.Writes";
  SetEnvironmentVariableW(kChildSwitch, writer == Writer::Jpeg ? L"jpeg" : L"bytes");
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_SOURCE", source.c_str());
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_TARGET", target.c_str());
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildSwitch, nullptr);
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_SOURCE", nullptr);
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_TARGET", nullptr);
  ASSERT_TRUE(started);
  CloseHandle(process.hThread);
  for (int i = 0; i < 60000; ++i) {
    if (Begun(target) || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
      break;
    Sleep(1);
  }
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
}

bool IsWholeJpeg(const std::wstring& path) {
  const std::vector<unsigned char> bytes = ReadAll(path);
  return !bytes.empty() && FindJpegImageEnd(bytes) == bytes.size();
}

TEST(WorkFiles, KilledWriterLeavesNoHalfFile) {
  TempFolder dir;
  const std::wstring source = dir / L"large.jpg";
  ASSERT_TRUE(WriteGradientJpeg(source, 4000, 3000));
  const std::vector<unsigned char> large = LargeBytes();
  struct Row {
    const char* name;
    Writer writer;
    const wchar_t* target;
  } rows[] = {
      {"imported copy", Writer::Jpeg, L"imported.jpg"},
      {"stamped photo", Writer::Bytes, L"stamped.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring target = dir / row.target;
    auto whole = [&] {
      return row.writer == Writer::Jpeg ? IsWholeJpeg(target) : ReadAll(target) == large;
    };
    KillWriterMidway(row.writer, source, target);
    EXPECT_TRUE(!FileExists(target) || whole()) << "a half-written file stays";
    // The next run writes it (again) whole, whatever the killed one left beside it.
    if (row.writer == Writer::Jpeg)
      EXPECT_TRUE(SaveImageAsJpeg(source, target));
    else
      EXPECT_TRUE(WriteBytesToFile(target, large));
    EXPECT_TRUE(whole());
    EXPECT_FALSE(FileExists(PartFileName(target)));
  }
  EXPECT_EQ(ReadImageSize(dir / L"imported.jpg").width, 4000u);
}

}  // namespace
