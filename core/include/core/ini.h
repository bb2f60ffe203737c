#pragma once
// A small UTF-8 INI reader: sections and keys are matched case-insensitively
// (stored lower-cased); the last occurrence of a key wins.

#include <map>
#include <memory>
#include <string>

// The whole file followed by two NUL bytes; false for a missing or unreadable
// file and for files over 2 MiB.
bool ReadIniFileBytes(const wchar_t* path, std::unique_ptr<char[]>& bytes, size_t& size);

class KIniWrap {
 public:
  bool LoadFile(const wchar_t* path);
  // Entries stored before a failing line stay.
  bool Parse(const wchar_t* text);
  // The stored value, or `defaultValue` when the section or key is missing.
  const wchar_t* GetString(const std::wstring& section, const std::wstring& key,
                           const wchar_t* defaultValue) const;

 private:
  bool ParseLine(std::wstring line);
  void SetValue(std::wstring section, std::wstring key, const std::wstring& value);

  std::wstring currentSection_;
  std::map<std::wstring, std::map<std::wstring, std::wstring>> sections_;
};
