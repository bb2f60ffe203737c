#pragma once
// The EXIF orientation tag read straight from a JPEG's bytes, without GDI+.

#include <vector>

// The EXIF orientation of a JPEG read from its own bytes (the file's start is
// enough); 0 when it has none.
int ReadJpegExifOrientation(const std::vector<unsigned char>& jpeg);
