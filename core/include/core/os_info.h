#pragma once
// Which Windows runs, and whether it is 64-bit. The classification is a pure
// function of the numbers read, so every release can be tested anywhere.

#include <string>

// 0 not recognised; 1 Windows 95/98; 2 Me; 3 2000; 4 NT 4.0 or older;
// 5 NT 5.2 (Server 2003, XP x64); 6 XP; 7 Vista; 8 Windows 7;
// 9 Server 2008 / 2008 R2; 10 Windows 8 (and unknown NT 6.2+ workstations);
// 11 Windows 8.1; 12 Windows 10; 13 Windows 11.
using OsVersionKind = int;

// What GetVersionExW reported.
struct OsVersionFacts {
  bool read = false;  // false when GetVersionExW failed in both forms
  unsigned long platformId = 0;
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long build = 0;
  unsigned char productType = 0;  // 1 workstation; 0 when only the plain form was read
};

// The true version numbers (ntdll, or ntoskrnl.exe's file version). The build
// keeps whatever flag bits were read above its low 16 bits.
struct NtVersionNumbers {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long build = 0;
};

// Pure classification; `trueNumbers` count only for NT 6.2 and later.
OsVersionKind ClassifyOsVersion(const OsVersionFacts& facts, const NtVersionNumbers& trueNumbers);
// Pure: 10, 11, 12 or 13 for an NT 6.2-or-later workstation.
OsVersionKind ClassifyNtNumbers(const NtVersionNumbers& numbers);
// Pure: 2 for the 64-bit processor architectures (IA64, Alpha64, AMD64), else 1.
int BitnessForArchitecture(unsigned short architecture);
// Pure: kinds 6 to 13 give 1, 3, ..., 15; others 0; plus 1 on 64-bit Windows.
int TelemetryOsCodeFor(OsVersionKind kind, int bitness);

OsVersionKind GetOsVersionKind();        // classifies afresh on every call
OsVersionKind GetOsVersionKindCached();  // keeps the first non-zero result
OsVersionKind ClassifyNt62Plus();        // from the true version numbers
int GetOsBitness();                      // 1 or 2, computed once per process
int GetTelemetryOsCode();                // 0 to 16

// RtlGetNtVersionNumbers with the build's flag bits cleared; false when missing.
bool GetNtVersionNumbers(unsigned long& major, unsigned long& minor, unsigned long& build);
// The fixed file version of `path`; both parts 0 and false when it has none.
bool GetFileVersionNumbers(const std::wstring& path, unsigned long& mostSignificant,
                           unsigned long& leastSignificant);
std::wstring GetSystemFolder();  // with a trailing backslash
// Appends a backslash unless the folder ends in a backslash or a slash.
void AddTrailingSeparator(std::wstring& folder);
