/*
 * Builds test file paths: a named shared portrait, or a fresh empty file in the temporary folder.
 */
#include "fixtures.h"

#include <windows.h>

std::wstring PortraitPath(const wchar_t* name) {
  return std::wstring(L"" LUMIDOR_PORTRAITS_DIR L"/") + name;
}

std::wstring TempFilePath(const wchar_t* prefix) {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, prefix, 0, path);
  return path;
}
