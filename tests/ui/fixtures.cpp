#include "fixtures.h"

#include <windows.h>

#include <cstdlib>

#include "core/text.h"

std::wstring PortraitPath(const wchar_t* name) {
  const char* root = std::getenv("LUMIDOR_TEST_DATA");
  std::wstring dir = root ? MultiByteToWString(root, CP_UTF8) : L"";
  if (!dir.empty() && dir[0] == L'/')
    dir = L"Z:" + dir;
  return dir + L"/portraits/" + name;
}

std::wstring TempFilePath(const wchar_t* prefix) {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, prefix, 0, path);
  return path;
}
