/*
 * Command-line splitting into one LocalAlloc block, released with a single LocalFree.
 */
#pragma once
#include <windows.h>

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
