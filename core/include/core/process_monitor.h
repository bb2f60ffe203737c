#pragma once
// Watches which processes start and end on the machine and tells observers.
// One worker thread, made by the first subscription, scans the process list,
// then pauses; a scan that finds a change notifies every observer on that
// thread. An observer's first notification, at the first change after it
// subscribed, lists every running process as started; later ones only the
// differences.

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/critical_section.h"
#include "core/handle.h"

struct ProcessInfo {
  DWORD pid = 0;
  std::wstring imagePath;    // device form; empty when the process cannot be opened
  std::wstring commandLine;  // empty when it cannot be read
};

using ProcessMap = std::map<DWORD, ProcessInfo>;

class IKSysProcessObserver {
 public:
  // Called on the monitor's worker thread with the observer lock held: it must
  // not subscribe or unsubscribe, and must not wait for a thread that does.
  virtual void OnProcessesChanged(const ProcessMap& started, const ProcessMap& exited) = 0;

 protected:
  ~IKSysProcessObserver() = default;
};

class IKSysProcessSubject {
 public:
  virtual HRESULT Subscribe(IKSysProcessObserver* observer) = 0;
  virtual HRESULT Unsubscribe(IKSysProcessObserver* observer) = 0;

 protected:
  ~IKSysProcessSubject() = default;
};

class KSysProcessMonitor final : public IKSysProcessSubject {
 public:
  // `pauseMs` between scans, waited in 50 ms steps that watch for the stop.
  explicit KSysProcessMonitor(DWORD pauseMs = 2000);
  // Stops the worker: waits at most 5 s for it, then terminates it.
  ~KSysProcessMonitor();
  KSysProcessMonitor(const KSysProcessMonitor&) = delete;
  KSysProcessMonitor& operator=(const KSysProcessMonitor&) = delete;

  // E_INVALIDARG for null; S_OK when subscribed (again) and the worker runs.
  HRESULT Subscribe(IKSysProcessObserver* observer) override;
  // E_INVALIDARG for null or an observer not subscribed. Once it returns the
  // observer is not called again.
  HRESULT Unsubscribe(IKSysProcessObserver* observer) override;

 private:
  using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
  using GetImageFileNameFn = DWORD(WINAPI*)(HANDLE, wchar_t*, DWORD);

  static DWORD WINAPI ThreadMain(void* self);
  void WorkerLoop();
  bool ScanProcesses(ProcessMap& started, ProcessMap& exited);
  void Notify(const ProcessMap& started, const ProcessMap& exited);
  bool LoadProcessStatus();

  const DWORD pauseSteps_;

  CriticalSection threadLock_;
  ScopedHandle thread_;  // guarded by threadLock_

  CriticalSection snapshotLock_;
  ProcessMap snapshot_;  // every process seen at the last scan

  CriticalSection observerLock_;
  std::map<IKSysProcessObserver*, bool> observers_;  // not owned; true once notified

  std::atomic<bool> stop_{false};

  // PSAPI, loaded by the worker on its first scan.
  bool psapiTried_ = false;
  HMODULE psapi_ = nullptr;  // owned
  EnumProcessesFn enumProcesses_ = nullptr;
  GetImageFileNameFn getImageFileName_ = nullptr;
};

// The ids EnumProcesses-like `enumerate` lists, with a buffer that grows until
// the whole list fits. False when it fails.
bool ListProcessIds(BOOL(WINAPI* enumerate)(DWORD*, DWORD, DWORD*), std::vector<DWORD>& ids);

// Moves to `exited` each record of `snapshot` whose id `ids` no longer lists,
// and adds to `snapshot` and `started` a record from `read` for each new id.
void DiffProcesses(const std::vector<DWORD>& ids, const std::function<ProcessInfo(DWORD)>& read,
                   ProcessMap& snapshot, ProcessMap& started, ProcessMap& exited);

// The record of `pid`: its image path through `getImageFileName`
// (GetProcessImageFileNameW) and its command line from its memory.
ProcessInfo ReadProcessInfo(DWORD pid, DWORD(WINAPI* getImageFileName)(HANDLE, wchar_t*, DWORD));
