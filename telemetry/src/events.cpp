/*
 * Builds fixed-schema telemetry records for main-window and processing-result events and posts
 * them to the shared client center.
 */
#include "telemetry/events.h"

#include "telemetry/client_center.h"
#include "telemetry/record.h"

int32_t g_lastReportedSpecId = -1;

namespace {

constexpr int32_t kMainShow = 20;
constexpr int32_t kMainVersion = 3;
constexpr int32_t kResultGroup = 202;
constexpr int32_t kResultVersion = 6;

// Each value must fit its schema field, byte or int. A value outside that range is refused and the
// field stays 0, e.g. func 300 in the byte-wide func field.
void PostMainEvent(int32_t func, int32_t temp) {
  TelvoRecord record(kPicmorvMainSchema);
  record.SetInt(L"show", kMainShow);
  record.SetInt(L"func", func);
  record.SetInt(L"temp", temp);
  record.SetInt(L"ver", kMainVersion);
  GetClientCenter()->Post(TelvoRecord(record));
}

}  // namespace

void ReportMainInit() {
  PostMainEvent(0, 0);
}

void ReportMainFunc(int32_t func) {
  PostMainEvent(func, 0);
}

void ReportSpecSelected() {
  PostMainEvent(0, g_lastReportedSpecId);
}

void ReportProcessResult(bool success, int32_t level) {
  TelvoRecord record(kXiaoguoSchema);
  record.SetInt(L"egid", kResultGroup);
  // Success is sent as 1, failure as 2.
  record.SetInt(L"result", success ? 1 : 2);
  record.SetInt(L"rate", 0);
  record.SetInt(L"level", level);
  record.SetInt(L"ver", kResultVersion);
  GetClientCenter()->Post(TelvoRecord(record));
}
