#pragma once

#include <string>

// Loads the crash-monitor library from `libraryPath`, which must be a full
// path (never looked up through the library search order), and calls its
// "NyroCrashOpenMonitor" once; returns after that call has returned. False
// when the path is relative or the library or its export is missing.
bool StartCrashMonitor(const std::wstring& productId, const std::wstring& libraryPath);
