/*
 * Reads a photo file whole into memory under several guards, builds a JPEG work copy from those
 * bytes, and formats a log line for any failure. ReadPhotoFile refuses folders, devices, pipes,
 * files over the size cap, empty files and files that change size during the read, and it stops
 * once the read time limit has passed. MakeWorkCopy decodes the bytes through DecodeWorkCopy,
 * writes the result under a part-file name and then renames that file onto the target. Both report
 * problems by filling an ImportFailure through Fail, which returns false so callers can return its
 * result directly.
 */
#include "engine/photo_import.h"

#include "core/format.h"
#include "core/handle.h"
#include "core/paths.h"
#include "engine/units.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <new>

namespace {

// Largest single ReadFile request, 4 MiB; a larger file takes several passes of the loop, and the
// time limit is checked between passes.
constexpr DWORD kReadPiece = 4 << 20;

// Overwrites every field of failure, so only the latest failure is kept, and always returns false.
bool Fail(ImportFailure& failure, const wchar_t* step, const std::wstring& error,
          const std::wstring& refusal = L"") {
  failure = {step, error, refusal};
  return false;
}

// For example, ("cannot open the file", 5) gives "cannot open the file (error 5)".
std::wstring SystemError(const wchar_t* what, DWORD code) {
  return FormatString(L"{} (error {})", what, code);
}

}  // namespace

bool ReadPhotoFile(const std::wstring& path, std::vector<unsigned char>& bytes,
                   ImportFailure& failure) {
  // Cleared first so no contents from an earlier call carry over into this one.
  bytes.clear();
  // Opened without waiting on anything: a device or a pipe is refused by its
  // type before a byte is read (a read from COM1 or an idle pipe never ends).
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    // The error code is saved before GetFileAttributesW runs, because that call can overwrite the
    // last error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Opening a folder fails without backup semantics, so the folder case is recognised here
    // afterwards and gets its own refusal text.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return Fail(failure, L"open", L"a folder, not a file",
                  FormatString(L"“{}”是一个文件夹，不是照片文件。", GetFileName(path)));
    return Fail(failure, L"open", SystemError(L"cannot open the file", error));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const DWORD type = GetFileType(file.Get());
  // Catches handles that opened but are not plain files: devices and pipes by their type, and a
  // directory by its attributes.
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(failure, L"open",
                FormatString(L"not a regular file (file type {})", type),
                FormatString(L"“{}”不是一个普通文件（是设备、管道或文件夹），不能作为照片打开。",
                             GetFileName(path)));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size))
    return Fail(failure, L"open", SystemError(L"cannot size the file", GetLastError()));
  const auto fileSize = std::uint64_t(size.QuadPart);
  // The cap is checked before any allocation, so an oversized file gets a user-facing refusal
  // instead of a huge resize.
  if (fileSize > kMaxPhotoFileBytes)
    return Fail(failure, L"open", FormatString(L"{} bytes, over the cap", fileSize),
                FormatString(L"这张照片的文件有 {}，超出了可打开的大小（最大 {}）。",
                             FormatByteSize(fileSize), FormatByteSize(kMaxPhotoFileBytes)));
  // Only bad_alloc is caught here, so the failure names the read step and the size; any other
  // exception propagates to the caller.
  try {
    bytes.resize(std::size_t(fileSize));
  } catch (const std::bad_alloc&) {
    return Fail(failure, L"read", FormatString(L"no memory for {} bytes", fileSize));
  }
  // The clock is read only after each read returns, so a single blocked ReadFile is never cut
  // short by this check.
  const auto start = std::chrono::steady_clock::now();
  std::size_t got = 0;
  for (;;) {
    // One byte past the size: a file that grew since it was sized is refused.
    const std::size_t room = bytes.size() - got;
    unsigned char spare = 0;
    // Once the buffer is full, a one-byte probe read into spare tests for growth; it should return
    // zero bytes at end of file.
    unsigned char* into = room ? bytes.data() + got : &spare;
    DWORD read = 0;
    if (!ReadFile(file.Get(), into, room ? DWORD(std::min<std::size_t>(room, kReadPiece)) : 1,
                  &read, nullptr))
      return Fail(failure, L"read", SystemError(L"the read failed", GetLastError()));
    // A successful read of zero bytes means end of file; a file that shrank ends here early and is
    // caught by the size check below.
    if (read == 0)
      break;
    // Reaching this point with room 0 means the probe read a byte past the size measured earlier.
    if (room == 0)
      return Fail(failure, L"read", L"the file grew while it was read");
    got += read;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kPhotoReadTimeLimitMs))
      return Fail(failure, L"read",
                  FormatString(L"the read took over {} ms", kPhotoReadTimeLimitMs));
  }
  // For example, a file sized at 1000 bytes that shrank to 900 fails with "900 of 1000 bytes
  // read".
  if (got != bytes.size())
    return Fail(failure, L"read", FormatString(L"{} of {} bytes read", got, bytes.size()));
  // A zero-byte file passes the loop, since its first probe returns 0 with got equal to size 0, so
  // emptiness is caught only here.
  if (bytes.empty())
    return Fail(failure, L"read", L"the file is empty");
  return true;
}

bool MakeWorkCopy(const std::vector<unsigned char>& bytes, const std::wstring& target,
                  ImportFailure& failure) {
  // An existing target is taken as a finished copy, so the same photo is not decoded a second
  // time.
  if (FileExists(target))
    return true;
  std::vector<unsigned char> jpeg;
  if (!DecodeWorkCopy(bytes, jpeg, failure))
    return false;
  // Written beside the target under a name of this writer's own: an existing
  // target counts as finished, and another writer of the same photo may put
  // its copy in place first.
  const std::wstring part = PartFileName(target);
  {
    // CREATE_ALWAYS overwrites any part file left behind by a failed earlier attempt.
    ScopedHandle file(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
      return Fail(failure, L"write", SystemError(L"cannot create the work copy", GetLastError()));
    DWORD written = 0;
    // The whole copy goes in one WriteFile call, and a short write counts as a failure.
    if (!WriteFile(file.Get(), jpeg.data(), DWORD(jpeg.size()), &written, nullptr) ||
        written != jpeg.size()) {
      const DWORD error = GetLastError();
      // The handle is closed before DeleteFileW so that this writer's own open handle cannot block
      // the delete.
      file.Reset();
      DeleteFileW(part.c_str());
      return Fail(failure, L"write", SystemError(L"cannot write the work copy", error));
    }
  }
  if (MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  const DWORD error = GetLastError();
  DeleteFileW(part.c_str());
  // If the rename failed but the target now exists, another writer finished first, and that still
  // counts as success.
  return FileExists(target) ||
         Fail(failure, L"write", SystemError(L"cannot rename the work copy", error));
}

// The line holds the local date and time, with every field after the year padded to two digits,
// then the step, the error and the source path; the refusal text is left out.
std::wstring ImportLogLine(const ImportFailure& failure, const std::wstring& source) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // For example, 7 becomes "07" and 12 stays "12".
  const auto two = [](unsigned value) {
    return value < 10 ? L"0" + std::to_wstring(value) : std::to_wstring(value);
  };
  return FormatString(L"{}-{}-{} {}:{}:{} import failed at {}: {} ({})", now.wYear,
                      two(now.wMonth), two(now.wDay), two(now.wHour), two(now.wMinute),
                      two(now.wSecond), failure.step, failure.error, source);
}
