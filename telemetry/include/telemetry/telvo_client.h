#pragma once
// The product's telemetry client: the collector's address, the public row
// filled from the suite's registry values and INI files, and the wire format.

#include <cstdint>
#include <string>

#include "core/regkey.h"
#include "telemetry/client.h"
#include "telemetry/protocol.h"

namespace kmorv {

class TelvoClient : public kis::telvo::LocalClient {
 public:
  TelvoClient();

  const wchar_t* GetUrl() override { return url_.c_str(); }
  bool FillPublicRow(TelvoRecord& row) override;
  bool BuildBody(const std::vector<std::string>& rows, std::string& body) override {
    return protocol_.BuildBody(rows, body);
  }
  bool CheckResponse(const std::string& reply) override { return protocol_.CheckResponse(reply); }

 private:
  void LoadIds();
  void ReadMachineIds();
  void ReadSetupValues();
  void ReadTryNo();

  std::wstring url_;
  bool idsLoaded_ = false;
  std::wstring uuid_;
  int32_t tid1_ = 0;
  int32_t tid2_ = 0;
  int32_t tod1_ = 0;
  int32_t tod2_ = 0;
  int32_t iid_ = 0;
  int32_t tryNo_ = 0;
  kis::telvo::Protocol protocol_;
  std::wstring svrid_;
};

}  // namespace kmorv

// "http://<host>/c/v2/" with the host from data\vemo.ini [telemetry] "host"
// beside the executable, or the default host when the setting is missing or
// is not a plain host name or address with an optional port.
std::wstring ReadCollectorUrl();

std::wstring ReadMachineUuid();
std::wstring ReadMachineSvrid();
RegKey OpenSetupKey();
std::wstring ReadRegString(RegKey& key, const std::wstring& name);
std::wstring ReadDoziraVersion();
// "YYYYMMDDHH" as local standard time, in seconds since 1970; 0 for a text of
// another length.
int32_t VersionToTime(const std::wstring& text);
std::wstring ReadInstallTime();
