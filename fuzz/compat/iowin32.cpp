// minizip's wide-path file functions for the compat layer: the path goes
// through the same mapping as the Win32 file calls.
#include <windows.h>

#include <minizip/iowin32.h>

#include <cstdio>

namespace {

// Opens the wide name through CompatHostPath, so minizip resolves paths the same way as
// CreateFileW does; a null name gives a null stream.
voidpf Open(voidpf, const void* name, int mode) {
  if (name == nullptr)
    return nullptr;
  // CREATE takes precedence over EXISTING. Create truncates ("wb"), an existing file opens for
  // update without truncating it ("r+b"), and any other mode opens read-only.
  const char* how = (mode & ZLIB_FILEFUNC_MODE_CREATE) ? "wb"
                    : (mode & ZLIB_FILEFUNC_MODE_EXISTING) ? "r+b"
                                                            : "rb";
  return fopen(CompatHostPath(static_cast<const wchar_t*>(name)).c_str(), how);
}

uLong Read(voidpf, voidpf stream, void* buffer, uLong size) {
  return uLong(fread(buffer, 1, size, static_cast<FILE*>(stream)));
}

uLong Write(voidpf, voidpf stream, const void* buffer, uLong size) {
  return uLong(fwrite(buffer, 1, size, static_cast<FILE*>(stream)));
}

ZPOS64_T Tell(voidpf, voidpf stream) {
  return ZPOS64_T(ftello(static_cast<FILE*>(stream)));
}

// Any origin other than SET or CUR is treated as END. The result is 0 on success and -1 on any
// failure.
long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                     : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR
                                                        : SEEK_END;
  return fseeko(static_cast<FILE*>(stream), off_t(offset), whence) == 0 ? 0 : -1;
}

int Close(voidpf, voidpf stream) {
  return fclose(static_cast<FILE*>(stream));
}

int Error(voidpf, voidpf stream) {
  return ferror(static_cast<FILE*>(stream));
}

}  // namespace

// The opaque pointer stays null because none of the callbacks read it. Each stream is the FILE*
// that Open returned, and Close releases it.
void fill_win32_filefunc64W(zlib_filefunc64_def* functions) {
  functions->zopen64_file = Open;
  functions->zread_file = Read;
  functions->zwrite_file = Write;
  functions->ztell64_file = Tell;
  functions->zseek64_file = Seek;
  functions->zclose_file = Close;
  functions->zerror_file = Error;
  functions->opaque = nullptr;
}
