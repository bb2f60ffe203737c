#pragma once
// A model of how Windows treats a relative name under a folder, written from
// its file-naming rules rather than from the program's code: "/" and "\"
// separate; "." stays and ".." climbs; a component loses its trailing dots
// and spaces; ":" reaches a drive or a stream; CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, CLOCK$, COM1-9 and LPT1-9 (the superscripts 1-3 count as
// digits) name devices in every
// folder, in any case, also before an extension and trailing spaces.
#include <string>
#include <vector>

namespace fuzz {

enum class NameVerdict {
  kUnsafe,  // leaves the folder, reaches a device or stream, or is shortened
  kPlain,   // plain components only: the name means what it says
  kOther,   // inside the folder, but neither (empty or "." components, "a/../b",
            // characters Windows refuses in names)
};

inline std::vector<std::wstring> Components(const std::wstring& name) {
  std::vector<std::wstring> parts(1);
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

inline bool IsDevice(const std::wstring& component) {
  static const wchar_t* const kDevices[] = {
      L"CON",       L"PRN",       L"AUX",   L"NUL",  L"COM1",      L"COM2",      L"COM3",
      L"COM4",      L"COM5",      L"COM6",  L"COM7", L"COM8",      L"COM9",      L"COM\u00B9",
      L"COM\u00B2", L"COM\u00B3", L"LPT1",  L"LPT2", L"LPT3",      L"LPT4",      L"LPT5",
      L"LPT6",      L"LPT7",      L"LPT8",  L"LPT9", L"LPT\u00B9", L"LPT\u00B2", L"LPT\u00B3",
      L"CONIN$",    L"CONOUT$",   L"CLOCK$"};
  std::wstring base;
  for (wchar_t c : component) {
    if (c == L'.')
      break;
    base += (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
  }
  while (!base.empty() && base.back() == L' ')
    base.pop_back();
  for (const wchar_t* device : kDevices) {
    if (base == device)
      return true;
  }
  return false;
}

inline bool HasRefusedCharacter(const std::wstring& component) {
  for (wchar_t c : component) {
    if (c < 0x20 || std::wstring(L"<>\"|?*").find(c) != std::wstring::npos)
      return true;
  }
  return false;
}

inline NameVerdict JudgeEntryName(const std::wstring& name) {
  if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos)
    return NameVerdict::kUnsafe;
  const std::vector<std::wstring> parts = Components(name);
  bool plain = true;
  int depth = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::wstring& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part.empty()) {
      plain = plain && last;  // only a folder entry's closing separator
      continue;
    }
    if (part == L".") {
      plain = false;
      continue;
    }
    if (part == L"..") {
      if (--depth < 0)
        return NameVerdict::kUnsafe;
      plain = false;
      continue;
    }
    if (part.back() == L'.' || part.back() == L' ' || IsDevice(part))
      return NameVerdict::kUnsafe;
    ++depth;
    plain = plain && !HasRefusedCharacter(part);
  }
  return plain ? NameVerdict::kPlain : NameVerdict::kOther;
}

}  // namespace fuzz
