// The whole road of the engine component: a program folder with or without
// the loader stand-in, a source of component archives, and the set-up dialog
// that installs and unpacks it, is closed, or fails and offers its buttons,
// whose retry works once the cause is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/os_info.h"
#include "core/paths.h"
#include "process_window.h"

namespace {

namespace fs = std::filesystem;

// A click at a point of the 410 x 200 layout, scaled to the window's size.
void ClickAt(HWND hwnd, int x, int y) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  LPARAM at = MAKELPARAM(x * (rc.right - rc.left) / 410, y * (rc.bottom - rc.top) / 200);
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}
// Centres of the failed dialog's two buttons in its layout.
constexpr POINT kLeftButton{227, 148}, kRightButton{329, 148};

enum class Action {
  None,
  Close,             // closes the dialog
  ContactThenRetry,  // in the failure state: support, retry, then closes the next dialog
  FixThenRetry,      // in the failure state: puts the loader in place, retry
};

struct Outcome {
  DWORD exitCode = 0xFFFF;
  bool dialogSeen = false;
};

// The probe signals this event each time a set-up dialog shows its failed
// state; a name of its own for each probe run.
class FailedStateEvent {
 public:
  FailedStateEvent() {
    static int runs = 0;
    name_ = L"lumidor_engine_setup_failed_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++runs);
    event_ = CreateEventW(nullptr, FALSE, FALSE, name_.c_str());
  }
  ~FailedStateEvent() {
    if (event_)
      CloseHandle(event_);
  }
  FailedStateEvent(const FailedStateEvent&) = delete;
  FailedStateEvent& operator=(const FailedStateEvent&) = delete;

  const std::wstring& Name() const { return name_; }
  // True once the next dialog shows its failed state; false after 20 s.
  bool Wait() const { return event_ && WaitForSingleObject(event_, 20000) == WAIT_OBJECT_0; }

 private:
  std::wstring name_;
  HANDLE event_ = nullptr;
};

// Waits for `what`, checked every 100 ms; false after 20 s.
bool WaitUntil(const std::function<bool()>& what) {
  for (int i = 0; i < 200; ++i) {
    if (what())
      return true;
    Sleep(100);
  }
  return what();
}

// The next visible window of the process once `previous` is gone.
HWND NextDialog(DWORD pid, HWND previous) {
  WaitUntil([previous] { return !IsWindow(previous); });
  return WaitForVisibleWindow(pid, 20000);
}

void ExpectFailedState(const FailedStateEvent& failed) {
  EXPECT_TRUE(failed.Wait()) << "the set-up dialog showed no failed state within 20 s";
}

// Closes a dialog once it shows its failed state (WM_CLOSE is refused while
// the unpack runs).
void CloseWhenFailed(HWND dialog, const FailedStateEvent& failed) {
  ExpectFailedState(failed);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
}

Outcome RunProbe(const fs::path& dir, Action action, const std::function<void()>& fix = {}) {
  Outcome outcome;
  const FailedStateEvent failed;
  std::wstring command = L"\"" + (dir / L"probe.exe").wstring() + L"\" " + failed.Name();
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.wstring().c_str(), &startup, &process))
    return outcome;
  CloseHandle(process.hThread);
  const fs::path record = dir / L"records" / L"zazavi.exe.txt";
  if (action != Action::None) {
    HWND dialog = WaitForVisibleWindow(process.dwProcessId, 20000);
    outcome.dialogSeen = dialog != nullptr;
    if (dialog && action == Action::Close) {
      CloseWhenFailed(dialog, failed);
    } else if (dialog) {
      ExpectFailedState(failed);
      ClickAt(dialog, kLeftButton.x, kLeftButton.y);
      EXPECT_TRUE(WaitUntil([&record] { return fs::exists(record); }))
          << "support started no feedback tool within 20 s";
      // Support keeps the dialog open.
      EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
      if (fix)
        fix();
      ClickAt(dialog, kRightButton.x, kRightButton.y);
      if (action == Action::ContactThenRetry) {
        HWND next = NextDialog(process.dwProcessId, dialog);
        EXPECT_NE(next, nullptr);
        if (next)
          CloseWhenFailed(next, failed);
      }
    }
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 0xDEAD);
  GetExitCodeProcess(process.hProcess, &outcome.exitCode);
  CloseHandle(process.hProcess);
  return outcome;
}

void CopyInto(const wchar_t* from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(fs::path(from), to, fs::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << to.string();
}

TEST(EngineSetup, ComponentRoad) {
  struct Row {
    const char* name;
    bool loader;
    bool no64;
    bool withArchives;
    bool archiveWithoutRuntime;  // the loader's archive is there, the files are not
    Action action;
    DWORD exitCode;
    bool installed;
  } rows[] = {
      {"installs and unpacks", true, false, true, false, Action::None, 1, true},
      {"no64 asks for vemo32", true, true, true, false, Action::None, 1, true},
      {"ready without its runtime: installed again", true, false, true, true, Action::None, 1,
       true},
      {"no loader: fails at once; retry installs once the loader is there", false, false, true,
       false, Action::FixThenRetry, 3, true},
      {"install fails: closed", true, false, false, false, Action::Close, 0, false},
      {"install fails: contact support, then retry", true, false, false, false,
       Action::ContactThenRetry, 2, false},
  };
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = fs::path(temp) / L"lumidor_engine_setup";
    const fs::path source = dir / L"source";
    const fs::path records = dir / L"records";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(source);
    fs::create_directories(records);
    fs::create_directories(dir / L"data");
    CopyInto(L"" LUMIDOR_PROBE, dir / L"probe.exe");
    CopyInto(L"" LUMIDOR_FEEDBACK_TOOL, dir / L"zazavi.exe");
    if (row.loader)
      CopyInto(L"" LUMIDOR_DEPEND, dir / L"nyro_depend.dll");
    if (row.withArchives) {
      CopyInto(L"" LUMIDOR_COMPONENT32_ZIP, source / L"vemo32.zip");
      CopyInto(L"" LUMIDOR_COMPONENT64_ZIP, source / L"vemo64.zip");
    }
    if (row.no64)
      std::ofstream(dir / L"data" / L"vemo.ini") << "[cfg]\r\nno64=1\r\n";
    const bool use64 = GetOsBitness() == 2 && !row.no64;
    const fs::path component = dir / (use64 ? L"vemo64" : L"vemo32");
    if (row.archiveWithoutRuntime) {
      fs::create_directories(component);
      CopyInto(use64 ? L"" LUMIDOR_COMPONENT64_ZIP : L"" LUMIDOR_COMPONENT32_ZIP,
               component / L"redist.zip");
    }
    SetEnvironmentVariableW(L"NYRO_DEPEND_SOURCE", source.wstring().c_str());
    SetEnvironmentVariableW(L"LUMIDOR_SIBLING_RECORD", records.wstring().c_str());

    auto putLoader = [&] { CopyInto(L"" LUMIDOR_DEPEND, dir / L"nyro_depend.dll"); };
    Outcome outcome = RunProbe(dir, row.action, row.loader ? std::function<void()>() : putLoader);
    EXPECT_EQ(outcome.exitCode, row.exitCode);
    EXPECT_EQ(outcome.dialogSeen, row.action != Action::None);
    EXPECT_TRUE(fs::is_directory(component / L"model"));
    const wchar_t* inference = use64 ? L"inference64_5.exe" : L"inference_5.exe";
    EXPECT_EQ(fs::is_regular_file(component / L"onnxruntime.dll"), row.installed);
    EXPECT_EQ(fs::is_regular_file(component / inference), row.installed);
    EXPECT_EQ(fs::is_regular_file(component / L"models" / L"selfie.json"), row.installed);
    EXPECT_FALSE(fs::exists(dir / (use64 ? L"vemo32" : L"vemo64")));
    EXPECT_EQ(fs::exists(records / L"zazavi.exe.txt"),
              row.action == Action::ContactThenRetry || row.action == Action::FixThenRetry);

    if (row.installed) {
      // Ready now: no dialog, and the model folder is not touched.
      fs::remove_all(component / L"model", ignored);
      EXPECT_EQ(RunProbe(dir, Action::None).exitCode, 1u);
      EXPECT_FALSE(fs::exists(component / L"model"));
    }
    SetEnvironmentVariableW(L"NYRO_DEPEND_SOURCE", nullptr);
    SetEnvironmentVariableW(L"LUMIDOR_SIBLING_RECORD", nullptr);
    fs::remove_all(dir, ignored);
  }
}

// The archive's bytes with one byte of the named entry's data changed: the
// entry no longer matches its CRC (or no longer inflates).
std::string WithDamagedEntry(std::string zip, const std::string& entry) {
  for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos;
       at = zip.find("PK\x03\x04", at + 4)) {
    auto word = [&](size_t offset) {
      return static_cast<size_t>(static_cast<unsigned char>(zip[at + offset])) |
             static_cast<size_t>(static_cast<unsigned char>(zip[at + offset + 1])) << 8;
    };
    if (zip.compare(at + 30, word(26), entry) != 0)
      continue;
    const size_t data = at + 30 + word(26) + word(28);
    zip[data + 64] = static_cast<char>(~zip[data + 64]);
    return zip;
  }
  return "";
}

// A component that is not there as a whole never counts as installed: what
// a killed unpack left is installed again, and an archive with a damaged
// entry or one cut short ends in the failed state and is asked for again.
TEST(EngineSetup, IncompleteComponentIsNotInstalled) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const bool use64 = GetOsBitness() == 2;
  const wchar_t* archive = use64 ? L"" LUMIDOR_COMPONENT64_ZIP : L"" LUMIDOR_COMPONENT32_ZIP;
  const wchar_t* inference = use64 ? L"inference64_5.exe" : L"inference_5.exe";
  std::string bytes;
  {
    std::ifstream in(fs::path(archive), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 1000u);
  enum class Source { Whole, DamagedEntry, CutShort };
  struct Row {
    const char* name;
    Source source;
    bool killedUnpack;  // the runtime library unpacked, then the program was killed
    Action action;
    DWORD exitCode;
    bool installed;
  } rows[] = {
      {"unpack killed after its first entry: installed again", Source::Whole, true, Action::None, 1,
       true},
      {"archive with a damaged entry: failed", Source::DamagedEntry, false, Action::Close, 0,
       false},
      {"archive cut short: failed", Source::CutShort, false, Action::Close, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = fs::path(temp) / L"lumidor_engine_incomplete";
    const fs::path source = dir / L"source";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(source);
    fs::create_directories(dir / L"data");
    CopyInto(L"" LUMIDOR_PROBE, dir / L"probe.exe");
    CopyInto(L"" LUMIDOR_FEEDBACK_TOOL, dir / L"zazavi.exe");
    CopyInto(L"" LUMIDOR_DEPEND, dir / L"nyro_depend.dll");
    std::string served = bytes;
    if (row.source == Source::DamagedEntry)
      served = WithDamagedEntry(bytes, std::string(inference, inference + wcslen(inference)));
    else if (row.source == Source::CutShort)
      served = bytes.substr(0, bytes.size() / 2);
    ASSERT_FALSE(served.empty());
    std::ofstream(source / (use64 ? L"vemo64.zip" : L"vemo32.zip"), std::ios::binary) << served;
    const fs::path component = dir / (use64 ? L"vemo64" : L"vemo32");
    if (row.killedUnpack) {
      fs::create_directories(component);
      CopyInto(archive, component / L"redist.zip");
      std::ofstream(component / L"onnxruntime.dll") << "runtime";
    }
    SetEnvironmentVariableW(L"NYRO_DEPEND_SOURCE", source.wstring().c_str());

    Outcome outcome = RunProbe(dir, row.action);
    EXPECT_EQ(outcome.exitCode, row.exitCode);
    EXPECT_EQ(fs::is_regular_file(component / inference), row.installed);
    if (row.installed) {
      EXPECT_EQ(RunProbe(dir, Action::None).exitCode, 1u) << "ready now";
    } else {
      Outcome again = RunProbe(dir, Action::Close);
      EXPECT_TRUE(again.dialogSeen) << "asked for again";
      EXPECT_EQ(again.exitCode, 0u);
    }
    SetEnvironmentVariableW(L"NYRO_DEPEND_SOURCE", nullptr);
    fs::remove_all(dir, ignored);
  }
}

}  // namespace
