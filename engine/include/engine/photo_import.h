#pragma once
// The import of a photo the user brings. Its file is read once, whole (only
// a regular file, within a size cap and a time limit), its header judged
// before any decoder allocates, and it is decoded at a reduced scale where
// its format allows (JPEG by libjpeg-turbo's DCT scaling, WebP by its scaled
// decode, PNG row by row) into the work copy: an upright JPEG whose longer
// side is at most kWorkCopySide pixels. A decoder's warning (data that end
// before the image does) fails the import, as it fails the engines.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/photo_decode.h"

// The largest photo file read (a 200-megapixel JPEG of a phone is under 100 MB).
inline constexpr std::uint64_t kMaxPhotoFileBytes = 256ull << 20;
// A photo file is read within this time.
inline constexpr std::uint32_t kPhotoReadTimeLimitMs = 20000;

// Reads the file at `path` whole into `bytes`. Refuses at once, before
// reading, anything but a regular file (a device such as COM1.jpg, a pipe, a
// folder) and a file over kMaxPhotoFileBytes; stops a read that grows past
// the cap or outlasts kPhotoReadTimeLimitMs.
bool ReadPhotoFile(const std::wstring& path, std::vector<unsigned char>& bytes,
                   ImportFailure& failure);

// Writes `target` as the work copy of the photo in `bytes`. An existing
// target is taken as it is: true at once, nothing decoded. Written beside
// the target and renamed, so an existing one is always whole.
bool MakeWorkCopy(const std::vector<unsigned char>& bytes, const std::wstring& target,
                  ImportFailure& failure);

// One line of the import log: the time, the step, the error and the photo.
std::wstring ImportLogLine(const ImportFailure& failure, const std::wstring& source);
