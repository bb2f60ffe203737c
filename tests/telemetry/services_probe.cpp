// Runs the services' start and stop as the program does, for the tests.
#include "telemetry/client_center.h"
#include "telemetry/services.h"

int main() {
  bool started = StartServices();
  GetClientCenter()->Stop();
  return started ? 0 : 1;
}
