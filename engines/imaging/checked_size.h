#pragma once
// Products of sizes read from outside input (model shapes, window sizes, work
// estimates) in 64-bit arithmetic that stops before it could overflow: a
// negative factor, or a product past the limit, makes the result not ok.
#include <cstdint>

namespace imaging {

class CheckedSize {
 public:
  // A product starts at 1; a sum at 0.
  explicit CheckedSize(uint64_t limit, uint64_t start = 1) : limit_(limit), value_(start) {}

  CheckedSize& operator*=(int64_t factor) {
    if (factor < 0 || (factor != 0 && value_ > limit_ / uint64_t(factor)))
      ok_ = false;
    else
      value_ *= uint64_t(factor);
    return *this;
  }
  CheckedSize& operator+=(uint64_t term) {
    if (term > limit_ - value_)
      ok_ = false;
    else
      value_ += term;
    return *this;
  }
  bool ok() const { return ok_; }
  uint64_t value() const { return value_; }  // meaningful only when ok

 private:
  uint64_t limit_;
  uint64_t value_;
  bool ok_ = true;
};

}  // namespace imaging
