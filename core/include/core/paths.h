#pragma once
// Path and file helpers in three families whose separator rules differ on
// purpose; callers depend on those differences.
//  - Text family: pure text and direct Win32 file calls; "/" and "\" both
//    count as separators where text is inspected.
//  - Shell family: the shell's path functions (backslash only), the executable,
//    the Desktop and the recursive delete.
//  - Module-directory family: the executable's folder with its trailing
//    separator, for appending relative names directly.
// Every function reports failure in its result: false, 0 or "".

#include <cstdint>
#include <string>
#include <vector>

// --- Text family -------------------------------------------------------------

// Appends "/" unless `left` ends in "/" or "\" (an empty left gets one too),
// then `right` unchanged.
std::wstring& JoinPath(std::wstring& left, const std::wstring& right);
uint64_t GetFileSize64(const std::wstring& path);  // 0 when it cannot be opened or sized
bool FileExists(const std::wstring& path);         // exists and is not a folder
bool DirectoryExists(const std::wstring& path);
bool CreateDirectories(const std::wstring& path);  // every missing folder of the path
// Length of the part of a path that names its volume: 2 for "C:", 6 for
// "\\?\C:", the length of "\\server\share" or "\\?\UNC\server\share"; 0 for a
// path without one. Slashes count as backslashes.
size_t PathRootLength(const std::wstring& path);
std::wstring GetTempDir();  // no trailing separator
// Where a work file is written before it is renamed to `path`:
// "<path>.<process>_<thread>.part", so that writers of the same file never
// share one.
std::wstring PartFileName(const std::wstring& path);
std::wstring GetParentDir(const std::wstring& path);
std::wstring GetFileName(const std::wstring& path);
std::wstring GetExtension(const std::wstring& path);  // from the last "." on, dot included
std::wstring GetExeDir();                             // no trailing separator
// Splits at every ":" keeping empty pieces; a text without ":" gives no pieces.
std::vector<std::string> SplitString(const std::string& text);

// --- Shell family ------------------------------------------------------------

std::wstring GetPathExtension(const std::wstring& path);  // of the last component only
std::wstring CombinePath(const std::wstring& folder, const std::wstring& name);
std::wstring GetParentFolder(const std::wstring& path);
std::wstring GetExePath();
std::wstring GetExeFolder();  // no trailing backslash
std::wstring GetExeRelativePath(const std::wstring& name);
std::wstring AddTrailingBackslash(const std::wstring& path);
std::wstring GetDesktopFolder();
bool IsRegularFile(const std::wstring& path);

// Deletes a file, or a folder with everything in it. Refuses an empty path, a
// drive or share root, the user's profile folder and the folders above it.
// Links (junctions, symbolic links) inside the tree are removed as links and
// never followed. True only when nothing of the path is left.
bool DeletePath(const std::wstring& path);
// The walk behind DeletePath: collects `path` and its folders in pre-order
// into `folders` and deletes the files met; false when the folder cannot be
// listed or one of its own files cannot be deleted.
bool CollectPathTree(std::vector<std::wstring>& folders, std::wstring path);
// The refusal rule of DeletePath on a full path, given the profile folder.
bool IsProtectedFromDelete(const std::wstring& fullPath, const std::wstring& profileFolder);

// --- Module-directory family -------------------------------------------------

std::wstring GetModuleFilePath();
// The prefix up to and including the last backslash; only when there is no
// backslash at all, up to and including the last slash; "" when neither.
std::wstring GetDirectoryPart(const wchar_t* path);
std::wstring GetModuleDirectory();  // with its trailing separator
