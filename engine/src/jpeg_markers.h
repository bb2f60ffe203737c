#pragma once
// Walks the markers of a JPEG's bytes as a lenient decoder meets them: from
// one marker to the next FF that a marker code follows (skipping fill bytes,
// stuffed zeros and whatever a decoder discards, and after a scan header its
// entropy-coded data with its restarts); segments by their length, a length
// below 2 read as an empty segment; markers without a length (RSTn, TEM, SOI)
// alone. The walk ends at the end of image or of the bytes.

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
  // The next marker; false at the end of image or of the bytes.
  bool Next(JpegMarker& marker);

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_;
  bool inScan_ = false;  // the last marker was a scan header: entropy-coded data follows
};
