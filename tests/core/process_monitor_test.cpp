/*
 * Tests KSysProcessMonitor, which rescans the process list with a set pause between scans and
 * tells each subscribed IKSysProcessObserver which processes started and which exited. It also
 * tests the pure pieces ListProcessIds, DiffProcesses and ReadProcessInfo. Live tests start
 * sleeping runner_child processes through Child and wait on Recorder, which stores each callback
 * under a lock and wakes waiters, every wait bounded by kPatience. The pure tests pass
 * FakeEnumProcesses and a counting lambda, so buffer growth and diffing are checked without real
 * processes.
 */
#include "core/process_monitor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include "temp_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The child's host path, reached through Z: and quoted so that spaces in it survive the command
// line.
const std::wstring kChild = L"\"Z:" LUMIDOR_RUNNER_CHILD L"\"";
// Pause between scans for every monitor here except the stop test, short so that changes show
// quickly.
constexpr DWORD kPauseMs = 100;
// Upper bound for every wait, long so that a slow host still passes.
constexpr auto kPatience = std::chrono::seconds(20);

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Keeps every notification and lets the test wait for one it expects.
class Recorder final : public IKSysProcessObserver {
 public:
  struct Call {
    ProcessMap started;
    ProcessMap exited;
  };

  // Both maps are copied under the lock, so the stored call does not depend on the monitor's maps
  // after return. Every waiter is woken.
  void OnProcessesChanged(const ProcessMap& started, const ProcessMap& exited) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({started, exited});
    changed_.notify_all();
  }

  // Waits for a call at index `from` or later that satisfies `match`; its index or -1.
  template <typename Match>
  int WaitFor(size_t from, Match match) {
    std::unique_lock<std::mutex> lock(mutex_);
    int found = -1;
    // wait_for checks the predicate once up front and again on each wake, so a call stored before
    // the wait is found too. found stays -1 if kPatience passes first.
    changed_.wait_for(lock, kPatience, [&] {
      for (size_t i = from; i < calls_.size(); ++i) {
        if (match(calls_[i])) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }

  // Returns a copy, which stays valid while later callbacks grow the vector.
  Call At(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.at(index);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// The test child, sleeping until it is terminated; with a mark file, which it
// makes once it runs.
class Child {
 public:
  // The command line is the quoted child, then " mark:PATH" only when a mark is given, then a
  // 60-second sleep and the marker text.
  explicit Child(const std::wstring& marker, const std::wstring& mark = L"")
      : commandLine_(kChild + (mark.empty() ? L"" : L" mark:" + mark) + L" sleep:60000 " + marker),
        mark_(mark) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // CreateProcessW may write into its command-line buffer, so it gets a copy and commandLine_
    // keeps the text as given.
    std::wstring writable = commandLine_;
    started_ = CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info_) != FALSE;
  }
  // Only a started child owns handles. Stop waits for the exit, so a destroyed Child leaves no
  // process running.
  ~Child() {
    if (started_) {
      Stop();
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return started_; }
  // Waits for the mark file: the child runs, its command line set up.
  bool WaitUntilRunning() const {
    // Only a Child built with a mark can succeed here; the loop polls every 10 ms for up to
    // kPatience.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (GetFileAttributesW(mark_.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      Sleep(10);
    }
    return true;
  }
  DWORD Pid() const { return info_.dwProcessId; }
  const std::wstring& CommandLine() const { return commandLine_; }
  void Stop() {
    // Waiting after TerminateProcess makes the exit complete before Stop returns, and a second
    // Stop on an ended child returns at once.
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, INFINITE);
  }

 private:
  std::wstring commandLine_;
  std::wstring mark_;
  PROCESS_INFORMATION info_ = {};
  bool started_ = false;
};

bool Lists(const ProcessMap& processes, DWORD pid) {
  // ProcessMap is keyed by pid.
  return processes.count(pid) != 0;
}

TEST(ProcessMonitor, SubscribeAndUnsubscribeResults) {
  KSysProcessMonitor monitor(kPauseMs);
  Recorder first, second;
  struct Step {
    const char* name;
    bool subscribe;
    IKSysProcessObserver* observer;
    HRESULT expected;
  };
  // Steps run in order on one monitor. A repeated Subscribe succeeds, yet a single Unsubscribe
  // removes the observer, so the repeat adds no second entry. Null and unknown observers give
  // E_INVALIDARG.
  const Step steps[] = {
      {"subscribe null", true, nullptr, E_INVALIDARG},
      {"unsubscribe null", false, nullptr, E_INVALIDARG},
      {"unsubscribe before subscribing", false, &first, E_INVALIDARG},
      {"subscribe", true, &first, S_OK},
      {"subscribe again", true, &first, S_OK},
      {"subscribe another", true, &second, S_OK},
      {"unsubscribe", false, &first, S_OK},
      {"unsubscribe again", false, &first, E_INVALIDARG},
      {"unsubscribe the other", false, &second, S_OK},
  };
  for (const Step& step : steps) {
    HRESULT result =
        step.subscribe ? monitor.Subscribe(step.observer) : monitor.Unsubscribe(step.observer);
    EXPECT_EQ(result, step.expected) << step.name;
  }
}

TEST(ProcessMonitor, FirstNotificationListsEveryRunningProcess) {
  KSysProcessMonitor monitor(kPauseMs);
  Recorder observer;
  ASSERT_EQ(monitor.Subscribe(&observer), S_OK);
  // Subscribing twice must not double the calls.
  ASSERT_EQ(monitor.Subscribe(&observer), S_OK);
  ASSERT_EQ(observer.WaitFor(0, [](const Recorder::Call&) { return true; }), 0);

  Recorder::Call first = observer.At(0);
  EXPECT_TRUE(first.exited.empty());
  // The first call lists every running process, this one included.
  ASSERT_TRUE(Lists(first.started, GetCurrentProcessId()));
  const ProcessInfo& self = first.started.at(GetCurrentProcessId());
  EXPECT_EQ(self.pid, GetCurrentProcessId());
  EXPECT_EQ(self.commandLine, GetCommandLineW());
  EXPECT_TRUE(EndsWith(self.imagePath, L"\\core_tests.exe")) << self.imagePath;
  // The system's device form, not a drive path.
  EXPECT_NE(self.imagePath.rfind(L"\\Device\\", 0), std::wstring::npos) << self.imagePath;
  // Every entry's key equals the pid stored in it.
  for (const auto& [pid, info] : first.started) {
    EXPECT_EQ(info.pid, pid);
  }
}

TEST(ProcessMonitor, ReportsStartsAndExitsAndNewObserversGetEverything) {
  // Wide text in the command line is read back as it stands. This child runs
  // before the first scan: Wine lists a new process before the process has
  // set up its command line, so one seen at its very start may read as empty.
  TempFolder temp;
  Child listed(L"\u6807\u8bb0-monitor", temp / L"running");
  ASSERT_TRUE(listed.Started());
  ASSERT_TRUE(listed.WaitUntilRunning());

  KSysProcessMonitor monitor(kPauseMs);
  Recorder early, late, gone;
  ASSERT_EQ(monitor.Subscribe(&early), S_OK);
  ASSERT_EQ(monitor.Subscribe(&gone), S_OK);
  ASSERT_EQ(early.WaitFor(0, [](const Recorder::Call&) { return true; }), 0);
  ASSERT_EQ(gone.WaitFor(0, [](const Recorder::Call&) { return true; }), 0);
  // gone is dropped after its first call; its count must stay fixed from here to the end.
  ASSERT_EQ(monitor.Unsubscribe(&gone), S_OK);
  const size_t goneCalls = gone.Count();
  Recorder::Call everything = early.At(0);
  ASSERT_TRUE(Lists(everything.started, listed.Pid()));
  const ProcessInfo& read = everything.started.at(listed.Pid());
  EXPECT_EQ(read.commandLine, listed.CommandLine());
  EXPECT_TRUE(EndsWith(read.imagePath, L"\\runner_child.exe")) << read.imagePath;

  Child child(L"started");
  ASSERT_TRUE(child.Started());
  // The search starts at 1 because call 0 is the full listing.
  int startCall = early.WaitFor(
      1, [&](const Recorder::Call& call) { return Lists(call.started, child.Pid()); });
  ASSERT_GE(startCall, 1);
  // Only the differences: this process and the first child are not listed again.
  Recorder::Call start = early.At(startCall);
  EXPECT_FALSE(Lists(start.started, GetCurrentProcessId()));
  EXPECT_FALSE(Lists(start.started, listed.Pid()));

  // late subscribes while changes are under way, to check how a subscriber joins mid-run.
  ASSERT_EQ(monitor.Subscribe(&late), S_OK);
  listed.Stop();
  int exitCall = early.WaitFor(
      1, [&](const Recorder::Call& call) { return Lists(call.exited, listed.Pid()); });
  // The exit must arrive in a call after the one reporting the start.
  ASSERT_GE(exitCall, startCall + 1);
  // The exit keeps the record read when the process was first seen.
  EXPECT_EQ(early.At(exitCall).exited.at(listed.Pid()).commandLine, listed.CommandLine());

  // The late observer's first call lists every process then running.
  ASSERT_EQ(late.WaitFor(0, [](const Recorder::Call&) { return true; }), 0);
  Recorder::Call first = late.At(0);
  EXPECT_TRUE(first.exited.empty());
  EXPECT_TRUE(Lists(first.started, GetCurrentProcessId()));
  EXPECT_TRUE(Lists(first.started, child.Pid()));
  if (Lists(first.started, listed.Pid())) {
    // A change elsewhere came first: the child's end follows as a difference.
    EXPECT_GE(late.WaitFor(
                  1, [&](const Recorder::Call& call) { return Lists(call.exited, listed.Pid()); }),
              1);
  }

  // No call may reach an observer once it is unsubscribed, even across the starts and exits above.
  EXPECT_EQ(gone.Count(), goneCalls);
}

TEST(ProcessMonitor, StopsPromptlyAndNeverCallsAfterwards) {
  struct Case {
    const char* name;
    bool subscribed;
  };
  const Case cases[] = {{"never subscribed", false}, {"watching", true}};
  for (const Case& c : cases) {
    Recorder observer;
    auto monitor = std::make_unique<KSysProcessMonitor>();  // the two-second pause
    if (c.subscribed) {
      ASSERT_EQ(monitor->Subscribe(&observer), S_OK) << c.name;
      ASSERT_EQ(observer.WaitFor(0, [](const Recorder::Call&) { return true; }), 0) << c.name;
    }
    const auto begin = std::chrono::steady_clock::now();
    // Destruction must finish within a second although the pause is two seconds, so stopping does
    // not wait out the pause.
    monitor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000)) << c.name;
    const size_t calls = observer.Count();
    Child child(L"after-stop");
    Sleep(3 * kPauseMs);
    // A child started after the stop, followed by three pauses of waiting, must bring no further
    // call.
    EXPECT_EQ(observer.Count(), calls) << c.name;
  }
}

// Holds its first callback open until the test has asked to unsubscribe.
class SlowObserver final : public IKSysProcessObserver {
 public:
  // The event is set before the sleep, so the test knows a callback is under way. The count rises
  // only at the end, so a count of 1 right after Unsubscribe shows that Unsubscribe waited.
  void OnProcessesChanged(const ProcessMap&, const ProcessMap&) override {
    SetEvent(inside_.Get());
    Sleep(200);
    calls_.fetch_add(1);
  }
  HANDLE Inside() const { return inside_.Get(); }
  int Calls() const { return calls_.load(); }

 private:
  // Manual-reset, so the event stays signalled once set.
  ScopedHandle inside_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<int> calls_{0};
};

TEST(ProcessMonitor, UnsubscribeWaitsForARunningCallback) {
  KSysProcessMonitor monitor(kPauseMs);
  SlowObserver observer;
  ASSERT_EQ(monitor.Subscribe(&observer), S_OK);
  ASSERT_EQ(WaitForSingleObject(observer.Inside(), 20000), WAIT_OBJECT_0);
  EXPECT_EQ(monitor.Unsubscribe(&observer), S_OK);
  // The callback under way has ended, and no other follows.
  EXPECT_EQ(observer.Calls(), 1);
  Child child(L"after-unsubscribe");
  Sleep(3 * kPauseMs);
  EXPECT_EQ(observer.Calls(), 1);
}

// A stand-in for EnumProcesses that lists `fakeCount` ids.
DWORD fakeCount = 0;
bool fakeFails = false;
// Fills in ids 4, 8, 12 and so on up to what fits, and reports only the bytes written as needed,
// as EnumProcesses does. A cut-off list therefore looks like an exactly full one: with 1025 ids
// and room for 1024, needed is 4096, the whole buffer. ListProcessIds must retry with more room.
BOOL WINAPI FakeEnumProcesses(DWORD* ids, DWORD bytes, DWORD* needed) {
  if (fakeFails)
    return FALSE;
  DWORD fits = std::min<DWORD>(fakeCount, bytes / sizeof(DWORD));
  for (DWORD i = 0; i < fits; ++i)
    ids[i] = (i + 1) * 4;
  *needed = fits * sizeof(DWORD);
  return TRUE;
}

TEST(ListProcessIds, SeesEveryProcessHoweverMany) {
  struct Case {
    const char* name;
    DWORD count;
    bool fails;
  };
  const Case cases[] = {
      {"none", 0, false},
      {"one", 1, false},
      {"one short of the first buffer", 1023, false},
      {"the first buffer", 1024, false},
      {"one more", 1025, false},
      {"several buffers", 5000, false},
      {"failure", 10, true},
  };
  for (const Case& c : cases) {
    fakeCount = c.count;
    fakeFails = c.fails;
    // ids starts nonempty, so the result must replace its contents, not append to them.
    std::vector<DWORD> ids = {99};
    EXPECT_EQ(ListProcessIds(&FakeEnumProcesses, ids), !c.fails) << c.name;
    if (c.fails)
      continue;
    ASSERT_EQ(ids.size(), c.count) << c.name;
    if (c.count != 0) {
      // The last id, count × 4, shows that none was lost: 5000 ids end at 20000 across several
      // buffers.
      EXPECT_EQ(ids.back(), c.count * 4) << c.name;
    }
  }
  // The shared flag is left cleared after the loop.
  fakeFails = false;

  std::vector<DWORD> real;
  // The real EnumProcesses must include this process.
  ASSERT_TRUE(ListProcessIds(&EnumProcesses, real));
  EXPECT_NE(std::find(real.begin(), real.end(), GetCurrentProcessId()), real.end());
}

ProcessMap Records(std::initializer_list<DWORD> pids) {
  ProcessMap map;
  // Each record's text is built from its pid, so moved records can be checked field by field.
  for (DWORD pid : pids)
    map[pid] = ProcessInfo{pid, L"path" + std::to_wstring(pid), L"line" + std::to_wstring(pid)};
  return map;
}

TEST(DiffProcesses, MovesExitsAndReadsOnlyNewProcesses) {
  struct Case {
    const char* name;
    std::initializer_list<DWORD> snapshot;
    std::vector<DWORD> ids;
    std::initializer_list<DWORD> started;
    std::initializer_list<DWORD> exited;
  };
  const Case cases[] = {
      {"first scan", {}, {8, 4}, {4, 8}, {}},
      {"no change", {4, 8}, {4, 8}, {}, {}},
      {"one each way", {4, 8, 12}, {8, 12, 16}, {16}, {4}},
      {"everything ended", {4, 8}, {}, {}, {4, 8}},
      {"an id listed twice", {4}, {4, 20, 20}, {20}, {}},
  };
  for (const Case& c : cases) {
    ProcessMap snapshot = Records(c.snapshot);
    ProcessMap started, exited;
    std::vector<DWORD> reads;
    // New processes read as ones that cannot be opened: still reported.
    auto read = [&](DWORD pid) {
      // Notes each pid read, to check that only new ids are read.
      reads.push_back(pid);
      return ProcessInfo{pid, L"", L""};
    };
    // For "one each way", snapshot 4, 8, 12 and ids 8, 12, 16 give started 16, read once, and
    // exited 4 with its stored record; the snapshot ends as 8, 12, 16. In "an id listed twice", 20
    // is read and reported once.
    DiffProcesses(c.ids, read, snapshot, started, exited);

    ProcessMap expectedStarted;
    for (DWORD pid : c.started)
      expectedStarted[pid] = ProcessInfo{pid, L"", L""};
    ProcessMap expectedExited = Records(c.exited);
    ProcessMap expectedSnapshot = Records(c.snapshot);
    for (DWORD pid : c.exited)
      expectedSnapshot.erase(pid);
    expectedSnapshot.insert(expectedStarted.begin(), expectedStarted.end());

    // ProcessInfo is compared field by field here.
    auto same = [](const ProcessMap& a, const ProcessMap& b) {
      if (a.size() != b.size())
        return false;
      for (const auto& [pid, info] : a) {
        auto it = b.find(pid);
        if (it == b.end() || it->second.pid != info.pid || it->second.imagePath != info.imagePath ||
            it->second.commandLine != info.commandLine)
          return false;
      }
      return true;
    };
    EXPECT_TRUE(same(started, expectedStarted)) << c.name;
    EXPECT_TRUE(same(exited, expectedExited)) << c.name;
    EXPECT_TRUE(same(snapshot, expectedSnapshot)) << c.name;
    // Only ids missing from the snapshot are read, and a repeated id only once.
    EXPECT_EQ(reads.size(), c.started.size()) << c.name;
  }
}

TEST(ReadProcessInfo, ReadsPathAndCommandLineOrLeavesThemEmpty) {
  // ReadProcessInfo takes the image-name function as a parameter; passing GetProcessImageFileNameW
  // gives the path in its device form.
  ProcessInfo self = ReadProcessInfo(GetCurrentProcessId(), &GetProcessImageFileNameW);
  EXPECT_EQ(self.pid, GetCurrentProcessId());
  EXPECT_EQ(self.commandLine, GetCommandLineW());
  EXPECT_TRUE(EndsWith(self.imagePath, L"\\core_tests.exe")) << self.imagePath;

  // No process has this id: nothing can be opened.
  const DWORD missing = 0x7FFFFFFC;
  // When nothing can be opened, the pid is still returned, with both texts empty.
  ProcessInfo none = ReadProcessInfo(missing, &GetProcessImageFileNameW);
  EXPECT_EQ(none.pid, missing);
  EXPECT_TRUE(none.imagePath.empty());
  EXPECT_TRUE(none.commandLine.empty());
}

}  // namespace
