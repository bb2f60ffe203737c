// Host implementations of the Win32 calls declared in the compat headers.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

// Each thread has its own error code. Failing calls set it through Fail, and a few successful
// calls reset it to 0.
thread_local DWORD lastError = 0;

// Maps errno to the nearest Win32 code. Anything unlisted, such as EACCES or EXDEV from a
// cross-device rename, becomes ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Records the error and returns FALSE (0). Functions that return int or DWORD also use it to
// return 0 on failure.
BOOL Fail(DWORD error) {
  lastError = error;
  return FALSE;
}

bool IsSurrogate(uint32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// One UTF-8 sequence at text[i]: the code point and its length, or length 0
// and the length of the maximal invalid subpart in `skip`.
uint32_t DecodeUtf8(const unsigned char* text, size_t size, size_t i, size_t& length,
                    size_t& skip) {
  const unsigned char lead = text[i];
  length = 0;
  skip = 1;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  size_t need;
  uint32_t c;
  // low and high bound only the first continuation byte. They reject overlong forms (E0 below A0,
  // F0 below 90), encoded surrogates (ED above 9F) and code points past U+10FFFF (F4 above 8F).
  // Leads C0, C1 and F5 to FF fall through to the failure branch.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, c = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, c = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    // On failure, skip covers the lead plus the continuation bytes already accepted. For E2 82 at
    // the end of the text, or E2 82 followed by 'A', skip is 2: the caller emits one U+FFFD and
    // resumes at the next byte.
    if (i + k >= size)
      return 0;
    const unsigned char next = text[i + k];
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
      return 0;
    c = c << 6 | (next & 0x3F);
    skip = k + 1;
  }
  length = need + 1;
  return c;
}

// Expects a non-surrogate code point up to U+10FFFF. Both callers substitute U+FFFD for anything
// else first.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Copies the converted units out as Windows does: the needed count for a zero
// buffer, an error when the buffer is too small.
template <typename Unit, typename Text>
int CopyOut(const Text& converted, Unit* out, int outLength) {
  // The count must fit the int result. A failure returns 0 because Fail yields FALSE.
  if (converted.size() > size_t(INT32_MAX))
    return Fail(ERROR_INVALID_PARAMETER);
  // outLength 0 is the size query: nothing is written and the full count is returned. That count
  // includes the terminator when the caller passed length -1.
  if (outLength == 0)
    return int(converted.size());
  if (size_t(outLength) < converted.size())
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(converted.begin(), converted.end(), out);
  return int(converted.size());
}

// Every HANDLE handed out points at one of these heap objects. kind decides which field matters
// (fd for files, name for mutexes), and CloseHandle deletes the object.
struct Handle {
  enum Kind { kFile, kMutex, kFind } kind;
  int fd = -1;
  std::wstring name;
};

// Counts open mutex handles per name. The map is created on first use, and a name's entry is
// erased when its count drops to zero.
std::map<std::wstring, int>& Mutexes() {
  static std::map<std::wstring, int> names;
  return names;
}

// A high surrogate followed by a low one becomes one code point. A lone surrogate, or a unit above
// 0xFFFF (which a 32-bit wchar_t can hold), becomes U+FFFD. Example: D83D DE00 gives U+1F600,
// encoded as F0 9F 98 80.
std::string Utf16ToUtf8(const wchar_t* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = uint32_t(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (IsSurrogate(c) || c > 0xFFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Each maximal invalid subpart reported by DecodeUtf8 becomes one U+FFFD. Code points above U+FFFF
// are split into a surrogate pair.
std::wstring Utf8ToUtf16(const std::string& text) {
  std::wstring out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t length, skip;
    uint32_t c = DecodeUtf8(bytes, text.size(), i, length, skip);
    if (length == 0) {
      out += wchar_t(0xFFFD);
      i += skip;
      continue;
    }
    i += length;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += wchar_t(0xD800 + (c >> 10));
      out += wchar_t(0xDC00 + (c & 0x3FF));
    } else {
      out += wchar_t(c);
    }
  }
  return out;
}

// A UTF-16 unit in upper case as Windows compares names: the simple
// mapping of the Unicode tables (a UTF-8 locale's), surrogates unchanged.
wchar_t Fold(wchar_t c) {
  // Created once per process. If the C.UTF-8 locale is unavailable, only ASCII letters are folded.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (IsSurrogate(uint32_t(c)))
    return c;
  if (unicode == locale_t(0))
    return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
  // An upper-case form outside the BMP cannot fit in one UTF-16 unit, so the unit is returned
  // unchanged.
  const wint_t upper = towupper_l(wint_t(c), unicode);
  return upper <= 0xFFFF ? wchar_t(upper) : c;
}

std::wstring Folded(std::wstring text) {
  for (wchar_t& c : text)
    c = Fold(c);
  return text;
}

// Windows' file systems keep a name's case but compare names ignoring it: a
// component not found as written takes the name of the one in its folder that
// differs from it only in case.
std::string ExistingCase(const std::string& folder, const std::string& part) {
  struct stat info;
  const std::string path = folder + "/" + part;
  // A part that exists as written is kept without scanning; lstat is used, so a dangling link also
  // counts as existing. Empty, "." and ".." parts are kept as well.
  if (part.empty() || part == "." || part == ".." || lstat(path.c_str(), &info) == 0)
    return part;
  // An empty folder means the path started with a separator, so the lookup happens in the root
  // (for example, the part after the leading empty part of "\tmp").
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr)
    return part;
  const std::wstring wanted = Folded(Utf8ToUtf16(part));
  std::string found = part;
  // The first entry whose case-folded UTF-16 form matches wins, so readdir order decides between
  // several matches. With no match the part is returned as written, and the later host call fails
  // on that name.
  while (const dirent* entry = readdir(dir)) {
    if (Folded(Utf8ToUtf16(entry->d_name)) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

// Splits on both "/" and "\". Each part after the first is case-matched by ExistingCase against
// the folder built so far, which requires left-to-right order; the first part, such as a drive
// prefix, is kept as written. Example: "\Tmp\Data.txt. " gives the parts "", "Tmp" and "Data.txt",
// and becomes "/tmp/Data.txt" when the host has /tmp.
std::string CompatHostPath(LPCWSTR path) {
  const std::string text = Utf16ToUtf8(path, wcslen(path));
  std::string out;
  size_t start = 0;
  // Uses <= so that an empty path, or one ending in a separator, still handles its final empty
  // part; the result then ends in "/". After that part, start moves past the end of the text.
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos)
      end = text.size();
    std::string part = text.substr(start, end - start);
    if (part != "." && part != "..") {
      // Windows drops trailing dots and spaces; a run of dots names the parent.
      const size_t kept = part.find_last_not_of(". ");
      // A part made only of dots and spaces: "..." or " .. " becomes "..", " . " becomes ".", and
      // an empty part stays empty.
      if (kept == std::string::npos)
        part = part.find("..") != std::string::npos ? ".." : (part.empty() ? "" : ".");
      else
        part.erase(kept + 1);
    }
    if (start > 0) {
      part = ExistingCase(out, part);
      out += '/';
    }
    out += part;
    start = end + 1;
  }
  return out;
}

DWORD GetLastError() {
  return lastError;
}

void SetLastError(DWORD error) {
  lastError = error;
}

DWORD GetCurrentProcessId() {
  return DWORD(getpid());
}

DWORD GetCurrentThreadId() {
  return DWORD(gettid());
}

void OutputDebugStringW(LPCWSTR) {}

// Reports CP_LATIN1 rather than CP_ACP; both conversions below treat either number as Latin-1.
UINT GetACP() {
  return CP_LATIN1;
}

// A length of -1 converts up to and including the terminating NUL, which then counts in the
// result. Length 0, a negative outLength, a null buffer with a nonzero outLength, any flag other
// than MB_ERR_INVALID_CHARS, or a code page other than UTF-8 or ACP fails with
// ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR out,
                        int outLength) {
  if (codePage == CP_LATIN1)
    codePage = CP_ACP;
  if (text == nullptr || length == 0 || outLength < 0 || (outLength > 0 && out == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  if ((codePage != CP_UTF8 && codePage != CP_ACP) || (flags & ~DWORD(MB_ERR_INVALID_CHARS)))
    return Fail(ERROR_INVALID_PARAMETER);
  const size_t size = length < 0 ? strlen(text) + 1 : size_t(length);
  std::wstring converted;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (codePage == CP_ACP) {  // a single-byte code page: Latin-1 here
    for (size_t i = 0; i < size; ++i)
      converted += wchar_t(bytes[i]);
  } else {
    for (size_t i = 0; i < size;) {
      size_t sequence, skip;
      uint32_t c = DecodeUtf8(bytes, size, i, sequence, skip);
      if (sequence == 0) {
        // With MB_ERR_INVALID_CHARS the first invalid sequence ends the call with 0. Without it,
        // each invalid subpart becomes one U+FFFD and decoding continues.
        if (flags & MB_ERR_INVALID_CHARS)
          return Fail(ERROR_NO_UNICODE_TRANSLATION);
        converted += wchar_t(0xFFFD);
        i += skip;
        continue;
      }
      i += sequence;
      if (c >= 0x10000) {
        c -= 0x10000;
        converted += wchar_t(0xD800 + (c >> 10));
        converted += wchar_t(0xDC00 + (c & 0x3FF));
      } else {
        converted += wchar_t(c);
      }
    }
  }
  return CopyOut(converted, out, outLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out,
                        int outLength, LPCCH defaultChar, LPBOOL usedDefault) {
  if (codePage == CP_LATIN1)
    codePage = CP_ACP;
  if (text == nullptr || length == 0 || outLength < 0 || (outLength > 0 && out == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  // *usedDefault starts FALSE and becomes TRUE only when the Latin-1 branch substitutes a
  // character.
  if (usedDefault != nullptr)
    *usedDefault = FALSE;
  const size_t size = length < 0 ? wcslen(text) + 1 : size_t(length);
  std::string converted;
  if (codePage == CP_UTF8) {
    // As on Windows: no default character and no best-fit flag for UTF-8.
    if (defaultChar != nullptr || usedDefault != nullptr || (flags & ~DWORD(WC_ERR_INVALID_CHARS)))
      return Fail(ERROR_INVALID_PARAMETER);
    // Surrogate pairs join into one four-byte sequence. A lone surrogate is an error under
    // WC_ERR_INVALID_CHARS; otherwise it becomes U+FFFD (EF BF BD).
    for (size_t i = 0; i < size; ++i) {
      uint32_t c = uint32_t(text[i]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
        ++i;
      } else if (IsSurrogate(c) || c > 0xFFFF) {
        if (flags & WC_ERR_INVALID_CHARS)
          return Fail(ERROR_NO_UNICODE_TRANSLATION);
        c = 0xFFFD;
      }
      AppendUtf8(converted, c);
    }
  } else if (codePage == CP_ACP) {
    // Only WC_NO_BEST_FIT_CHARS is accepted, and it changes nothing. Units up to 0xFF map to the
    // same byte, and any other unit maps to defaultChar or '?'. Example: L"é€" gives E9 then '?'.
    if (flags & ~DWORD(WC_NO_BEST_FIT_CHARS))
      return Fail(ERROR_INVALID_PARAMETER);
    for (size_t i = 0; i < size; ++i) {
      const uint32_t c = uint32_t(text[i]);
      if (c <= 0xFF) {
        converted += char(c);
      } else {
        converted += defaultChar != nullptr ? *defaultChar : '?';
        if (usedDefault != nullptr)
          *usedDefault = TRUE;
      }
    }
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return CopyOut(converted, out, outLength);
}

// A negative length means the string is NUL-terminated. With ignoreCase both sides go through
// Fold, so "a" against "B" compares "A" with "B" and gives CSTR_LESS_THAN. The order is by UTF-16
// unit value, never by locale.
int CompareStringOrdinal(LPCWCH a, int aLength, LPCWCH b, int bLength, BOOL ignoreCase) {
  std::wstring left(a, aLength < 0 ? wcslen(a) : size_t(aLength));
  std::wstring right(b, bLength < 0 ? wcslen(b) : size_t(bLength));
  if (ignoreCase) {
    left = Folded(left);
    right = Folded(right);
  }
  const int order = left.compare(right);
  return order < 0 ? CSTR_LESS_THAN : order == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

// The C locale's rule: only A to Z change.
int _wcslwr_s(wchar_t* text, size_t size) {
  if (text == nullptr || size == 0)
    return EINVAL;
  // If no terminator lies within size units, the call fails with EINVAL and leaves the text
  // unchanged.
  const size_t length = wcsnlen(text, size);
  if (length == size)
    return EINVAL;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= L'A' && text[i] <= L'Z')
      text[i] = wchar_t(text[i] - L'A' + L'a');
  }
  return 0;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for 0 bytes still allocates 1, so the result is a distinct pointer. LPTR zero-fills
  // through calloc; CommandLineToArgvW relies on that for the null entry after the last pointer.
  return (flags & LPTR) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
}

// Returns null, the value Win32 callers treat as success.
HLOCAL LocalFree(HLOCAL memory) {
  free(memory);
  return nullptr;
}

// The share, flags and template arguments are ignored. OPEN_EXISTING and any unlisted disposition
// add no flags, so a missing file fails with ERROR_FILE_NOT_FOUND (from ENOENT).
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
  const std::string host = CompatHostPath(path);
  int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      mode |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      mode |= O_CREAT | O_TRUNC;
      break;
    case OPEN_ALWAYS:
      mode |= O_CREAT;
      break;
    default:
      break;
  }
  struct stat info;
  // Checked before open, because the host would open a folder read-only. A path that does not
  // exist yet passes through to open.
  if (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    Fail(ERROR_ACCESS_DENIED);  // folders open only with backup semantics
    return INVALID_HANDLE_VALUE;
  }
  // The mode 0644 applies only when O_CREAT makes a new file.
  const int fd = open(host.c_str(), mode | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // Success clears the error. The new Handle owns fd until CloseHandle.
  lastError = 0;
  return new Handle{Handle::kFile, fd, {}};
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, void*) {
  auto* h = static_cast<Handle*>(file);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || h->kind != Handle::kFile)
    return Fail(ERROR_INVALID_HANDLE);
  size_t done = 0;
  // read may return fewer bytes than asked, so this loops until size bytes or end of file. At end
  // of file the call still succeeds with the shorter count, and *read of 0 means the end was
  // reached.
  while (done < size) {
    const ssize_t got = ::read(h->fd, static_cast<char*>(buffer) + done, size - done);
    if (got < 0)
      return Fail(ErrorFromErrno(errno));
    if (got == 0)
      break;
    done += size_t(got);
  }
  if (read != nullptr)
    *read = DWORD(done);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, void*) {
  auto* h = static_cast<Handle*>(file);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || h->kind != Handle::kFile)
    return Fail(ERROR_INVALID_HANDLE);
  size_t done = 0;
  // Loops over partial writes. A failure after partial progress still returns FALSE and leaves
  // *written unset.
  while (done < size) {
    const ssize_t put = ::write(h->fd, static_cast<const char*>(buffer) + done, size - done);
    if (put <= 0)
      return Fail(ErrorFromErrno(errno));
    done += size_t(put);
  }
  if (written != nullptr)
    *written = DWORD(done);
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size))
    return INVALID_FILE_SIZE;
  if (high != nullptr)
    *high = DWORD(uint64_t(size.QuadPart) >> 32);
  // Clears the error so a caller can tell a real low part of 0xFFFFFFFF from the INVALID_FILE_SIZE
  // failure by checking GetLastError.
  lastError = 0;
  return DWORD(size.QuadPart);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  auto* h = static_cast<Handle*>(file);
  struct stat info;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || h->kind != Handle::kFile ||
      fstat(h->fd, &info) != 0)
    return Fail(ERROR_INVALID_HANDLE);
  size->QuadPart = info.st_size;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
  auto* h = static_cast<Handle*>(file);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || h->kind != Handle::kFile) {
    Fail(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With high given, the two halves form one signed 64-bit offset, with distance as the unsigned
  // low part: high 1 and distance 0 give 0x100000000. Without high, distance is sign-extended, so
  // -1 with FILE_END seeks one byte before the end.
  int64_t offset = high != nullptr ? (int64_t(*high) << 32 | uint32_t(distance)) : distance;
  const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t at = lseek(h->fd, off_t(offset), whence);
  // Any lseek failure is reported as ERROR_INVALID_PARAMETER, whatever errno says.
  if (at < 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // The new position is split again: the low 32 bits are the result and the high bits go to *high.
  if (high != nullptr)
    *high = LONG(uint64_t(at) >> 32);
  lastError = 0;
  return DWORD(at);
}

// Deletes a Handle of any kind. For a mutex it also lowers the name's count, so a later
// CreateMutexW with that name starts at one again.
BOOL CloseHandle(HANDLE handle) {
  auto* h = static_cast<Handle*>(handle);
  if (h == nullptr || h == INVALID_HANDLE_VALUE)
    return Fail(ERROR_INVALID_HANDLE);
  if (h->kind == Handle::kFile)
    close(h->fd);
  if (h->kind == Handle::kMutex && --Mutexes()[h->name] == 0)
    Mutexes().erase(h->name);
  delete h;
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  struct stat info;
  // lstat comes first so that a symbolic link reports FILE_ATTRIBUTE_REPARSE_POINT. The directory
  // bit is then taken from the link's target, read again with stat.
  if (lstat(CompatHostPath(path).c_str(), &info) != 0) {
    Fail(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISLNK(info.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
  if (S_ISLNK(info.st_mode))
    stat(CompatHostPath(path).c_str(), &info);
  attributes |= S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // When neither bit applies, FILE_ATTRIBUTE_NORMAL is returned.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

namespace {

// Windows counts 100 ns ticks from 1601, the host seconds from 1970.
FILETIME FileTimeOf(const timespec& time) {
  constexpr std::uint64_t kEpochSeconds = 11644473600ull;
  // Example: the host epoch (0 s, 0 ns) gives 116444736000000000 ticks, which are split into low
  // and high DWORDs.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.tv_sec) + kEpochSeconds) * 10000000 +
                              static_cast<std::uint64_t>(time.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS, void* info) {
  struct stat status;
  // Uses stat, which follows links, unlike GetFileAttributesW. Only the attributes, write time and
  // size are filled; the other times stay zero and the level argument is not read.
  if (stat(CompatHostPath(path).c_str(), &status) != 0)
    return Fail(ErrorFromErrno(errno));
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  *data = WIN32_FILE_ATTRIBUTE_DATA{};
  data->dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  data->ftLastWriteTime = FileTimeOf(status.st_mtim);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *time = FileTimeOf(now);
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  return mkdir(CompatHostPath(path).c_str(), 0755) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  return rmdir(CompatHostPath(path).c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
}

BOOL DeleteFileW(LPCWSTR path) {
  return unlink(CompatHostPath(path).c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const std::string target = CompatHostPath(to);
  // Without MOVEFILE_REPLACE_EXISTING, an existing target fails before rename is tried; with it,
  // rename replaces the target. The copy and write-through flags are not read, so a move across
  // devices fails.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && access(target.c_str(), F_OK) == 0)
    return Fail(ERROR_ALREADY_EXISTS);
  return rename(CompatHostPath(from).c_str(), target.c_str()) == 0 ? TRUE
                                                                   : Fail(ErrorFromErrno(errno));
}

// GetFullPathNameW, GetModuleFileNameW, FindFirstFileW, FindNextFileW and
// WritePrivateProfileStringW fail with ERROR_CALL_NOT_IMPLEMENTED and return 0 or
// INVALID_HANDLE_VALUE.
DWORD GetFullPathNameW(LPCWSTR, DWORD, LPWSTR, LPWSTR*) {
  return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const char* tmp = getenv("TMPDIR");
  // Uses TMPDIR when it is set and not empty, otherwise /tmp, and always ends the path with '/'.
  std::wstring path = Utf8ToUtf16(tmp && *tmp ? tmp : "/tmp");
  if (path.back() != L'/')
    path += L'/';
  // A buffer that is too small gets nothing written and the call returns the size needed including
  // the terminator; success returns the length without it. Example: "/tmp/" needs 6 and returns 5.
  if (path.size() + 1 > size)
    return DWORD(path.size() + 1);
  wcscpy(buffer, path.c_str());
  return DWORD(path.size());
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR, DWORD) {
  return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}

HANDLE FindFirstFileW(LPCWSTR, WIN32_FIND_DATAW*) {
  Fail(ERROR_CALL_NOT_IMPLEMENTED);
  return INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE, WIN32_FIND_DATAW*) {
  return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}

BOOL FindClose(HANDLE) {
  return Fail(ERROR_INVALID_HANDLE);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
  const std::wstring key = name ? name : L"";
  // Each call creates a new Handle and counts it under its name. A second open handle for the same
  // non-empty name sets ERROR_ALREADY_EXISTS. Unnamed mutexes share the empty key and never report
  // it.
  lastError = ++Mutexes()[key] > 1 && !key.empty() ? ERROR_ALREADY_EXISTS : 0;
  return new Handle{Handle::kMutex, -1, key};
}

BOOL ReleaseMutex(HANDLE mutex) {
  // There is no lock to release, so any non-null handle succeeds.
  return mutex != nullptr ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

DWORD GetPrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR defaultValue, LPWSTR out, DWORD size,
                               LPCWSTR) {
  // Always returns the default, truncated to size - 1 units and terminated; the section, key and
  // file are not read.
  if (out == nullptr || size == 0)
    return 0;
  wcsncpy(out, defaultValue ? defaultValue : L"", size - 1);
  out[size - 1] = 0;
  return DWORD(wcslen(out));
}

BOOL WritePrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) {
  return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}

// Seconds since 1970 from the host clock, also stored through out when out is given.
long long _time64(long long* out) {
  const long long now = time(nullptr);
  if (out != nullptr)
    *out = now;
  return now;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  std::wstring joined = path;
  // Joins with one backslash unless the path is empty or already ends in one. If the result would
  // be MAX_PATH units or longer, path is left unchanged and the call returns FALSE.
  if (!joined.empty() && joined.back() != L'\\')
    joined += L'\\';
  joined += more;
  if (joined.size() >= MAX_PATH)
    return FALSE;
  wcscpy(path, joined.c_str());
  return TRUE;
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  const wchar_t* dot = nullptr;
  const wchar_t* p = path;
  // A backslash or a space clears the candidate, so only a dot in the last component with no space
  // after it counts. With no such dot the result points at the terminator. Example: "a.b\c" gives
  // the empty string at its end.
  for (; *p; ++p) {
    if (*p == L'\\' || *p == L' ')
      dot = nullptr;
    else if (*p == L'.')
      dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  // Cuts at the last backslash. When that backslash is the first character it is kept, so "\x"
  // becomes "\". Without any backslash the call returns FALSE and leaves path untouched.
  wchar_t* last = wcsrchr(path, L'\\');
  if (last == nullptr)
    return FALSE;
  *(last == path ? last + 1 : last) = 0;
  return TRUE;
}

// No shell folders exist here: both lookups report failure and leave path untouched.
HRESULT SHGetFolderPathW(HWND, int, HANDLE, DWORD, LPWSTR) {
  return E_FAIL;
}

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR, int, BOOL) {
  return FALSE;
}

// The shell's splitting rules: the program name ends at the first blank (or
// the closing quote) without escapes; later elements treat 2n backslashes and
// a quote as n backslashes and a quote toggle, 2n+1 as n and a literal quote;
// two quotes inside quotes are a literal quote and close the quotes (so three
// quotes in a row outside them are one literal quote).
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (count == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> elements;
  const wchar_t* s = commandLine;
  // An empty command line yields the single element "program.exe".
  if (*s == 0) {
    elements.push_back(L"program.exe");
  } else {
    std::wstring first;
    if (*s == L'"') {
      for (++s; *s && *s != L'"'; ++s)
        first += *s;
      if (*s == L'"')
        ++s;
    } else {
      for (; *s && *s != L' ' && *s != L'\t'; ++s)
        first += *s;
    }
    elements.push_back(first);
    while (*s == L' ' || *s == L'\t')
      ++s;
    while (*s) {
      std::wstring arg;
      bool quoted = false;
      size_t slashes = 0;
      while (*s && (quoted || (*s != L' ' && *s != L'\t'))) {
        if (*s == L'\\') {
          ++slashes;
          ++s;
          continue;
        }
        // Example: a\\"b c" gives a\b c. The two backslashes before the quote become one, and the
        // even count makes the quote open quoting. The space is then kept, and the last quote
        // closes quoting.
        if (*s == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2) {
            arg += L'"';
            ++s;
          } else if (quoted && s[1] == L'"') {
            arg += L'"';
            quoted = false;
            s += 2;
          } else {
            quoted = !quoted;
            ++s;
          }
          slashes = 0;
          continue;
        }
        // Backslashes that are not followed by a quote are literal, every one of them.
        arg.append(slashes, L'\\');
        slashes = 0;
        arg += *s++;
      }
      arg.append(slashes, L'\\');
      elements.push_back(arg);
      while (*s == L' ' || *s == L'\t')
        ++s;
    }
  }
  // One LocalAlloc block holds the pointer table, including a spare null entry from LPTR's zero
  // fill, followed by the strings. The caller frees all of it with one LocalFree.
  size_t chars = 0;
  for (const std::wstring& e : elements)
    chars += e.size() + 1;
  const size_t table = (elements.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<char*>(LocalAlloc(LPTR, table + chars * sizeof(wchar_t)));
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + table);
  for (size_t i = 0; i < elements.size(); ++i) {
    argv[i] = text;
    wcscpy(text, elements[i].c_str());
    text += elements[i].size() + 1;
  }
  *count = int(elements.size());
  return argv;
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  // Turns CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN into -1, 0 and 1.
  return CompareStringOrdinal(a, -1, b, -1, TRUE) - CSTR_EQUAL;
}
