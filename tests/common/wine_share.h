#pragma once
// A network share for one test: Wine serves "\\server\share" from the folder
// dosdevices\unc\server\share of its prefix, so a folder made there is
// reachable as "\\localhost\NAME" and "\\?\UNC\localhost\NAME". Removed on
// destruction.

#include <windows.h>

#include <filesystem>
#include <string>

class WineShare {
 public:
  explicit WineShare(const std::wstring& name) : name_(name) {
    wchar_t prefix[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || prefix[0] != L'/')
      return;
    local_ = std::wstring(L"Z:") + prefix + L"\\dosdevices\\unc\\localhost\\" + name;
    std::error_code error;
    std::filesystem::remove_all(local_, error);
    std::filesystem::create_directories(local_, error);
    if (error || GetFileAttributesW(Unc().c_str()) == INVALID_FILE_ATTRIBUTES)
      local_.clear();
  }
  ~WineShare() {
    std::error_code ignored;
    if (!local_.empty())
      std::filesystem::remove_all(local_, ignored);
  }
  WineShare(const WineShare&) = delete;
  WineShare& operator=(const WineShare&) = delete;

  bool Available() const { return !local_.empty(); }
  std::wstring Unc() const { return L"\\\\localhost\\" + name_; }
  std::wstring LongUnc() const { return L"\\\\?\\UNC\\localhost\\" + name_; }
  // The same folder through the prefix's Z: drive.
  const std::wstring& Local() const { return local_; }

 private:
  std::wstring name_;
  std::wstring local_;
};
