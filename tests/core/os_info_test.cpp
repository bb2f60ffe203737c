/*
 * Tests the OS-version helpers. ClassifyOsVersion turns the version facts, plus the numbers read
 * separately as the true version, into a kind. BitnessForArchitecture turns a processor
 * architecture into 1 or 2, and TelemetryOsCodeFor combines a kind and a bitness into one code.
 * Tables drive these pure functions; the last tests call the live readers on the running system,
 * which must agree with them. For example, GetTelemetryOsCode must equal TelemetryOsCodeFor of the
 * live kind and bitness 2.
 */
#include "core/os_info.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Short names for the SDK product-type and platform constants, so each table row fits on one line.
constexpr unsigned char kWorkstation = VER_NT_WORKSTATION;
constexpr unsigned char kServer = VER_NT_SERVER;
constexpr unsigned long kNt = VER_PLATFORM_WIN32_NT;

TEST(ClassifyOsVersion, NamesEveryRelease) {
  struct Case {
    const char* name;
    OsVersionFacts facts;
    // Consulted when the facts stop at 6.2 or later. The 6.2 rows are told apart as 8, 8.1 or 10
    // by these numbers alone, and with none, which has nothing set, 6.2 stays Windows 8.
    NtVersionNumbers trueNumbers;
    OsVersionKind expected;
  };
  // Rows before Windows 8 never consult the true numbers, so they pass none.
  const NtVersionNumbers none = {};
  // Platform, then major.minor, then product type decide the kind. For 6.0 and 6.1, any product
  // type other than workstation gets 9, even the 0 of the plain form. From 6.2 on, servers expect
  // 0. The build separates 12 from 13 only after its high flag bits are dropped: 0xF0000000 |
  // 22621 still reads as 22621, past the 21996 where 13 begins, while 0xC0000000 | 100 stays 12.
  // Windows 95 and 98 share kind 1.
  const Case cases[] = {
      {"version not read", {false, kNt, 10, 0, 19045, kWorkstation}, {10, 0, 19045}, 0},
      {"Windows 95", {true, VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, 0}, none, 1},
      {"Windows 98", {true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, 0}, none, 1},
      {"Windows Me", {true, VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045A0BB8, 0}, none, 2},
      {"other platform", {true, 3, 10, 0, 19045, kWorkstation}, none, 0},
      {"NT 3.51", {true, kNt, 3, 51, 1057, kWorkstation}, none, 4},
      {"NT 4.0", {true, kNt, 4, 0, 1381, kWorkstation}, none, 4},
      {"Windows 2000", {true, kNt, 5, 0, 2195, kWorkstation}, none, 3},
      {"Windows XP", {true, kNt, 5, 1, 2600, kWorkstation}, none, 6},
      {"Server 2003", {true, kNt, 5, 2, 3790, kServer}, none, 5},
      {"unknown NT 5", {true, kNt, 5, 3, 0, kWorkstation}, none, 0},
      {"Vista", {true, kNt, 6, 0, 6002, kWorkstation}, none, 7},
      {"Server 2008", {true, kNt, 6, 0, 6002, kServer}, none, 9},
      {"Windows 7", {true, kNt, 6, 1, 7601, kWorkstation}, none, 8},
      {"Server 2008 R2", {true, kNt, 6, 1, 7601, kServer}, none, 9},
      {"Windows 7, plain form read", {true, kNt, 6, 1, 7601, 0}, none, 9},
      {"Windows 8", {true, kNt, 6, 2, 9200, kWorkstation}, {6, 2, 9200}, 10},
      {"Windows 8.1 behind 6.2", {true, kNt, 6, 2, 9200, kWorkstation}, {6, 3, 9600}, 11},
      {"Windows 10 behind 6.2", {true, kNt, 6, 2, 9200, kWorkstation}, {10, 0, 19045}, 12},
      {"Windows 10 technical preview", {true, kNt, 6, 4, 9841, kWorkstation}, {6, 4, 9841}, 12},
      {"Windows 10 last build", {true, kNt, 10, 0, 21995, kWorkstation}, {10, 0, 21995}, 12},
      {"Windows 11 first build", {true, kNt, 10, 0, 21996, kWorkstation}, {10, 0, 21996}, 13},
      {"Windows 11", {true, kNt, 10, 0, 22000, kWorkstation}, {10, 0, 22000}, 13},
      {"Windows 11 with flag bits",
       {true, kNt, 6, 2, 9200, kWorkstation},
       {10, 0, 0xF0000000 | 22621},
       13},
      {"Windows 10 with flag bits",
       {true, kNt, 6, 2, 9200, kWorkstation},
       {10, 0, 0xF0000000 | 19045},
       12},
      {"flag bits alone do not make Windows 11",
       {true, kNt, 10, 0, 100, kWorkstation},
       {10, 0, 0xC0000000 | 100},
       12},
      {"file version fallback: 10.0 without build",
       {true, kNt, 6, 2, 9200, kWorkstation},
       {10, 0, 0},
       12},
      {"nothing readable beyond 6.2", {true, kNt, 6, 2, 9200, kWorkstation}, none, 10},
      {"unknown later workstation", {true, kNt, 11, 0, 30000, kWorkstation}, {11, 0, 30000}, 10},
      {"Server 2012", {true, kNt, 6, 2, 9200, kServer}, {6, 2, 9200}, 0},
      {"Server 2022", {true, kNt, 10, 0, 20348, kServer}, {10, 0, 20348}, 0},
      {"Server 2025", {true, kNt, 10, 0, 26100, kServer}, {10, 0, 26100}, 0},
  };
  // Each row's name goes into the failure message, so a failing row can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyOsVersion(c.facts, c.trueNumbers), c.expected) << c.name;
}

// Only IA64, Alpha64 and AMD64 give 2. x86, ARM, unknown and the row named ARM64, passed as the
// value 12, all give 1.
TEST(OsBitness, CountsOnly64BitArchitectures) {
  struct Case {
    const char* name;
    unsigned short architecture;
    int expected;
  };
  const Case cases[] = {
      {"x86", PROCESSOR_ARCHITECTURE_INTEL, 1},
      {"ARM", PROCESSOR_ARCHITECTURE_ARM, 1},
      {"IA64", PROCESSOR_ARCHITECTURE_IA64, 2},
      {"Alpha64", PROCESSOR_ARCHITECTURE_ALPHA64, 2},
      {"AMD64", PROCESSOR_ARCHITECTURE_AMD64, 2},
      {"ARM64", 12, 1},
      {"unknown", PROCESSOR_ARCHITECTURE_UNKNOWN, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitnessForArchitecture(c.architecture), c.expected) << c.name;
}

TEST(TelemetryOsCode, CombinesKindAndBitness) {
  struct Case {
    const char* name;
    OsVersionKind kind;
    int bitness;
    int expected;
  };
  // Kinds with no code of their own, as 0, 3 and 5 here, give 0 on 32-bit and 1 on 64-bit. The
  // other kinds map to their own codes, which differ between their 32-bit and 64-bit rows.
  const Case cases[] = {
      {"XP 32-bit", 6, 1, 1},           {"Vista 32-bit", 7, 1, 3},
      {"Windows 7 32-bit", 8, 1, 5},    {"Server 2008 64-bit", 9, 2, 8},
      {"Windows 8 64-bit", 10, 2, 10},  {"Windows 8.1 32-bit", 11, 1, 11},
      {"Windows 10 64-bit", 12, 2, 14}, {"Windows 11 64-bit", 13, 2, 16},
      {"new server 64-bit", 0, 2, 1},   {"new server 32-bit", 0, 1, 0},
      {"Server 2003", 5, 1, 0},         {"Windows 2000 64-bit", 3, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TelemetryOsCodeFor(c.kind, c.bitness), c.expected) << c.name;
}

// Runs on the live system, so it holds only where the tests run on 64-bit NT 6 or later. The
// repeated GetOsBitness call checks that a second read agrees with the first.
TEST(OsInfo, RunningWindowsIsRecognised) {
  const OsVersionKind kind = GetOsVersionKind();
  EXPECT_NE(kind, 0);
  // The cached form must give the same kind as a direct read.
  EXPECT_EQ(GetOsVersionKindCached(), kind);
  EXPECT_EQ(GetOsBitness(), 2) << "the test prefix is a 64-bit Windows";
  EXPECT_EQ(GetOsBitness(), 2);
  EXPECT_EQ(GetTelemetryOsCode(), TelemetryOsCodeFor(kind, 2));

  unsigned long major = 0, minor = 0, build = 0;
  // The build must come back with its flag bits masked off, so it is at most 0xFFFF.
  ASSERT_TRUE(GetNtVersionNumbers(major, minor, build));
  EXPECT_GE(major, 6u);
  EXPECT_LE(build, 0xFFFFu) << "flag bits cleared";
}

TEST(OsInfo, ReadsFileVersions) {
  const std::wstring system = GetSystemFolder();
  // GetSystemFolder ends in a backslash, so file names are appended directly.
  ASSERT_GT(system.size(), 1u);
  EXPECT_EQ(system.back(), L'\\');

  // After the successful read, both outputs hold the DLL's values. The failing read must then
  // reset both to 0 rather than leave them as they were.
  unsigned long most = 1, least = 1;
  EXPECT_TRUE(GetFileVersionNumbers(system + L"ntdll.dll", most, least));
  EXPECT_GE(HIWORD(most), 5u);
  EXPECT_FALSE(GetFileVersionNumbers(system + L"no-such-file.dll", most, least));
  EXPECT_EQ(most, 0u);
  EXPECT_EQ(least, 0u);
}

TEST(AddTrailingSeparator, KeepsEitherSeparator) {
  struct Case {
    const char* name;
    std::wstring folder, expected;
  };
  // Either separator counts as already trailing, and an empty folder becomes a lone backslash.
  const Case cases[] = {
      {"added", L"C:\\Windows", L"C:\\Windows\\"},
      {"backslash kept", L"C:\\Windows\\", L"C:\\Windows\\"},
      {"slash kept", L"C:/Windows/", L"C:/Windows/"},
      {"empty", L"", L"\\"},
  };
  for (const Case& c : cases) {
    std::wstring folder = c.folder;
    AddTrailingSeparator(folder);
    EXPECT_EQ(folder, c.expected) << c.name;
  }
}

}  // namespace
