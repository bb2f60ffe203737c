/*
 * Wraps registry key handles: RegKey records each call's result through Keep and remembers the
 * WOW64 view bits it was opened with, and SetupKeyHandle opens one fixed key under the current
 * user and reads its install time. Both read DWORDs through one helper that refuses values of
 * other types.
 */
#include "core/regkey.h"

#include <utility>

namespace {

constexpr REGSAM kViewMask = 0x300;  // KEY_WOW64_32KEY | KEY_WOW64_64KEY

LONG CloseKey(HKEY& key) {
  LONG result = key != nullptr ? RegCloseKey(key) : ERROR_SUCCESS;
  key = nullptr;
  return result;
}

// A value of another type is invalid data, however long it is.
LONG QueryDwordValue(HKEY key, const wchar_t* name, DWORD& out) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  LONG result =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  if ((result == ERROR_SUCCESS || result == ERROR_MORE_DATA) && type != REG_DWORD)
    return ERROR_INVALID_DATA;
  // out is written only on success; on any failure it keeps its earlier value.
  if (result == ERROR_SUCCESS)
    out = value;
  return result;
}

}  // namespace

// The moved-from object takes this object's starting view flags and error, and a null key.
RegKey::RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {
  std::swap(viewFlags_, other.viewFlags_);
  std::swap(lastError_, other.lastError_);
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // The earlier state of this object leaves with moved when it goes out of scope.
  RegKey moved(std::move(other));
  Swap(moved);
  return *this;
}

void RegKey::Swap(RegKey& other) noexcept {
  std::swap(key_, other.key_);
  std::swap(viewFlags_, other.viewFlags_);
  std::swap(lastError_, other.lastError_);
}

bool RegKey::Open(HKEY root, const std::wstring& path, REGSAM access) {
  // Closed first, so a failed open leaves no key, with the error kept.
  Close();
  HKEY opened = nullptr;
  if (!Keep(RegOpenKeyExW(root, path.c_str(), 0, access, &opened)))
    return false;
  key_ = opened;
  viewFlags_ = access & kViewMask;
  return true;
}

bool RegKey::Close() {
  viewFlags_ = 0;
  return Keep(CloseKey(key_));
}

bool RegKey::QueryValueSize(const std::wstring& name, DWORD* size) {
  DWORD bytes = 0;
  if (!Keep(RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, nullptr, &bytes)))
    return false;
  if (size != nullptr)
    *size = bytes;
  return true;
}

bool RegKey::QueryDWORD(const std::wstring& name, DWORD* out) {
  return Keep(QueryDwordValue(key_, name.c_str(), *out));
}

bool RegKey::QueryString(const std::wstring& name, std::wstring& out) {
  DWORD bytes = 0;
  if (!QueryValueSize(name, &bytes))
    return false;
  // One character per two bytes of the reported size, plus five spare. The value must have an even
  // byte count and end in NUL, which is dropped: "ab" stored as 6 bytes gives 3 characters, cut to
  // 2.
  std::wstring buffer(bytes / 2 + 5, L'\0');
  DWORD type = 0;
  DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  LONG result = RegQueryValueExW(key_, name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(&buffer[0]), &capacity);
  if (result == ERROR_SUCCESS) {
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      result = ERROR_INVALID_DATA;
    else if (capacity % 2 != 0 ||
             (capacity != 0 && buffer[capacity / sizeof(wchar_t) - 1] != L'\0'))
      result = ERROR_INVALID_DATA;
  }
  if (!Keep(result))
    return false;
  size_t chars = capacity / sizeof(wchar_t);
  buffer.resize(chars == 0 ? 0 : chars - 1);
  out = buffer;
  return true;
}

bool SetupKeyHandle::Open() {
  Close();
  HKEY opened = nullptr;
  if (RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\morvane\\setup", &opened) != ERROR_SUCCESS)
    return false;
  key_ = opened;
  return true;
}

bool SetupKeyHandle::QueryInstallTime(int32_t& out) {
  DWORD value = 0;
  if (key_ == nullptr || QueryDwordValue(key_, L"installtime", value) != ERROR_SUCCESS)
    return false;
  // Reinterpreted as signed: 0xFFFFFFFF becomes -1.
  out = static_cast<int32_t>(value);
  return true;
}

LONG SetupKeyHandle::Close() {
  return CloseKey(key_);
}
