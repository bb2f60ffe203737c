/*
 * Exercises kmorv::TelvoClient::FillPublicRow, which fills the public row from two sources. One is
 * registry values under a machine key and a per-user setup key, both in the 32-bit view. The other
 * is INI files in the data folder beside the executable. The tests check the exact bytes when
 * nothing is present, how each value is read or rejected, that tid1 is read once per client while
 * installtime is read every time, and that the row reaches a loopback collector ahead of a posted
 * record.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/os_info.h"
#include "telemetry/client_center.h"
#include "telemetry/protocol.h"
#include "telemetry/telvo_client.h"
#include "test_support.h"

namespace {

constexpr wchar_t kMachineKey[] =
    L"CLSID\\{6E0C4D6A-3B27-4F5C-9A41-2D8B7C1E5F30}\\IMPLEMENTED CATEGORIES\\"
    L"{B3F1A8C2-7D64-4E09-8C5A-1F2E3D4C5B6A}";
constexpr wchar_t kSetupKey[] = L"Software\\morvane\\setup";

// The registry values the suite writes, set up in the test prefix and removed
// afterwards.
class SuiteRegistry {
 public:
  // Clearing on construction as well removes values left by an earlier run or case.
  SuiteRegistry() { Clear(); }
  ~SuiteRegistry() { Clear(); }

  void Machine(const wchar_t* name, const wchar_t* text) {
    HKEY key = Create(HKEY_CLASSES_ROOT, kMachineKey, KEY_WOW64_32KEY);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void SetupDword(const wchar_t* name, DWORD value) {
    HKEY key = Create(HKEY_CURRENT_USER, kSetupKey, KEY_WOW64_32KEY);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
  }
  void SetupText(const wchar_t* name, const wchar_t* text) {
    HKEY key = Create(HKEY_CURRENT_USER, kSetupKey, KEY_WOW64_32KEY);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

 private:
  // KEY_WOW64_32KEY keeps the keys in the 32-bit registry view on 64-bit Windows.
  static HKEY Create(HKEY root, const wchar_t* path, REGSAM view) {
    HKEY key = nullptr;
    RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    return key;
  }
  // RegDeleteKeyExW removes only the last key of the machine path, in the same 32-bit view. The
  // setup key goes with its whole subtree.
  static void Clear() {
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, kMachineKey, KEY_WOW64_32KEY, 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, kSetupKey);
  }
};

// String and uuid fields compare by their narrow text, all others by the decimal form of their
// value.
std::string Narrow(const TelvoField& field) {
  if (field.type == kTelvoString || field.type == kTelvoUuid)
    return field.text;
  return std::to_string(field.value);
}

std::map<std::wstring, std::string> Values(const TelvoRecord& row) {
  std::map<std::wstring, std::string> values;
  for (const TelvoField& field : row.Fields())
    values[field.name] = Narrow(field);
  return values;
}

// tm_isdst 0 makes the hour local standard time. The cast to uint32_t gives the 32-bit value that
// lastver shows.
int64_t LocalStandardTime(int year, int month, int day, int hour) {
  tm moment = {};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_isdst = 0;
  return static_cast<uint32_t>(_mktime64(&moment));
}

}  // namespace

TEST(PublicRow, EmptyMachineGivesTheDefaults) {
  SuiteRegistry registry;
  ExeDataDir data;
  kmorv::TelvoClient client;
  TelvoRecord row;
  ASSERT_TRUE(client.FillPublicRow(row));
  std::string bytes;
  ASSERT_TRUE(SerializeRow(row, bytes));

  auto masked = [](const std::string& text) {
    std::string out;
    for (char c : text)
      out.push_back(static_cast<char>(c ^ kStringMask));
    return out;
  };
  // This is the only value not fixed in advance, so it is read back from the row and must lie
  // within 5 seconds of now.
  int64_t collectTime = row.FindField(L"collect_time")->value;
  EXPECT_NEAR(collectTime, static_cast<int64_t>(_time64(nullptr)), 5);
  // Read against the field order the collector prints: table 1; an empty uuid as length 0; tid1 to
  // tod2 as four zero ints; type 7; try_no 1600 as 40 06; iid; collect_time; lastver 0; an empty
  // svrid; wtod2 and installtime as masked text "0"; osver as masked text; then two empty strings.
  std::string expected("\x01\x00\x00\x00", 4);
  expected += std::string(16, '\0');
  expected += std::string("\x07\x40\x06", 3) + std::string(4, '\0');
  for (int i = 0; i < 4; ++i)
    expected.push_back(static_cast<char>(collectTime >> (8 * i)));
  expected += std::string(4, '\0') + std::string(2, '\0');
  expected += std::string("\x01\x00", 2) + masked("0");
  expected += std::string("\x01\x00", 2) + masked("0");
  std::string osver = std::to_string(GetTelemetryOsCode());
  expected +=
      std::string(1, static_cast<char>(osver.size())) + std::string(1, '\0') + masked(osver);
  expected += std::string(4, '\0');
  EXPECT_EQ(bytes, expected);
}

TEST(PublicRow, ValuesFromRegistryAndIniFiles) {
  struct Case {
    const char* name;
    std::function<void(SuiteRegistry&, const ExeDataDir&)> prepare;
    std::map<std::wstring, std::string> expected;
  };
  // A Version of 2024010112 is read as year, month, day and hour, and lastver holds that moment in
  // seconds.
  const std::string version = std::to_string(LocalStandardTime(2024, 1, 1, 12));
  const Case cases[] = {
      {"everything present",
       [](SuiteRegistry& registry, const ExeDataDir& data) {
         registry.Machine(L"uuid", L"00112233445566778899aabbccddeeff");
         registry.Machine(L"svrid", L"svr-7");
         registry.SetupDword(L"tid1", 11);
         registry.SetupDword(L"tid2", 12);
         registry.SetupDword(L"tod1", 13);
         registry.SetupDword(L"tod2", 14);
         registry.SetupDword(L"id", 15);
         registry.SetupDword(L"installtime", 1700000000);
         data.Write(L"baseinfo.ini", "[common]\r\nTryNo=1234\r\n");
         // The byte-order mark, the mixed-case section and key, and the spaces around = are all
         // accepted; the second case uses lower-case names.
         data.Write(L"dozira.ini", "\xEF\xBB\xBF[Infos]\r\nVersion = 2024010112\r\n");
       },
       {{L"uuid", "00112233445566778899aabbccddeeff"},
        {L"svrid", "svr-7"},
        {L"tid1", "11"},
        {L"tid2", "12"},
        {L"tod1", "13"},
        {L"tod2", "14"},
        {L"iid", "15"},
        {L"type", "7"},
        {L"try_no", "1234"},
        {L"lastver", version},
        {L"wtod2", "0"},
        {L"installtime", "1700000000"},
        {L"unionsvrid", ""},
        {L"publicsvrid", ""}}},
      {"values out of range or of the wrong type",
       [](SuiteRegistry& registry, const ExeDataDir& data) {
         // Each bad value falls back to 0, except installtime, whose 4294967295 reads as the
         // signed text -1. Ten non-digit characters still give lastver 4294967295.
         registry.SetupText(L"tid1", L"5");
         registry.SetupDword(L"tid2", 4294967295u);
         registry.SetupDword(L"installtime", 4294967295u);
         data.Write(L"baseinfo.ini", "[common]\r\nTryNo=70000\r\n");
         data.Write(L"dozira.ini", "[infos]\r\nversion=abcdefghij\r\n");
       },
       {{L"tid1", "0"},
        {L"tid2", "0"},
        {L"try_no", "0"},
        {L"installtime", "-1"},
        {L"lastver", "4294967295"}}},
      {"nine-digit version",
       [](SuiteRegistry&, const ExeDataDir& data) {
         // Nine digits give lastver 0, and with no baseinfo.ini try_no falls back to 1600.
         data.Write(L"dozira.ini", "[infos]\r\nversion=202401011\r\n");
       },
       {{L"lastver", "0"}, {L"try_no", "1600"}}},
      {"version file is a folder",
       [](SuiteRegistry&, const ExeDataDir& data) {
         // A folder in the file's place gives lastver 0 without making FillPublicRow fail.
         std::filesystem::create_directories(data.Path() + L"\\dozira.ini");
       },
       {{L"lastver", "0"}}},
  };
  // Each case gets fresh registry values and a fresh data folder. Only the listed fields are
  // checked, and values[name] yields "" for a field the row lacks.
  for (const Case& c : cases) {
    SuiteRegistry registry;
    ExeDataDir data;
    c.prepare(registry, data);
    kmorv::TelvoClient client;
    TelvoRecord row;
    ASSERT_TRUE(client.FillPublicRow(row)) << c.name;
    std::map<std::wstring, std::string> values = Values(row);
    for (const auto& [name, value] : c.expected)
      EXPECT_EQ(values[name], value) << c.name << ": " << std::string(name.begin(), name.end());
  }
}

TEST(PublicRow, IdsAreReadOnceInstallTimeEveryTime) {
  SuiteRegistry registry;
  ExeDataDir data;
  registry.SetupDword(L"tid1", 1);
  registry.SetupDword(L"installtime", 100);
  kmorv::TelvoClient client;
  TelvoRecord row;
  client.FillPublicRow(row);
  registry.SetupDword(L"tid1", 2);
  registry.SetupDword(L"installtime", 200);
  client.FillPublicRow(row);
  // tid1 keeps the first value this client read, while installtime, a text field, shows the new
  // one.
  EXPECT_EQ(row.FindField(L"tid1")->value, 1);
  EXPECT_EQ(row.FindField(L"installtime")->text, "200");
}

TEST(PublicRow, ReachesTheCollectorDecoded) {
  SuiteRegistry registry;
  ExeDataDir data;
  registry.Machine(L"uuid", L"00112233445566778899AABBCCDDEEFF");
  registry.Machine(L"svrid", L"s1");
  registry.SetupDword(L"id", 77);
  data.Write(L"baseinfo.ini", "[common]\r\nTryNo=5\r\n");
  CollectorProcess collector;
  // Writes vemo.ini so the client sends to the collector's port on 127.0.0.1.
  data.PointAtCollector(collector.Port());
  kis::telvo::ClientCenter center;
  center.SetClient(std::make_unique<kmorv::TelvoClient>());
  center.Post(TelvoRecord(kPicmorvMainSchema));
  center.Stop();
  // The rows are read only after Stop; rows[0] must be the public row and rows[1] the posted
  // record.
  std::vector<std::string> rows = collector.Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The upper-case uuid arrives in lower case, and collect_time varies, so only the text before
  // and after it is compared.
  std::string expectedStart =
      "row 1 uuid=00112233445566778899aabbccddeeff tid1=0 tid2=0 tod1=0 tod2=0 type=7 try_no=5 "
      "iid=77 collect_time=";
  EXPECT_EQ(rows[0].substr(0, expectedStart.size()), expectedStart);
  std::string expectedEnd =
      " lastver=0 svrid=s1 wtod2=0 installtime=0 osver=" + std::to_string(GetTelemetryOsCode()) +
      " unionsvrid= publicsvrid=";
  ASSERT_GT(rows[0].size(), expectedEnd.size());
  EXPECT_EQ(rows[0].substr(rows[0].size() - expectedEnd.size()), expectedEnd);
  EXPECT_EQ(rows[1], "row 183 show=0 func=0 ver=0 temp=0");
}
