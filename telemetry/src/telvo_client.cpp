/*
 * Gathers the collector URL and the machine and setup identifiers that fill the public telemetry
 * row. Values come from the registry's 32-bit view and from INI files beside the executable.
 * TelvoClient reads the identifiers once, then fills each public row with them plus the current
 * collect time, version stamp and install time.
 */
#include "telemetry/telvo_client.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

#include "core/ini.h"
#include "core/os_info.h"
#include "core/paths.h"
#include "core/text.h"

namespace {

constexpr wchar_t kDefaultCollectorHost[] = L"telvo.lumidor.com";

// The suite's machine key: CLSID\{G1}\IMPLEMENTED CATEGORIES\{G2}.
constexpr wchar_t kMachineKeyPath[] =
    L"CLSID\\{6E0C4D6A-3B27-4F5C-9A41-2D8B7C1E5F30}\\IMPLEMENTED CATEGORIES\\"
    L"{B3F1A8C2-7D64-4E09-8C5A-1F2E3D4C5B6A}";
constexpr REGSAM kMachineKeyAccess = KEY_READ | KEY_WOW64_32KEY;
constexpr REGSAM kSetupKeyAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

constexpr int32_t kPublicRowType = 7;

// Allows only letters, digits and . - : [ ], enough for names, IPv4 and bracketed IPv6 with a
// port. Anything else, including an empty value, makes the caller use the default host.
bool IsPlainHost(const std::wstring& host) {
  if (host.empty())
    return false;
  for (wchar_t c : host) {
    bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                   (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L':' || c == L'[' ||
                   c == L']';
    if (!allowed)
      return false;
  }
  return true;
}

std::wstring ReadMachineValue(const wchar_t* name) {
  RegKey key;
  key.Open(HKEY_CLASSES_ROOT, kMachineKeyPath, kMachineKeyAccess);
  return ReadRegString(key, name);
}

}  // namespace

std::wstring ReadCollectorUrl() {
  wchar_t host[256] = {};
  GetPrivateProfileStringW(L"telemetry", L"host", L"", host, 256,
                           GetExeRelativePath(L"data\\vemo.ini").c_str());
  return std::wstring(L"http://") + (IsPlainHost(host) ? host : kDefaultCollectorHost) + L"/c/v2/";
}

std::wstring ReadRegString(RegKey& key, const std::wstring& name) {
  std::wstring text;
  // An unopened key or a missing value gives an empty string.
  if (key.IsOpen() && key.QueryString(name, text))
    return text;
  return L"";
}

std::wstring ReadMachineUuid() {
  return ReadMachineValue(L"uuid");
}

std::wstring ReadMachineSvrid() {
  return ReadMachineValue(L"svrid");
}

RegKey OpenSetupKey() {
  RegKey key;
  key.Open(HKEY_CURRENT_USER, L"software\\morvane\\setup", kSetupKeyAccess);
  return key;
}

std::wstring ReadDoziraVersion() {
  std::wstring path = GetModuleDirectory() + L"data\\dozira.ini";
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A missing file, or a directory of that name, gives an empty version, which VersionToTime turns
  // into 0.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return L"";
  KIniWrap ini;
  ini.LoadFile(path.c_str());
  return ini.GetString(L"infos", L"version", L"");
}

int32_t VersionToTime(const std::wstring& text) {
  // Expects exactly ten characters: four for the year and two each for month, day and hour. The
  // result is seconds since the epoch for that local time, cut to 32 bits, and 0 for any other
  // length.
  if (text.size() != 10)
    return 0;
  std::string narrow = kis::str::AnsiCodec().EncodeToString(text);
  int year = 0, month = 0, day = 0, hour = 0;
  sscanf(narrow.c_str(), "%04d%02d%02d%2d", &year, &month, &day, &hour);
  tm moment = {};
  moment.tm_hour = hour;
  moment.tm_mday = day;
  moment.tm_mon = month - 1;
  moment.tm_year = year - 1900;
  moment.tm_isdst = 0;
  return static_cast<int32_t>(_mktime64(&moment));
}

std::wstring ReadInstallTime() {
  SetupKeyHandle key;
  int32_t installTime = 0;
  // Any failure records an install time of 0.
  if (!key.Open() || !key.QueryInstallTime(installTime))
    installTime = 0;
  return std::to_wstring(installTime);
}

namespace kmorv {

TelvoClient::TelvoClient() : url_(ReadCollectorUrl()) {}

void TelvoClient::LoadIds() {
  // Identifiers are read on first use only, and later calls reuse them even if the registry
  // changes.
  if (idsLoaded_)
    return;
  ReadMachineIds();
  ReadSetupValues();
  ReadTryNo();
  idsLoaded_ = true;
}

void TelvoClient::ReadMachineIds() {
  uuid_ = ReadMachineUuid();
  svrid_ = ReadMachineSvrid();
}

void TelvoClient::ReadSetupValues() {
  RegKey key = OpenSetupKey();
  const std::pair<const wchar_t*, int32_t*> values[] = {
      {L"tid1", &tid1_}, {L"tid2", &tid2_}, {L"tod1", &tod1_}, {L"tod2", &tod2_}, {L"id", &iid_}};
  for (const auto& [name, member] : values) {
    // A missing key or value leaves that member 0.
    DWORD value = 0;
    *member = key.IsOpen() && key.QueryDWORD(name, &value) ? static_cast<int32_t>(value) : 0;
  }
}

void TelvoClient::ReadTryNo() {
  std::wstring path = GetExeRelativePath(L"data\\baseinfo.ini");
  // Without the INI entry, the try number defaults to 1600.
  tryNo_ = static_cast<int32_t>(GetPrivateProfileIntW(L"common", L"TryNo", 1600, path.c_str()));
}

bool TelvoClient::FillPublicRow(TelvoRecord& row) {
  LoadIds();
  // Setter failures are ignored and leave that field 0 or empty; only the schema parse decides the
  // result. try_no is a short, so a try number outside 0 to 65535 is sent as 0.
  bool valid = row.Init(kPublicSchema);
  row.SetText(L"uuid", uuid_);
  row.SetInt(L"tid1", tid1_);
  row.SetInt(L"tid2", tid2_);
  row.SetInt(L"tod1", tod1_);
  row.SetInt(L"tod2", tod2_);
  row.SetInt(L"type", kPublicRowType);
  row.SetInt(L"try_no", tryNo_);
  row.SetInt(L"iid", iid_);
  row.SetInt(L"collect_time", static_cast<int32_t>(_time64(nullptr)));
  // SetUInt keeps stamps above 0x7FFFFFFF, which SetInt would refuse for the int field.
  row.SetUInt(L"lastver", static_cast<uint32_t>(VersionToTime(ReadDoziraVersion())));
  row.SetText(L"svrid", svrid_);
  row.SetText(L"wtod2", L"0");
  row.SetText(L"installtime", ReadInstallTime());
  row.SetText(L"osver", std::to_wstring(GetTelemetryOsCode()));
  row.SetText(L"unionsvrid", L"");
  row.SetText(L"publicsvrid", L"");
  return valid;
}

}  // namespace kmorv
