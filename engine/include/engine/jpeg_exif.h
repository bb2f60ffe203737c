#pragma once
// The EXIF orientation tag read straight from a JPEG's bytes, without GDI+.

#include <vector>

// The EXIF orientation of a JPEG read from its own bytes: the IFD0
// orientation (one SHORT) of the first Exif segment before the first scan
// whose TIFF header is valid; later Exif segments are not read. 0 when that
// segment has no such entry or there is none.
int ReadJpegExifOrientation(const std::vector<unsigned char>& jpeg);
