// Work files that later runs take as finished whenever they exist (the
// imported copy, also as the import's shrink step replaces it, and the
// stamped photo) survive a writer killed in the middle: the file is either
// whole or not there, what the killed writer leaves beside it is only its own
// part file, and the next run writes it again. The writer is this executable
// started again with LUMIDOR_WORK_FILE_CHILD.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "engine/image_file.h"
#include "engine/photo_session.h"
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

enum class Writer { Jpeg, Bytes, Shrink };

constexpr const wchar_t* kWriterNames[] = {L"jpeg", L"bytes", L"shrink"};

// The child: one write, as the import, the stamp step or the import's shrink
// step (which puts the converter's smaller copy in the imported one's place)
// does it.
TEST(WorkFileWriterChild, Writes) {
  const std::wstring mode = Environment(kChildSwitch);
  if (mode.empty())
    GTEST_SKIP() << "runs only as the child of WorkFiles.KilledWriterLeavesNoHalfFile";
  const std::wstring source = Environment(L"LUMIDOR_WORK_FILE_SOURCE");
  const std::wstring target = Environment(L"LUMIDOR_WORK_FILE_TARGET");
  if (mode == L"jpeg") {
    EXPECT_TRUE(SaveImageAsJpeg(source, target));
  } else if (mode == L"shrink") {
    PhotoSession session;
    session.results.importedPath = target;
    EXPECT_TRUE(session.ReplaceImported(source));
  } else {
    EXPECT_TRUE(WriteBytesToFile(target, LargeBytes()));
  }
}

// The files in the target's folder whose names begin with the target's.
std::vector<std::wstring> Beside(const std::wstring& target) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do
    names.push_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Starts the child writer and kills it as soon as `begun` holds; its
// process id.
DWORD KillWriterMidway(Writer writer, const std::wstring& source, const std::wstring& target,
                       const std::function<bool()>& begun) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=WorkFileWriterChild.Writes";
  SetEnvironmentVariableW(kChildSwitch, kWriterNames[static_cast<int>(writer)]);
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_SOURCE", source.c_str());
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_TARGET", target.c_str());
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildSwitch, nullptr);
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_SOURCE", nullptr);
  SetEnvironmentVariableW(L"LUMIDOR_WORK_FILE_TARGET", nullptr);
  EXPECT_TRUE(started);
  if (!started)
    return 0;
  CloseHandle(process.hThread);
  // Looked at without pause: a copy of the large file is over in milliseconds.
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (!begun() && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
         GetTickCount64() < deadline) {
  }
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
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
  const std::wstring small = dir / L"small.jpg";
  ASSERT_TRUE(WriteGradientJpeg(small, 64, 48));
  struct Row {
    const char* name;
    Writer writer;
    const wchar_t* target;
  } rows[] = {
      {"imported copy", Writer::Jpeg, L"imported.jpg"},
      {"stamped photo", Writer::Bytes, L"stamped.jpg"},
      {"imported copy replaced by the shrink step", Writer::Shrink, L"shrunk.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring target = dir / row.target;
    std::wstring from = source;
    std::vector<unsigned char> before;  // what stands at the target first
    std::function<bool()> whole = [&] { return ReadAll(target) == large; };
    std::function<bool()> begun = [&] { return !Beside(target).empty(); };
    if (row.writer == Writer::Jpeg) {
      whole = [&] { return IsWholeJpeg(target); };
    } else if (row.writer == Writer::Shrink) {
      // The imported copy is there; the converter's copy, large, replaces it.
      ASSERT_TRUE(CopyFileW(small.c_str(), target.c_str(), FALSE));
      before = ReadAll(target);
      from = dir / L"converted.jpg";
      ASSERT_TRUE(WriteBytesToFile(from, large));
      whole = [&] {
        const std::vector<unsigned char> now = ReadAll(target);
        return now == before || now == large;
      };
      // Asked without opening it, which would keep the rename from replacing it.
      begun = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) &&
               data.nFileSizeLow != before.size();
      };
    }
    const DWORD child = KillWriterMidway(row.writer, from, target, begun);
    EXPECT_TRUE(!FileExists(target) || whole()) << "a half-written file stays";
    // The killed writer leaves nothing under a name of its own but its part file.
    const std::wstring childPart = GetFileName(target) + L"." + std::to_wstring(child) + L"_";
    for (const std::wstring& name : Beside(target))
      EXPECT_TRUE(name == GetFileName(target) ||
                  (name.rfind(childPart, 0) == 0 && GetExtension(name) == L".part"))
          << testing::PrintToString(name);
    // The next run writes it (again) whole, whatever the killed one left beside it.
    if (row.writer == Writer::Jpeg) {
      EXPECT_TRUE(SaveImageAsJpeg(source, target));
    } else if (row.writer == Writer::Bytes) {
      EXPECT_TRUE(WriteBytesToFile(target, large));
    } else {
      ASSERT_TRUE(WriteBytesToFile(from, large));
      PhotoSession session;
      session.results.importedPath = target;
      EXPECT_TRUE(session.ReplaceImported(from));
      EXPECT_FALSE(FileExists(from));
    }
    EXPECT_TRUE(whole());
    for (const std::wstring& name : Beside(target))
      EXPECT_TRUE(name == GetFileName(target) || name.rfind(childPart, 0) == 0)
          << testing::PrintToString(name) << ": the next writer leaves nothing beside it";
  }
  EXPECT_EQ(ReadImageSize(dir / L"imported.jpg").width, 4000u);
  EXPECT_EQ(ReadAll(dir / L"shrunk.jpg"), large);
}

}  // namespace
