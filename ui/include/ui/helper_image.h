#pragma once
// Loading an image file into an image window, with its pixel and file sizes.

#include <cstdint>
#include <string>

#include "toolkit/image_wnd.h"

namespace soui::helper {

// Shows the file (first converted to the upright JPEG `jpegTarget` when that
// is not empty) in `control` with `filterLevel`. Returns the path shown, or ""
// on any failure, which leaves the control's image as it was. Sizes: the
// file's bytes, and the pixels (0 where GDI+ gives none); -1 when it fails.
std::wstring LoadImageToWindow(tk::SImageWnd* control, std::wstring path,
                               const std::wstring& jpegTarget, uint64_t* outFileSize, int* outWidth,
                               int* outHeight, int filterLevel);

// The file and pixel sizes of an image file; false (and -1) when GDI+ cannot
// load it.
bool ReadImageInfo(std::wstring path, uint64_t* outFileSize, int* outWidth, int* outHeight);

}  // namespace soui::helper
