#pragma once
// Size conversions for display and entry: pixels and millimetres at a given
// resolution, file-size limits in KB or MB, and byte counts as short text with
// a binary unit.

#include <cstdint>
#include <string>

// Millimetres for px pixels at dpi dots per inch, rounded half away from zero;
// 0 for a resolution that is not positive.
int PxToMm(int px, float dpi);
// Pixels for mm millimetres at dpi dots per inch; 0 likewise.
int MmToPx(int mm, float dpi);

// The largest file-size limit there is, in KB: beyond it no file.
inline constexpr std::uint64_t kMaxLimitKb = std::uint64_t(1) << 40;

// "0 B", "1023 B", "1.50 KB", "10.5 KB", ... up to "PB".
std::wstring FormatByteSize(std::uint64_t bytes);

// The file-size limit in whole KB of a value entered in KB, or in MB when
// `megabytes`: the largest whole KB not above it, so that a file within the
// limit is within what was entered. 0 when there is none (a value of 0 or
// below, or not finite) or when it is beyond any file (over kMaxLimitKb).
std::uint64_t LimitKbOf(double value, bool megabytes);

// How a limit of `kb` is written in KB, or in MB when `megabytes`: plain
// decimals, never an exponent. In MB it is the shortest text of at most five
// characters that LimitKbOf reads back as kb (0.5 for 512, 0.049 for 50, 100
// for 102400); a kb that no such text gives is written as the smallest text
// of at most five characters above it, so that the limit is never more than
// what is shown.
std::wstring LimitText(std::uint64_t kb, bool megabytes);
