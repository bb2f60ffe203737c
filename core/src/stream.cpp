/*
 * Keeps stream bytes in a string with a cursor: writes insert at the cursor and move it past the
 * new bytes, and every cursor move is clamped to the current size.
 */
#include "core/stream.h"

#include <algorithm>

namespace kis::mem {

void BasicStream::Cursor::Seek(uint32_t n) {
  position_ = static_cast<uint32_t>(std::min<size_t>(n, owner_->Size()));
}

void BasicStream::Cursor::SeekToEnd() {
  position_ = static_cast<uint32_t>(owner_->Size());
}

void BasicStream::Cursor::Skip(int32_t n) {
  // Done in 64 bits so a move below zero stops at 0: position 3, Skip(-10) gives 0.
  int64_t moved = static_cast<int64_t>(position_) + n;
  moved = std::clamp<int64_t>(moved, 0, static_cast<int64_t>(owner_->Size()));
  position_ = static_cast<uint32_t>(moved);
}

BasicStream& BasicStream::Write(const char* data, unsigned length) {
  if (!enabled_)
    return *this;
  size_t at = cursor_.Position();
  // Nothing is removed, so bytes are inserted: "abc" with the cursor at 1, writing "XY", gives
  // "aXYbc" with the cursor at 3.
  Replace(at, at, data, data + length);
  cursor_.Skip(static_cast<int32_t>(length));
  return *this;
}

void BasicStream::Replace(size_t first, size_t last, const char* sourceFirst,
                          const char* sourceLast) {
  bytes_.replace(first, last - first, sourceFirst, static_cast<size_t>(sourceLast - sourceFirst));
}

std::string BasicStream::TakeBytes() {
  std::string out;
  out.swap(bytes_);
  cursor_.Rewind();
  return out;
}

const StreamManipulator StreamBegin = [](BasicStream& stream) { stream.GetCursor().Rewind(); };

}  // namespace kis::mem
