#pragma once
// Size conversions for display and entry: pixels and millimetres at a given
// resolution, and byte counts as short text with a binary unit.

#include <cstdint>
#include <string>

// Millimetres for px pixels at dpi dots per inch, rounded half away from zero;
// 0 for a resolution that is not positive.
int PxToMm(int px, float dpi);
// Pixels for mm millimetres at dpi dots per inch; 0 likewise.
int MmToPx(int mm, float dpi);

// "0 B", "1023 B", "1.50 KB", "10.5 KB", ... up to "PB".
std::wstring FormatByteSize(std::uint64_t bytes);
