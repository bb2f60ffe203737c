#pragma once
// Paths of the test images: the shared portraits, and temporary files.

#include <string>

// A shared portrait (beside the clone, in shared/fixtures/portraits).
std::wstring PortraitPath(const wchar_t* name);
// A new empty file in the temporary folder; the caller deletes it.
std::wstring TempFilePath(const wchar_t* prefix);
