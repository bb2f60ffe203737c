/*
 * Backslash path helpers that edit caller buffers in place.
 */
#pragma once
#include <windows.h>

BOOL PathAppendW(LPWSTR path, LPCWSTR more);
LPWSTR PathFindExtensionW(LPCWSTR path);
BOOL PathRemoveFileSpecW(LPWSTR path);
