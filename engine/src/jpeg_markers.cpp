#include "jpeg_markers.h"

namespace {

constexpr unsigned char kScan = 0xDA, kEnd = 0xD9, kStart = 0xD8;

bool IsRestart(unsigned char code) {
  return code >= 0xD0 && code <= 0xD7;
}

bool HasNoLength(unsigned char code) {
  return IsRestart(code) || code == 0x01;  // RSTn, TEM
}

}  // namespace

JpegMarkerWalk::JpegMarkerWalk(const unsigned char* data, size_t size)
    : data_(data), size_(size), pos_(2) {
  if (size < 2 || data[0] != 0xFF || data[1] != kStart)
    pos_ = size;
}

bool JpegMarkerWalk::Next(JpegMarker& marker) {
  if (inScan_) {
    // Entropy-coded data: FF 00 is a stuffed FF, FF D0..D7 a restart.
    while (pos_ + 1 < size_ &&
           !(data_[pos_] == 0xFF && data_[pos_ + 1] != 0 && !IsRestart(data_[pos_ + 1])))
      ++pos_;
    inScan_ = false;
  }
  while (pos_ + 1 < size_ && data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF)
    ++pos_;  // fill bytes
  if (pos_ + 1 >= size_ || data_[pos_] != 0xFF)
    return false;
  const unsigned char code = data_[pos_ + 1];
  if (code == 0 || code == kStart || code == kEnd)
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
  if (length < 2 || length > size_ - pos_ - 2)
    return false;
  marker.body = data_ + pos_ + 4;
  marker.size = length - 2;
  pos_ += 2 + length;
  inScan_ = code == kScan;
  return true;
}
