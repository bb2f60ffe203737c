#pragma once
// The EXIF orientation tag read straight from a JPEG's bytes (or a TIFF
// block's), without GDI+.

#include <cstddef>
#include <vector>

// The EXIF orientation of a JPEG read from its own bytes: the IFD0
// orientation (one SHORT) of the first Exif segment before the first scan
// whose TIFF header is valid; later Exif segments are not read. 0 when that
// segment has no such entry or there is none.
int ReadJpegExifOrientation(const std::vector<unsigned char>& jpeg);

// The same orientation entry of a TIFF block (a WebP's EXIF chunk), with or
// without the "Exif\0\0" prefix; 0 without one.
int ReadTiffOrientation(const unsigned char* data, size_t size);
