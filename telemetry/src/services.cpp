/*
 * Starts the crash monitor from the executable's folder, keyed by the machine uuid, then registers
 * the telemetry client; it always returns true.
 */
#include "telemetry/services.h"

#include "core/paths.h"
#include "telemetry/client_center.h"
#include "telemetry/crash_monitor.h"
#include "telemetry/telvo_client.h"

bool StartServices() {
  std::wstring machineId = ReadMachineUuid();
  std::wstring exeDir = GetExeDir();
  if (!exeDir.empty())
    StartCrashMonitor(machineId, exeDir + L"\\nyro_crash.dll");
  RegisterTelvoClient();
  return true;
}
