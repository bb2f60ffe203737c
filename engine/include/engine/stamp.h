#pragma once
// The verification stamp: a trailer chosen by the specification's selector
// (101 to 110), appended after the JPEG's end-of-image marker.

#include <cstddef>
#include <string>
#include <vector>

// Reads a JPEG (at least 128 bytes, starting FF D8) and keeps it up to and
// including its end-of-image marker; the marker is found by walking the
// segments, so an embedded thumbnail's marker does not end the image. False
// with an empty vector otherwise.
bool LoadJpegToEoi(const std::wstring& path, std::vector<unsigned char>& bytes);

// The offset just past the image's own FF D9 in a JPEG held in memory
// (starting FF D8), or 0 when the structure holds none.
size_t FindJpegImageEnd(const std::vector<unsigned char>& jpeg);

// LoadJpegToEoi of input with the selector's trailer appended; false with an
// empty vector for a selector outside 101 to 110 or a JPEG that cannot be read.
bool BuildStampedJpeg(unsigned selector, const std::wstring& input,
                      std::vector<unsigned char>& bytes);

// Writes the bytes as the whole file; true when the file then has their size.
// They are written beside it (PartFileName) and renamed, so the file never
// exists half-written.
bool WriteBytesToFile(const std::wstring& path, const std::vector<unsigned char>& bytes);
