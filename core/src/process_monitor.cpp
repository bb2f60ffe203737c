/*
 * Watches the system's process list on a worker thread and tells subscribed observers which
 * processes appeared and which vanished since the previous scan. The first Subscribe starts the
 * thread, which alternates a scan with a pause cut into 50 ms sleeps so the destructor's stop flag
 * is seen quickly. Each scan loads the process-status functions once, lists the ids and compares
 * them with a snapshot held under its own lock, reading path and command line only for new ids.
 * Locks are taken observers first, then thread or snapshot, in Subscribe and Notify.
 */
#include "core/process_monitor.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "core/os_info.h"

namespace {

// The pause is counted in steps of this length, so the stop flag is checked at least this often.
constexpr DWORD kStepMs = 50;
constexpr DWORD kStopWaitMs = 5000;
constexpr size_t kFirstIdCount = 1024;
// Far above any real process count; ends the growth should `enumerate` misbehave.
constexpr size_t kMostIds = size_t{1} << 20;

using NtQueryInformationProcessFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG,
                                                     ULONG*);

// Lets the scan open processes of other users; fails quietly without the right.
void EnableDebugPrivilege() {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Out()))
    return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
}

// Exactly `size` bytes at `address` in `process`.
bool ReadRemote(HANDLE process, const void* address, void* out, size_t size) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, address, out, size, &read) && read == size;
}

// The command line from the process parameters its environment block points at.
std::wstring ReadCommandLine(DWORD pid) {
  // Looked up once, on the first call; if the export is missing it stays null and every call
  // returns an empty string.
  static const auto query = reinterpret_cast<NtQueryInformationProcessFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (query == nullptr || process.Get() == nullptr)
    return {};
  PROCESS_BASIC_INFORMATION basic = {};
  ULONG returned = 0;
  if (!NT_SUCCESS(
          query(process.Get(), ProcessBasicInformation, &basic, sizeof(basic), &returned)) ||
      basic.PebBaseAddress == nullptr)
    return {};
  const auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
  const BYTE* parameters = nullptr;
  if (!ReadRemote(process.Get(), peb + offsetof(PEB, ProcessParameters), &parameters,
                  sizeof(parameters)) ||
      parameters == nullptr)
    return {};
  UNICODE_STRING text = {};
  // The counted-string header, byte length and buffer address, is read first; the characters come
  // in a second read from that address.
  if (!ReadRemote(process.Get(), parameters + offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine),
                  &text, sizeof(text)) ||
      text.Buffer == nullptr)
    return {};
  // The length is the other process's word: odd bytes are dropped, and it is
  // at most 32767 characters as a USHORT byte count.
  std::wstring commandLine(text.Length / sizeof(wchar_t), L'\0');
  if (!commandLine.empty() && !ReadRemote(process.Get(), text.Buffer, &commandLine[0],
                                          commandLine.size() * sizeof(wchar_t)))
    return {};
  return commandLine;
}

}  // namespace

// enumerate reports the bytes it wrote, and a reply equal to the buffer size may mean a cut list:
// with 1024 slots (4096 bytes) a reply of 4096 doubles the buffer and retries, while 1200 keeps
// 300 ids. Once kMostIds is reached the reply is taken as it is.
bool ListProcessIds(BOOL(WINAPI* enumerate)(DWORD*, DWORD, DWORD*), std::vector<DWORD>& ids) {
  std::vector<DWORD> buffer(kFirstIdCount);
  for (;;) {
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    DWORD needed = 0;
    if (!enumerate(buffer.data(), bytes, &needed))
      return false;
    // A full buffer may have cut the list: try again with twice the room.
    if (needed < bytes || buffer.size() >= kMostIds) {
      buffer.resize(std::min<size_t>(needed, bytes) / sizeof(DWORD));
      ids.swap(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Ids gone from the list move from snapshot to exited with their stored info; ids not yet in
// snapshot are read once and go into both started and snapshot. Duplicate ids collapse in the set,
// and known ids are never read again.
void DiffProcesses(const std::vector<DWORD>& ids, const std::function<ProcessInfo(DWORD)>& read,
                   ProcessMap& snapshot, ProcessMap& started, ProcessMap& exited) {
  const std::set<DWORD> listed(ids.begin(), ids.end());
  for (auto it = snapshot.begin(); it != snapshot.end();) {
    if (listed.count(it->first) == 0) {
      auto next = std::next(it);
      exited.insert(snapshot.extract(it));
      it = next;
    } else {
      ++it;
    }
  }
  for (DWORD pid : listed) {
    if (snapshot.count(pid) != 0)
      continue;
    ProcessInfo info = read(pid);
    started[pid] = info;
    snapshot[pid] = std::move(info);
  }
}

// Every right is tried first, then query-only; with neither the image path stays empty, while the
// command line is still tried, as ReadCommandLine opens its own handle.
ProcessInfo ReadProcessInfo(DWORD pid, DWORD(WINAPI* getImageFileName)(HANDLE, wchar_t*, DWORD)) {
  ProcessInfo info;
  info.pid = pid;
  ScopedHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
  if (process.Get() == nullptr)
    process.Reset(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (process.Get() != nullptr) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = getImageFileName(process.Get(), path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
      info.imagePath.assign(path, length);
  }
  info.commandLine = ReadCommandLine(pid);
  return info;
}

// The pause is rounded down to whole steps, at least one: 120 ms gives 2 steps, 30 ms gives 1.
KSysProcessMonitor::KSysProcessMonitor(DWORD pauseMs)
    : pauseSteps_(std::max<DWORD>(1, pauseMs / kStepMs)) {}

KSysProcessMonitor::~KSysProcessMonitor() {
  stop_ = true;
  {
    ScopedLock lock(threadLock_);
    // stop_ is seen within one step of the pause, but a scan in progress runs to its end first;
    // after 5 s the thread is terminated.
    if (thread_.Get() != nullptr &&
        WaitForSingleObject(thread_.Get(), kStopWaitMs) != WAIT_OBJECT_0) {
      TerminateThread(thread_.Get(), 0);
      // Termination is asynchronous: the maps go only once the thread is gone.
      WaitForSingleObject(thread_.Get(), INFINITE);
    }
    thread_.Reset();
  }
  if (psapi_ != nullptr)
    FreeLibrary(psapi_);
}

HRESULT KSysProcessMonitor::Subscribe(IKSysProcessObserver* observer) {
  if (observer == nullptr)
    return E_INVALIDARG;
  ScopedLock observerLock(observerLock_);
  // The flag records whether the observer has had its first full notice; emplace leaves an
  // existing entry alone, so subscribing twice does not resend the snapshot.
  observers_.emplace(observer, false);
  ScopedLock threadLock(threadLock_);
  if (thread_.Get() == nullptr) {
    thread_.Reset(CreateThread(nullptr, 0, &KSysProcessMonitor::ThreadMain, this, 0, nullptr));
    // A failed thread start returns the error but leaves the observer registered.
    if (thread_.Get() == nullptr)
      return HRESULT_FROM_WIN32(GetLastError());
  }
  return S_OK;
}

HRESULT KSysProcessMonitor::Unsubscribe(IKSysProcessObserver* observer) {
  if (observer == nullptr)
    return E_INVALIDARG;
  // Notify holds this lock through all its callbacks, so once this returns the observer is not
  // called again.
  ScopedLock lock(observerLock_);
  return observers_.erase(observer) != 0 ? S_OK : E_INVALIDARG;
}

DWORD WINAPI KSysProcessMonitor::ThreadMain(void* self) {
  static_cast<KSysProcessMonitor*>(self)->WorkerLoop();
  return 0;
}

void KSysProcessMonitor::WorkerLoop() {
  for (;;) {
    bool watched = false;
    {
      ScopedLock lock(observerLock_);
      watched = !observers_.empty();
    }
    if (watched) {
      ProcessMap started, exited;
      if (ScanProcesses(started, exited) && (!started.empty() || !exited.empty()))
        Notify(started, exited);
    }
    for (DWORD step = 0; step < pauseSteps_; ++step) {
      if (stop_)
        return;
      Sleep(kStepMs);
    }
  }
}

bool KSysProcessMonitor::ScanProcesses(ProcessMap& started, ProcessMap& exited) {
  EnableDebugPrivilege();
  std::vector<DWORD> ids;
  if (!LoadProcessStatus() || !ListProcessIds(enumProcesses_, ids))
    return false;
  ScopedLock lock(snapshotLock_);
  DiffProcesses(
      ids, [this](DWORD pid) { return ReadProcessInfo(pid, getImageFileName_); }, snapshot_,
      started, exited);
  return true;
}

void KSysProcessMonitor::Notify(const ProcessMap& started, const ProcessMap& exited) {
  ScopedLock lock(observerLock_);
  std::optional<ProcessMap> everything;  // for observers not yet notified
  const ProcessMap none;
  for (auto& [observer, notified] : observers_) {
    if (notified) {
      observer->OnProcessesChanged(started, exited);
      continue;
    }
    if (!everything) {
      ScopedLock snapshotLock(snapshotLock_);
      everything = snapshot_;
    }
    // A new observer gets the whole current snapshot as started and nothing as exited, so this
    // scan's exits never reach it; its later notices carry only changes.
    observer->OnProcessesChanged(*everything, none);
    notified = true;
  }
}

bool KSysProcessMonitor::LoadProcessStatus() {
  // Loading is tried once; later calls return that try's result through the two stored pointers.
  if (!psapiTried_) {
    psapiTried_ = true;
    // From the system folder only, never from the program's folder.
    psapi_ = LoadLibraryW((GetSystemFolder() + L"PSAPI.DLL").c_str());
    if (psapi_ == nullptr)
      return false;
    const char* const names[] = {"EnumProcesses", "EnumProcessModules", "GetModuleBaseNameW",
                                 "GetModuleFileNameExW", "GetProcessImageFileNameW"};
    for (const char* name : names) {
      if (GetProcAddress(psapi_, name) == nullptr)
        return false;
    }
    enumProcesses_ = reinterpret_cast<EnumProcessesFn>(
        reinterpret_cast<void*>(GetProcAddress(psapi_, "EnumProcesses")));
    getImageFileName_ = reinterpret_cast<GetImageFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(psapi_, "GetProcessImageFileNameW")));
  }
  return enumProcesses_ != nullptr && getImageFileName_ != nullptr;
}
