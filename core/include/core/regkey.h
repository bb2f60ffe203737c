#pragma once
// Owners of open registry keys. Every RegKey operation keeps its Win32 result
// as the last error and returns whether it was ERROR_SUCCESS.

#include <windows.h>

#include <cstdint>
#include <string>

class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { Close(); }

  void Swap(RegKey& other) noexcept;
  bool IsOpen() const { return key_ != nullptr; }
  bool Open(HKEY root, const std::wstring& path, REGSAM access);
  bool Close();
  bool QueryValueSize(const std::wstring& name, DWORD* size);
  bool QueryDWORD(const std::wstring& name, DWORD* out);
  // REG_SZ or REG_EXPAND_SZ (not expanded); a value with no data is "".
  bool QueryString(const std::wstring& name, std::wstring& out);

  LONG LastError() const { return lastError_; }
  REGSAM ViewFlags() const { return viewFlags_; }

 private:
  bool Keep(LONG result) {
    lastError_ = result;
    return result == ERROR_SUCCESS;
  }

  HKEY key_ = nullptr;  // owned
  REGSAM viewFlags_ = 0;
  LONG lastError_ = ERROR_SUCCESS;
};

// The suite's setup key, opened the older way, for its install time.
class SetupKeyHandle {
 public:
  SetupKeyHandle() = default;
  SetupKeyHandle(const SetupKeyHandle&) = delete;
  SetupKeyHandle& operator=(const SetupKeyHandle&) = delete;
  ~SetupKeyHandle() { Close(); }

  bool Open();
  bool QueryInstallTime(int32_t& out);
  LONG Close();

 private:
  HKEY key_ = nullptr;  // owned
};
