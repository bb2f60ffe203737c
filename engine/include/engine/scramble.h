#pragma once
// Catalogue data files: the 32-bit little-endian magic, then the UTF-8 JSON
// payload XORed word by word with one fixed mask and byte by byte (the last 0 to
// 3 bytes) with another. scripts/scramble-catalog.py reads these three constants
// from this file, so the build's files and this reader always agree.

#include <windows.h>

#include <cstdint>

inline constexpr std::uint32_t kCatalogMagic = 0x711F341E;
inline constexpr std::uint32_t kScrambleWordMask = 0x5C3A96E7;
inline constexpr std::uint8_t kScrambleByteMask = 0xB4;

// Applies the XOR in place (it is its own inverse). S_OK, or E_FAIL for a null
// buffer or a length of 0.
HRESULT DescrambleBuffer(char* buffer, unsigned length);

// Reads a data file and gives its descrambled payload followed by one zero byte
// in a LocalAlloc buffer (free it with LocalFree), *length being the payload's
// length; null on every failure.
char* LoadScrambledDataFile(const wchar_t* path, int* length);
