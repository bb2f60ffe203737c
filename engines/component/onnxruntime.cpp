// The inference engine's runtime library as the engine component carries it:
// the program only looks for the file.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
