/*
 * Tests StartCrashMonitor, which loads a crash library given by path and starts it with an id.
 * Test libraries are copied into temporary folders as nyro_crash.dll, and CrashLog sets
 * NYRO_CRASH_LOG so a library that runs writes each call as one line, which the tests read back.
 * Cases cover a full path with and without the export, an empty id, a relative name in a folder
 * that holds the library, and a copied probe program that must load only the library in its own
 * folder, never one in its working folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "telemetry/crash_monitor.h"
#include "test_support.h"

namespace {

constexpr char kDefaultId[] = "5f3c9a1e2b7d4c6088a1e4f2d9b06c37";

// A folder with the given library copied in as "nyro_crash.dll".
std::wstring FolderWithLibrary(const char* library) {
  std::wstring dir = MakeTempDir(L"nyro");
  if (library != nullptr)
    CopyFileW(HostPath(library).c_str(), (dir + L"\\nyro_crash.dll").c_str(), FALSE);
  return dir;
}

// Each wchar_t is cut to a char, so this is only fit for the ASCII paths the tests build.
std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

// Runs `command` in `workDir` with NYRO_CRASH_LOG set; returns its exit code.
DWORD RunIn(std::wstring command, const std::wstring& workDir) {
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line, hence the by-value copy and &command[0]; 9999
  // marks a failed start.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      workDir.c_str(), &startup, &process))
    return 9999;
  // Waits up to 60 s; the exit code is read afterwards whether or not the process has ended.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 9999;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

class CrashLog {
 public:
  CrashLog() : path_(MakeTempDir(L"crashlog") + L"\\calls.txt") {
    // The child started by RunIn inherits this variable, so the probe's library logs to the same
    // file.
    SetEnvironmentVariableW(L"NYRO_CRASH_LOG", path_.c_str());
  }
  // Clearing it keeps later cases and tests from logging.
  ~CrashLog() { SetEnvironmentVariableW(L"NYRO_CRASH_LOG", nullptr); }
  std::vector<std::string> Calls() const { return ReadLines(path_); }

 private:
  std::wstring path_;
};

}  // namespace

TEST(CrashMonitor, StartsTheLibraryGivenByFullPath) {
  struct Case {
    const char* name;
    const char* library;  // copied in as nyro_crash.dll, or none
    const wchar_t* id;
    bool started;
    std::string expectedId;
  };
  const Case cases[] = {
      {"machine id", NYRO_CRASH_DLL, L"00112233445566778899aabbccddeeff", true,
       "00112233445566778899aabbccddeeff"},
      {"empty id gives the built-in one", NYRO_CRASH_DLL, L"", true, kDefaultId},
      {"library without the export", NYRO_CRASH_NOEXPORT_DLL, L"x", false, ""},
      {"no library", nullptr, L"x", false, ""},
  };
  for (const Case& c : cases) {
    CrashLog log;
    std::wstring dir = FolderWithLibrary(c.library);
    std::wstring path = dir + L"\\nyro_crash.dll";
    EXPECT_EQ(StartCrashMonitor(c.id, path), c.started) << c.name;
    std::vector<std::string> calls = log.Calls();
    if (!c.started) {
      EXPECT_TRUE(calls.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.name;
    // The expected line joins with '|' the fields the library reports: 1, the id, two fixed
    // numbers and the full path it was given.
    EXPECT_EQ(calls[0], "1|" + c.expectedId + "|73728|300|" + Narrow(path)) << c.name;
  }
}

TEST(CrashMonitor, RelativeNameIsNotSearched) {
  CrashLog log;
  std::wstring planted = FolderWithLibrary(NYRO_CRASH_DLL);
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  // The library now sits in the current directory, yet the bare name must still fail to start.
  SetCurrentDirectoryW(planted.c_str());
  EXPECT_FALSE(StartCrashMonitor(L"id", L"nyro_crash.dll"));
  // Restores the directory before asserting, so a failure does not leave later tests in the
  // temporary folder.
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(log.Calls().empty());
}

TEST(CrashMonitor, StartUpLoadsOnlyTheLibraryBesideTheProgram) {
  // The program's folder with or without the library; the working folder
  // always holds a planted one, which must never load.
  struct Case {
    const char* name;
    const char* library;
    size_t calls;
  };
  const Case cases[] = {
      {"library beside the program", NYRO_CRASH_DLL, 1},
      {"no library: a normal start", nullptr, 0},
      {"library without the export: a normal start", NYRO_CRASH_NOEXPORT_DLL, 0},
  };
  std::wstring planted = FolderWithLibrary(NYRO_CRASH_DLL);
  for (const Case& c : cases) {
    CrashLog log;
    std::wstring programDir = FolderWithLibrary(c.library);
    std::wstring program = programDir + L"\\services_probe.exe";
    ASSERT_TRUE(CopyFileW(HostPath(SERVICES_PROBE).c_str(), program.c_str(), FALSE));
    // The working folder is the planted one; the program must exit 0 in every case, library or
    // not.
    EXPECT_EQ(RunIn(L"\"" + program + L"\"", planted), 0u) << c.name;
    std::vector<std::string> calls = log.Calls();
    ASSERT_EQ(calls.size(), c.calls) << c.name;
    if (c.calls == 1) {
      // At start-up the program passes no id of its own, so the built-in one is expected, with the
      // path beside the program.
      EXPECT_EQ(calls[0], "1|" + std::string(kDefaultId) + "|73728|300|" +
                              Narrow(programDir + L"\\nyro_crash.dll"))
          << c.name;
    }
  }
}
