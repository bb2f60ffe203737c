/*
 * Path helpers in three families: text helpers that split, join and test paths by their own rules,
 * shell helpers built on shlwapi and the shell folder calls, and helpers for the module's own
 * folder. The families differ in separators and trailing backslashes, so GetExeDir, GetExeFolder
 * and GetModuleDirectory each return the executable's folder in a slightly different form.
 * DeletePath removes a file, link or folder tree, with CollectPathTree gathering the folders and
 * deleting the files. It first refuses roots, the user profile and every folder above it, checking
 * both the given text and its full path.
 */
#include "core/paths.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwctype>
#include <memory>

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

bool HasAttributes(const std::wstring& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES;
}

// The running executable's path; the buffer grows so a long path is never cut.
std::wstring ModulePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // When the path does not fit, the returned length equals the buffer size: a 300-character path
    // in a 260-character buffer returns 260, the buffer doubles to 520, and the next call returns
    // 300.
    DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return L"";
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Applies a shell path function in place to a copy of `path`; the buffer is
// never smaller than MAX_PATH, which those functions may write up to.
template <typename Edit>
std::wstring EditShellPath(const std::wstring& path, size_t extra, Edit edit) {
  size_t size = std::max<size_t>(path.size() + extra, MAX_PATH + 1);
  // Zero-filled, so the copied path is terminated and the result ends at the first NUL the edit
  // leaves.
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]());
  std::copy(path.begin(), path.end(), buffer.get());
  edit(buffer.get());
  return buffer.get();
}

std::wstring FullPathOf(const std::wstring& path) {
  // Asked with no buffer, the call returns the size needed including the NUL, while the second
  // call returns the length without it; a result not below needed means the answer changed between
  // the calls, which gives "".
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0)
    return L"";
  std::wstring buffer(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, &buffer[0], nullptr);
  if (length == 0 || length >= needed)
    return L"";
  buffer.resize(length);
  return buffer;
}

std::wstring ProfileFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return L"";
  // Made full so it compares like the paths from FullPathOf.
  return FullPathOf(buffer);
}

// Backslashes only, no trailing separator, and no "\\?\" prefix before a
// drive or a share. Any other long form ("\\?\Volume{...}") keeps its prefix
// and so has the shape of a share: its first component is the volume's root.
std::wstring NormalizeForCompare(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // "\\?\UNC\srv\sh\" becomes "\\srv\sh", and "\\?\C:\x" becomes "C:\x".
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    path.erase(2, 6);
  else if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() >= 6 && path[5] == L':')
    path.erase(0, 4);
  while (!path.empty() && path.back() == L'\\')
    path.pop_back();
  return path;
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsRoot(const std::wstring& normalized) {
  // An empty result means the path held only separators, such as "\", which counts as a root.
  if (normalized.empty())
    return true;
  if (normalized.size() == 2 && normalized[1] == L':')
    return true;
  if (normalized.compare(0, 2, L"\\\\") == 0) {
    // "\\server\share": a share root has at most one backslash after the server.
    auto separators = std::count(normalized.begin() + 2, normalized.end(), L'\\');
    return separators <= 1;
  }
  return false;
}

bool IsMissing(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    return false;
  DWORD error = GetLastError();
  // Only not-found errors count; a path that fails for another reason, such as access denied, is
  // not missing.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// --- Text family -------------------------------------------------------------

std::wstring& JoinPath(std::wstring& left, const std::wstring& right) {
  // Joins with '/' unless left already ends in either separator: "a" and "b" give "a/b", and an
  // empty left gives "/b".
  if (left.empty() || !IsSeparator(left.back()))
    left += L'/';
  left += right;
  return left;
}

uint64_t GetFileSize64(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // 0 both for an empty file and for one that cannot be opened or sized.
  if (file == INVALID_HANDLE_VALUE)
    return 0;
  LARGE_INTEGER size = {};
  BOOL ok = GetFileSizeEx(file, &size);
  CloseHandle(file);
  return ok ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool FileExists(const std::wstring& path) {
  // Anything that exists and is not a folder counts as a file.
  return !path.empty() && IsRegularFile(path);
}

bool DirectoryExists(const std::wstring& path) {
  DWORD attributes;
  return !path.empty() && HasAttributes(path, attributes) &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectories(const std::wstring& path) {
  if (path.empty())
    return false;
  std::wstring work = path;
  std::replace(work.begin(), work.end(), L'/', L'\\');
  // A share's server and the "\\?\" prefixes are no folders of their own.
  const size_t root = PathRootLength(work);
  // Each prefix that ends at a backslash, and then the whole path, is created in turn: "C:\a\b"
  // tries "C:\", "C:\a\" and "C:\a\b". "C:\" cannot be created but exists as a folder, so it
  // passes.
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] != L'\\' && i + 1 != work.size())
      continue;
    std::wstring prefix = work.substr(0, i + 1);
    // For "\\srv\share\x" the root is 11 characters, so "\", "\\" and "\\srv\" are skipped;
    // "\\srv\share\" passes when it exists as a folder.
    if (prefix.size() < root)
      continue;
    if (prefix.size() < 3 && prefix.find(L':') != std::wstring::npos)
      continue;  // a bare drive such as "C:"
    // "Already exists" may be a file of that name: only a folder will do.
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && !DirectoryExists(prefix))
      return false;
  }
  return true;
}

size_t PathRootLength(const std::wstring& path) {
  auto separator = [&](size_t i) { return i < path.size() && IsSeparator(path[i]); };
  auto drive = [&](size_t at) {
    return path.size() >= at + 2 && iswalpha(path[at]) && path[at + 1] == L':';
  };
  // Examples: "C:\x" gives 2, "\\?\C:\x" gives 6, "\\srv\sh\x" gives 8 ("\\srv\sh") and
  // "\\?\UNC\srv\sh\x" gives 14. A relative path, or one starting with a single separator, gives
  // 0.
  if (drive(0))
    return 2;
  if (!separator(0) || !separator(1))
    return 0;
  size_t server = 2;
  if (path.size() >= 4 && path[2] == L'?' && separator(3)) {
    if (drive(4))
      return 6;
    // A long prefix followed by neither a drive nor UNC, such as a volume name, gives 0.
    if (path.size() < 8 ||
        CompareStringOrdinal(path.c_str() + 4, 3, L"UNC", 3, TRUE) != CSTR_EQUAL || !separator(7))
      return 0;
    server = 8;
  }
  // Server, separator, share: the root ends before the share's separator.
  size_t end = server;
  while (end < path.size() && !separator(end))
    ++end;
  // No server name, or no separator after it, makes the whole path the root.
  if (end == server || end == path.size())
    return path.size();
  ++end;
  while (end < path.size() && !separator(end))
    ++end;
  return end;
}

std::wstring PartFileName(const std::wstring& path) {
  // Process and thread ids keep concurrent writers of one file apart: "f.txt" becomes
  // "f.txt.1234_56.part" for process 1234, thread 56.
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(GetCurrentThreadId()) + L".part";
}

std::wstring GetTempDir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), &buffer[0]);
  if (length > buffer.size()) {  // did not fit: the needed size came back
    buffer.assign(length, L'\0');
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), &buffer[0]);
  }
  // 0 is failure; a length not below the buffer means the path grew between the calls.
  if (length == 0 || length >= buffer.size())
    return L"";
  buffer.resize(length - 1);  // without the trailing backslash
  return buffer;
}

std::wstring GetParentDir(const std::wstring& path) {
  if (path.empty())
    return L"";
  size_t i = path.size() - 1;
  // Trailing separators are skipped first: "a/b/" gives "a", "/abc" gives "/", "abc" gives "" and
  // "C:\x" gives "C:" without its backslash.
  while (i > 0 && IsSeparator(path[i]))
    --i;
  // A path of only separators, such as "///", gives the first one.
  if (IsSeparator(path[i]))
    return path.substr(0, 1);
  for (size_t n = i; n >= 1; --n) {
    if (IsSeparator(path[n]))
      return path.substr(0, n);
  }
  return IsSeparator(path[0]) ? path.substr(0, 1) : L"";
}

std::wstring GetFileName(const std::wstring& path) {
  size_t last = path.find_last_of(L"/\\");
  // A trailing separator gives "".
  return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring GetExtension(const std::wstring& path) {
  // Finds the last dot anywhere and keeps the dot, so "a.b\c" gives ".b\c"; no dot gives "".
  size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? L"" : path.substr(dot);
}

std::wstring GetExeDir() {
  std::wstring path = ModulePath();
  size_t last = path.rfind(L'\\');
  // Only a backslash separates here, and the folder comes without a trailing one.
  return last == std::wstring::npos ? L"" : path.substr(0, last);
}

std::vector<std::string> SplitString(const std::string& text) {
  std::vector<std::string> pieces;
  // Text with no colon gives no pieces at all rather than one piece. Otherwise empty pieces are
  // kept: "a::b:" gives "a", "", "b", "".
  if (text.find(':') == std::string::npos)
    return pieces;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    // At the last piece colon is npos, and substr takes the rest.
    pieces.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos)
      return pieces;
    start = colon + 1;
  }
}

// --- Shell family ------------------------------------------------------------

std::wstring GetPathExtension(const std::wstring& path) {
  // The extension of the last component with its dot, or "" when it has none, since
  // PathFindExtensionW then points at the terminator.
  return PathFindExtensionW(path.c_str());
}

std::wstring CombinePath(const std::wstring& folder, const std::wstring& name) {
  // Room for the name, a separator and the terminator beyond the folder, and never under MAX_PATH
  // + 1.
  std::wstring combined = EditShellPath(
      folder, name.size() + 5, [&](wchar_t* buffer) { PathAppendW(buffer, name.c_str()); });
  // When the shell call leaves nothing though both parts are given, the parts are joined as text
  // instead.
  if (combined.empty() && !folder.empty() && !name.empty())
    return AddTrailingBackslash(folder) + name;
  return combined;
}

std::wstring GetParentFolder(const std::wstring& path) {
  // Drops the last component: "C:\a\b.exe" gives "C:\a".
  return EditShellPath(path, 5, [](wchar_t* buffer) { PathRemoveFileSpecW(buffer); });
}

std::wstring GetExePath() {
  return ModulePath();
}

std::wstring GetExeFolder() {
  // Normally without a trailing backslash, unlike GetModuleDirectory.
  return GetParentFolder(GetExePath());
}

std::wstring GetExeRelativePath(const std::wstring& name) {
  return CombinePath(GetExeFolder(), name);
}

std::wstring AddTrailingBackslash(const std::wstring& path) {
  // Only a backslash counts: "a/" becomes "a/\".
  if (!path.empty() && path.back() == L'\\')
    return path;
  // PathAddBackslashW's rule, kept also for paths longer than MAX_PATH.
  return path + L'\\';
}

std::wstring GetDesktopFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  // "" when the shell cannot give the folder.
  if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_DESKTOP, FALSE))
    return L"";
  return buffer;
}

bool IsRegularFile(const std::wstring& path) {
  DWORD attributes;
  return HasAttributes(path, attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsProtectedFromDelete(const std::wstring& fullPath, const std::wstring& profileFolder) {
  std::wstring path = NormalizeForCompare(fullPath);
  // Roots are always refused, even when no profile is known.
  if (IsRoot(path))
    return true;
  std::wstring profile = NormalizeForCompare(profileFolder);
  // Without a profile only roots are protected.
  if (profile.empty())
    return false;
  // The profile itself and every folder above it.
  return SameTextIgnoringCase(path, profile) ||
         (profile.size() > path.size() && profile[path.size()] == L'\\' &&
          SameTextIgnoringCase(path, profile.substr(0, path.size())));
}

bool DeletePath(const std::wstring& path) {
  // Text after an embedded NUL is ignored.
  std::wstring text = path.c_str();  // up to the first NUL
  if (text.empty())
    return false;
  std::wstring full = FullPathOf(text);
  std::wstring profile = ProfileFolder();
  // Both forms are checked, so a relative path that resolves to a protected folder is refused; a
  // path with no full form is refused too.
  if (full.empty() || IsProtectedFromDelete(text, profile) || IsProtectedFromDelete(full, profile))
    return false;

  DWORD attributes;
  if (HasAttributes(text, attributes)) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return DeleteFileW(text.c_str()) != 0;  // a file, or a link to one
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      return RemoveDirectoryW(text.c_str()) != 0;  // a link to a folder: only the link
  }
  // A real folder, or a path whose attributes cannot be read, goes through the tree walk.
  std::vector<std::wstring> folders;
  if (!CollectPathTree(folders, text))
    return false;
  // Folders were collected parents first, so walking backwards removes each one after its
  // contents; failures here are left to the final check.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    RemoveDirectoryW(folder->c_str());
  // Success means the path is gone, as judged by IsMissing.
  return IsMissing(text);
}

bool CollectPathTree(std::vector<std::wstring>& folders, std::wstring path) {
  if (path.empty() || path.back() != L'\\')
    path += L'\\';
  // Added before its contents, which DeletePath's backward walk relies on.
  folders.push_back(path);

  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW((path + L"*.*").c_str(), &entry);
  // A folder that cannot be listed gives false, though it is already in folders.
  if (listing == INVALID_HANDLE_VALUE)
    return false;
  std::vector<std::wstring> files;
  do {
    if (lstrcmpiW(entry.cFileName, L".") == 0 || lstrcmpiW(entry.cFileName, L"..") == 0)
      continue;
    std::wstring child = path + entry.cFileName;
    bool folder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (folder && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      folders.push_back(child);  // a junction or folder link: removed, never entered
    else if (folder)
      CollectPathTree(folders, child);  // a subfolder that stays does not stop its parent
    else
      files.push_back(child);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);

  for (const std::wstring& file : files) {
    // The first file that cannot be deleted stops the walk with false, leaving later files in
    // place.
    if (!DeleteFileW(file.c_str()))
      return false;
  }
  return true;
}

// --- Module-directory family -------------------------------------------------

std::wstring GetModuleFilePath() {
  return ModulePath();
}

std::wstring GetDirectoryPart(const wchar_t* path) {
  // Null counts as "".
  std::wstring text = path ? path : L"";
  size_t last = text.rfind(L'\\');
  // A forward slash is used only when there is no backslash at all, and the separator is kept:
  // "C:\a/b.exe" gives "C:\".
  if (last == std::wstring::npos)
    last = text.rfind(L'/');
  return last == std::wstring::npos ? L"" : text.substr(0, last + 1);
}

std::wstring GetModuleDirectory() {
  // With a trailing separator, unlike GetExeDir.
  return GetDirectoryPart(GetModuleFilePath().c_str());
}
