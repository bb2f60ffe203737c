#pragma once
// The largest image the engine executables make or read: 40 megapixels,
// 20000 pixels a side. The engines refuse anything larger; the program
// refuses a size beyond it where it is typed.

#include <cstdint>

inline constexpr std::int64_t kEngineMaxPixels = 40'000'000;
inline constexpr int kEngineMaxSide = 20000;
