/*
 * Owns one kernel handle and closes it on Reset and on destruction. Null and INVALID_HANDLE_VALUE
 * both count as none and are never closed.
 */
#pragma once
// Owner of one kernel handle.

#include <windows.h>

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  // Out lets an API write a handle straight in; the handle held before is not closed.
  HANDLE* Out() { return &handle_; }
  void Reset(HANDLE handle = nullptr) {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;  // owned
};
