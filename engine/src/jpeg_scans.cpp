/*
 * Counts the scan headers (DA) met before the end of the image.
 */
#include "engine/jpeg_scans.h"

#include "jpeg_markers.h"

size_t CountJpegScans(const std::vector<unsigned char>& jpeg) {
  JpegMarkerWalk walk(jpeg.data(), jpeg.size());
  JpegMarker m;
  size_t scans = 0;
  while (walk.Next(m))
    scans += m.code == 0xDA;
  return scans;
}
