/*
 * Declarations whose bodies are in win32.cpp. Each HANDLE a call returns points at a heap object
 * made by CreateFileW or CreateMutexW and freed by CloseHandle; INVALID_HANDLE_VALUE and null mark
 * a failed or absent handle. Most failing calls record a per-thread code for GetLastError and
 * return 0, FALSE or an INVALID_* value. File calls map their wide paths through CompatHostPath
 * before any host call.
 */
#pragma once
// The few Win32 types, constants and calls that the parsing units use, for the
// native fuzz build only. wchar_t stays 32-bit here: wide text holds UTF-16
// code units, as on Windows, so surrogate handling behaves the same. Paths are
// mapped to the host: "\" separates, and trailing dots and spaces of a
// component are dropped, as Windows does. Calls that have no meaning here fail.

#include <cstddef>
#include <cstdint>
#include <cwchar>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using ULONG = unsigned long;
using LONG = std::int32_t;
using PLONG = LONG*;
using BOOL = int;
using LPBOOL = BOOL*;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCCH = const char*;
using LPCWCH = const wchar_t*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HLOCAL = void*;
using HWND = void*;
using HMODULE = void*;
using HRESULT = std::int32_t;
using SIZE_T = std::size_t;
using LPSECURITY_ATTRIBUTES = void*;

// LowPart and HighPart overlay QuadPart's low and high 32 bits on a little-endian host; the file
// calls fill QuadPart.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  long long QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// The two halves of a 64-bit count of 100 ns ticks, low half first, as FileTimeOf builds them.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// GetFileAttributesExW fills the attributes, the write time and the size, split into high and low
// DWORDs, and zeroes the other fields.
struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

// cFileName holds MAX_PATH units.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[260];
  WCHAR cAlternateFileName[14];
};

#define WINAPI
#define TRUE 1
#define FALSE 0
// PathAppendW refuses a joined path of this many units or more.
#define MAX_PATH 260

#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
// A negative HRESULT means failure; E_FAIL has its top bit set, so FAILED is true for it.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// CP_ACP converts as Latin-1 here (see CP_LATIN1); CP_UTF8 is the only other code page the
// conversions accept.
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// A pointer value of -1, distinct from null; the handle calls reject both.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// Equal to a real low part of 0xFFFFFFFF, so GetFileSize callers check GetLastError, which a
// successful call leaves at 0.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
// CreateFileW accepts the sharing modes and ignores them.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// MoveFileExW reads only MOVEFILE_REPLACE_EXISTING.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
// LocalAlloc zero-fills the memory when this bit is set.
#define LPTR 0x0040
// The results of CompareStringOrdinal; lstrcmpiW subtracts CSTR_EQUAL to give -1, 0 or 1.
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define NO_ERROR 0L
#define ERROR_SUCCESS 0L
// Errno values map onto five of these codes (from ENOENT, ENOTDIR, EEXIST, ENOTEMPTY and ENOMEM);
// every other errno becomes ERROR_ACCESS_DENIED.
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_CALL_NOT_IMPLEMENTED 120L

// The code is per thread. CreateFileW, GetFileSize, SetFilePointer and CreateMutexW also set it
// when they succeed.
DWORD GetLastError();
void SetLastError(DWORD error);

// The ANSI code page here is Latin-1 (ISO 8859-1), by number or as CP_ACP.
#define CP_LATIN1 28591
// Returns CP_LATIN1, which both conversions accept in place of CP_ACP.
UINT GetACP();

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
// No debugger listens here: the text goes nowhere.
void OutputDebugStringW(LPCWSTR text);

// A length of -1 includes the terminator in the count, and outLength 0 asks for the size needed;
// the result is 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR out,
                        int outLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out,
                        int outLength, LPCCH defaultChar, LPBOOL usedDefault);
int CompareStringOrdinal(LPCWCH a, int aLength, LPCWCH b, int bLength, BOOL ignoreCase);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int _wcslwr_s(wchar_t* text, size_t size);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

// The share, security, flags and template arguments are ignored, and directories are refused.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, void* overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD high);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// When high is given, distance and *high form one 64-bit offset, and the new position's high half
// is written back to *high.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method);
BOOL CloseHandle(HANDLE handle);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* info);
void GetSystemTimeAsFileTime(FILETIME* time);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart);
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Each call returns a new handle. Names are counted, not locked.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                               DWORD size, LPCWSTR file);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
long long _time64(long long* out);

// The host path of a Windows-style wide path (UTF-8, "/" separated).
#include <string>
// Splits on either separator, trims trailing dots and spaces from each part, and gives every part
// after the first the case of an existing host name that differs from it only in case.
std::string CompatHostPath(LPCWSTR path);
