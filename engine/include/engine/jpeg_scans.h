#pragma once
// Scans of a JPEG counted from its bytes, so that a crafted progressive file
// of hundreds of nearly empty scans (minutes of decoding) is refused before
// GDI+ decodes it.

#include <cstddef>
#include <vector>

// Standard progressive files have 10 scans or fewer; libjpeg's scan scripts allow 100.
constexpr size_t kMaxJpegScans = 100;

// Scan headers (SOS) up to the end of image or the first bytes that are not a marker.
size_t CountJpegScans(const std::vector<unsigned char>& jpeg);
