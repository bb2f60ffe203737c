#pragma once
// Usage events of the main window, posted to the telemetry dispatcher; they
// never wait on the network and are dropped while the dispatcher is stopped.

#include <cstdint>

// The id of the specification last reported by ReportSpecSelected; -1 at
// start. Written by the specification click handler, on the interface thread.
extern int32_t g_lastReportedSpecId;

void ReportMainInit();
void ReportMainFunc(int32_t func);
void ReportSpecSelected();
void ReportProcessResult(bool success, int32_t level);
