/*
 * Shell folder lookups and their folder ids; here both lookups always report failure.
 */
#pragma once
#include <windows.h>

#define CSIDL_DESKTOP 0x0000
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_PROFILE 0x0028
#define SHGFP_TYPE_CURRENT 0

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);
