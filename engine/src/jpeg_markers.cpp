/*
 * JpegMarkerWalk keeps one cursor, pos_, at the place where the search for the next marker begins.
 * Each Next call moves the cursor past the marker it returns. It also records whether that marker
 * was a scan header, so the restart markers inside the entropy-coded data that follow are skipped.
 */
#include "jpeg_markers.h"

namespace {

constexpr unsigned char kScan = 0xDA, kEnd = 0xD9, kStart = 0xD8;

bool IsRestart(unsigned char code) {
  return code >= 0xD0 && code <= 0xD7;
}

bool HasNoLength(unsigned char code) {
  return IsRestart(code) || code == 0x01 || code == kStart;  // RSTn, TEM, SOI
}

}  // namespace

JpegMarkerWalk::JpegMarkerWalk(const unsigned char* data, size_t size)
    : data_(data), size_(size), pos_(2) {
  // Putting the cursor at the end makes the first Next call return false.
  if (size < 2 || data[0] != 0xFF || data[1] != kStart)
    pos_ = size;
}

bool JpegMarkerWalk::Next(JpegMarker& marker) {
  for (;; ++pos_) {
    if (pos_ + 1 >= size_)
      return false;
    const unsigned char code = data_[pos_ + 1];
    // FF 00 is a stuffed zero and FF FF is fill, so neither is a marker. RSTn right after a scan
    // header belongs to its coded data.
    if (data_[pos_] == 0xFF && code != 0 && code != 0xFF && !(inScan_ && IsRestart(code)))
      break;
  }
  inScan_ = false;
  const unsigned char code = data_[pos_ + 1];
  if (code == kEnd)
    return false;
  marker = JpegMarker();
  marker.code = code;
  if (HasNoLength(code)) {
    pos_ += 2;
    return true;
  }
  if (pos_ + 4 > size_)
    return false;
  const size_t length = size_t(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
  // The length counts its own 2 bytes and must fit in what follows the code.
  if (length > size_ - pos_ - 2)
    return false;
  marker.body = data_ + pos_ + 4;
  marker.size = length < 2 ? 0 : length - 2;
  // A length below 2 only steps past the length field: a length of 0 moves the cursor by 4.
  pos_ += 2 + (length < 2 ? 2 : length);
  inScan_ = code == kScan;
  return true;
}
