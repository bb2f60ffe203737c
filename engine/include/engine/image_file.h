#pragma once
// Image files through GDI+: load, apply the EXIF orientation, save as JPEG at
// quality 100. GDI+ must already be started in the process.

#include <windows.h>

#include <objidl.h>  // left out by WIN32_LEAN_AND_MEAN, needed by GDI+

#include <gdiplus.h>

#include <string>
#include <vector>

#include "engine/jpeg_exif.h"

// Gdiplus::Image::FromFile without embedded colour management; null only when
// allocation fails, otherwise check the image's last status. Delete when done.
Gdiplus::Image* LoadGdipImage(const wchar_t* path);

// Turns the pixels upright by the EXIF orientation property (2 to 8) and
// removes the property; false when there is nothing usable to apply.
bool FixExifOrientation(Gdiplus::Image* image);

// Index of GDI+'s "image/jpeg" encoder with its CLSID, or -1.
int GetJpegEncoderClsid(CLSID* clsid);

// Writes target as an upright JPEG of source. An existing target is taken as
// it is: true at once, nothing read or written; it is written beside
// (PartFileName) and renamed, so an existing one is always whole.
bool SaveImageAsJpeg(const std::wstring& source, const std::wstring& target);
