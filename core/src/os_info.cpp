/*
 * Works out which Windows the process runs on as a small OsVersionKind number, whether the machine
 * is 64-bit, and a telemetry code combining the two. GetVersionExW gives the platform and version.
 * From NT 6.2 on, ntdll's own numbers, or else ntoskrnl.exe's file version, decide the kind, since
 * GetVersionExW may report an older version there. Kind and bitness are cached in atomics after
 * the first read; a kind of 0 is not cached and is read again on each call.
 */
#include "core/os_info.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace {

constexpr unsigned long kBuildMask = 0xFFFF;  // the upper bits carry flags
constexpr unsigned long kFirstWindows11Build = 21996;

std::atomic<int> cachedKind{0};
std::atomic<int> cachedBitness{0};

OsVersionFacts ReadVersionFacts() {
  OsVersionFacts facts;
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  // The extended structure is tried first; with the basic one wProductType stays 0, so such a
  // system never counts as a workstation.
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
    info = {};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
      return facts;
  }
  facts.read = true;
  facts.platformId = info.dwPlatformId;
  facts.major = info.dwMajorVersion;
  facts.minor = info.dwMinorVersion;
  facts.build = info.dwBuildNumber;
  facts.productType = info.wProductType;
  return facts;
}

// ntdll's numbers; without them ntoskrnl.exe's file version, whose build
// counts as 0; all 0 when neither can be read.
NtVersionNumbers ReadTrueNtNumbers() {
  NtVersionNumbers numbers;
  if (GetNtVersionNumbers(numbers.major, numbers.minor, numbers.build))
    return numbers;
  unsigned long most = 0, least = 0;
  // GetSystemFolder gives just "\" when the system folder is unknown.
  if (GetFileVersionNumbers(GetSystemFolder() + L"ntoskrnl.exe", most, least)) {
    // Only major and minor come from the file version and build stays 0, so 10.0 then classifies
    // as kind 12.
    numbers.major = HIWORD(most);
    numbers.minor = LOWORD(most);
  }
  return numbers;
}

}  // namespace

OsVersionKind ClassifyNtNumbers(const NtVersionNumbers& numbers) {
  // Examples: 10.0 build 22631 gives 13 and build 19045 gives 12; 6.2 and unreadable numbers (0.0)
  // fall to 10.
  const unsigned long build = numbers.build & kBuildMask;
  if (numbers.major == 6 && numbers.minor == 3)
    return 11;
  if (numbers.major == 6 && numbers.minor == 4)
    return 12;
  if (numbers.major == 10 && numbers.minor == 0)
    return build >= kFirstWindows11Build ? 13 : 12;
  return 10;
}

OsVersionKind ClassifyOsVersion(const OsVersionFacts& facts, const NtVersionNumbers& trueNumbers) {
  if (!facts.read)
    return 0;
  if (facts.platformId == VER_PLATFORM_WIN32_WINDOWS)
    return HIWORD(facts.build) < 0x045A ? 1 : 2;
  if (facts.platformId != VER_PLATFORM_WIN32_NT)
    return 0;
  const bool workstation = facts.productType == VER_NT_WORKSTATION;
  if (facts.major <= 4)
    return 4;
  if (facts.major == 5) {
    switch (facts.minor) {
      case 0:
        return 3;
      case 1:
        return 6;
      case 2:
        return 5;
      default:
        return 0;
    }
  }
  if (facts.major == 6 && facts.minor == 0)
    return workstation ? 7 : 9;
  if (facts.major == 6 && facts.minor == 1)
    return workstation ? 8 : 9;
  // Servers from 6.2 on give 0, as do unknown 5.x minors above.
  return workstation ? ClassifyNtNumbers(trueNumbers) : 0;
}

int BitnessForArchitecture(unsigned short architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_ALPHA64:
    case PROCESSOR_ARCHITECTURE_AMD64:
      return 2;
    default:
      return 1;  // ARM64 included
  }
}

int TelemetryOsCodeFor(OsVersionKind kind, int bitness) {
  // Kinds 6 to 13 map to the odd codes 1 to 15 and a 64-bit system adds 1, so kind 12 on a 64-bit
  // system gives 12*2-11+1 = 14; any other kind gives 0 or 1.
  int code = kind >= 6 && kind <= 13 ? kind * 2 - 11 : 0;
  return bitness == 2 ? code + 1 : code;
}

OsVersionKind GetOsVersionKind() {
  return ClassifyOsVersion(ReadVersionFacts(), ReadTrueNtNumbers());
}

OsVersionKind GetOsVersionKindCached() {
  // Two threads may both read on first use; they store the same value.
  int kind = cachedKind.load();
  if (kind == 0) {
    kind = GetOsVersionKind();
    cachedKind.store(kind);
  }
  return kind;
}

OsVersionKind ClassifyNt62Plus() {
  return ClassifyNtNumbers(ReadTrueNtNumbers());
}

int GetOsBitness() {
  int bitness = cachedBitness.load();
  if (bitness != 0)
    return bitness;
  using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
  // Looked up at run time, and where kernel32 lacks it the system counts as 32-bit (1); unlike
  // GetSystemInfo, it reports the native architecture to a 32-bit process on a 64-bit system.
  auto getNativeSystemInfo = reinterpret_cast<GetNativeSystemInfoFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
  bitness = 1;
  if (getNativeSystemInfo) {
    SYSTEM_INFO info = {};
    getNativeSystemInfo(&info);
    bitness = BitnessForArchitecture(info.wProcessorArchitecture);
  }
  cachedBitness.store(bitness);
  return bitness;
}

int GetTelemetryOsCode() {
  return TelemetryOsCodeFor(GetOsVersionKindCached(), GetOsBitness());
}

bool GetNtVersionNumbers(unsigned long& major, unsigned long& minor, unsigned long& build) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll)
    return false;
  using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  auto getNumbers = reinterpret_cast<RtlGetNtVersionNumbersFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
  if (!getNumbers)
    return false;
  DWORD readMajor = 0, readMinor = 0, readBuild = 0;
  getNumbers(&readMajor, &readMinor, &readBuild);
  major = readMajor;
  minor = readMinor;
  // Masked to the low 16 bits, so callers get the plain build number.
  build = readBuild & kBuildMask;
  return true;
}

bool GetFileVersionNumbers(const std::wstring& path, unsigned long& mostSignificant,
                           unsigned long& leastSignificant) {
  // Zeroed first, so every failure leaves 0 in both.
  mostSignificant = 0;
  leastSignificant = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  if (size == 0)
    return false;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
    return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // "\" asks for the root block, the VS_FIXEDFILEINFO.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length == 0)
    return false;
  mostSignificant = fixed->dwFileVersionMS;
  leastSignificant = fixed->dwFileVersionLS;
  return true;
}

std::wstring GetSystemFolder() {
  wchar_t buffer[MAX_PATH] = {};
  // A failure leaves the buffer empty, and the result is then "\".
  GetSystemDirectoryW(buffer, MAX_PATH);
  std::wstring folder = buffer;
  AddTrailingSeparator(folder);
  return folder;
}

void AddTrailingSeparator(std::wstring& folder) {
  // Either separator counts; an empty folder becomes "\".
  if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/'))
    folder += L'\\';
}
