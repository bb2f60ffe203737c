#pragma once
// Paths of the test images: tests/data and the shared portraits.

#include <string>

// A file of tests/data/portraits through LUMIDOR_TEST_DATA.
std::wstring PortraitPath(const wchar_t* name);
// A new empty file in the temporary folder; the caller deletes it.
std::wstring TempFilePath(const wchar_t* prefix);
