#include <windows.h>

// The window arrives with the toolkit; until then the program starts and ends.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return 1;
}
