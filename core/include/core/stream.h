#pragma once
// A growable byte buffer with one insertion cursor. Every write inserts at the
// cursor and moves it past the new bytes, so a writer can append records, move
// the cursor to the start and put a header in front without copying.

#include <cstdint>
#include <functional>
#include <string>

namespace kis::mem {

class BasicStream {
 public:
  class Cursor {
   public:
    explicit Cursor(const BasicStream& owner) : owner_(&owner) {}
    void Seek(uint32_t n);
    void SeekToEnd();
    void Rewind() { position_ = 0; }
    void Skip(int32_t n);
    uint32_t Position() const { return position_; }

   private:
    const BasicStream* owner_;  // not owned
    uint32_t position_ = 0;
  };

  BasicStream() : cursor_(*this) {}
  BasicStream(const BasicStream&) = delete;
  BasicStream& operator=(const BasicStream&) = delete;

  BasicStream& Write(const char* data, unsigned length);
  // Replaces [first, last) of the buffer by [sourceFirst, sourceLast); the
  // cursor is left alone.
  void Replace(size_t first, size_t last, const char* sourceFirst, const char* sourceLast);

  const std::string& Bytes() const { return bytes_; }
  std::string TakeBytes();
  size_t Size() const { return bytes_.size(); }
  bool Enabled() const { return enabled_; }
  Cursor& GetCursor() { return cursor_; }
  const Cursor& GetCursor() const { return cursor_; }

 private:
  std::string bytes_;
  bool enabled_ = true;
  Cursor cursor_;
};

using StreamManipulator = std::function<void(BasicStream&)>;

// Moves the cursor to the start.
extern const StreamManipulator StreamBegin;

inline BasicStream& operator<<(BasicStream& stream, const StreamManipulator& manipulator) {
  manipulator(stream);
  return stream;
}

}  // namespace kis::mem
