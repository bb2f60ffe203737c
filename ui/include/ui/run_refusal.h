#pragma once
// What a failed run tells the user, read from the failing engine's last
// error line: a crop that cannot frame this size, a photo with no person, a
// size limit that the asked size cannot reach.

#include <cstdint>
#include <string>

namespace ux {

enum class Refusal : std::uint8_t {
  None,      // no reason the program knows: the step's failure as such
  NoPerson,  // no face in the photo
  Frame,     // the person does not fit the asked size
  Limit,     // the photo cannot be made as small as the limit
};

struct RefusalReason {
  Refusal kind = Refusal::None;
  std::wstring frameText;      // for Frame: what the photo needs for this size
  std::uint64_t neededKb = 0;  // for Limit: the smallest limit the image meets, 0 untold
};

RefusalReason ReadRefusal(const std::string& engineMessage);

// A refusal as the user was told it, which the same settings meet again.
struct ToldRefusal {
  Refusal kind = Refusal::None;
  std::wstring text;  // what the dialog said; NoPerson has a dialog of its own
};

// An estimate of the smallest JPEG of width x height pixels, in whole KB of
// 1000 bytes, never above the real smallest: the lowest quality of a
// photo's JPEG costs at least this much.
std::uint64_t SmallestJpegKb(std::uint32_t width, std::uint32_t height);

}  // namespace ux
