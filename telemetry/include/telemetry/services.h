#pragma once

// Starts the crash monitor from the executable's own folder (a missing library
// is a normal start) and registers the telemetry client; always true.
bool StartServices();
