#pragma once
// Walks the markers of a JPEG's bytes as a decoder meets them: fill bytes
// (FF FF ...) before a marker are skipped, segments by their length, markers
// without a length (RSTn, TEM) alone, and after a scan header its
// entropy-coded data up to the next marker that is neither a stuffed zero nor
// a restart. The walk ends at the end of image or at anything malformed.

#include <cstddef>

struct JpegMarker {
  unsigned char code = 0;               // the byte after FF
  const unsigned char* body = nullptr;  // after the length field; null without one
  size_t size = 0;                      // of the body
};

class JpegMarkerWalk {
 public:
  // Starts after the start-of-image marker; a buffer without one has no markers.
  JpegMarkerWalk(const unsigned char* data, size_t size);
  // The next marker; false at the end of image, the end of the buffer or
  // bytes that are not a marker.
  bool Next(JpegMarker& marker);

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_;
  bool inScan_ = false;  // the last marker was a scan header: entropy-coded data follows
};
