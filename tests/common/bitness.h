#pragma once
// Whether this machine executes 32-bit x86 code. scripts/test.sh sets
// LUMIDOR_NO_32BIT=1 where it does not (the kernel refuses i386 programs, so
// neither a 32-bit engine nor Wine's 32-bit side can start); tests that need
// a 32-bit process skip there.

#include <cstdlib>
#include <cstring>

inline bool MachineRuns32BitCode() {
  const char* value = std::getenv("LUMIDOR_NO_32BIT");
  return value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0;
}
