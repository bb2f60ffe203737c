#include "ui/run_refusal.h"

namespace ux {
namespace {

constexpr char kNoFace[] = "no face found";
constexpr char kFramePrefix[] = "the photo cannot be framed at this size: ";
constexpr char kLimitPrefix[] = "the image cannot fit in ";
constexpr char kNeedsMark[] = "; it needs ";

struct FrameText {
  const char* reason;
  const wchar_t* text;
};
// Short enough that the tips dialog's two lines hold the whole message.
constexpr FrameText kFrameTexts[] = {
    {"the crown of the head is cut off", L"头顶被截去了"},
    {"the chin is cut off", L"下巴被截去了"},
    {"the head touches the top edge", L"头顶上方没有留白"},
    {"the shoulders are not in view", L"照片中看不到双肩"},
    {"the shoulders do not reach the bottom edge", L"双肩没有到达照片底边"},
    {"the photo is too narrow for this size", L"照片太窄，放不下这个尺寸"},
    {"it needs two people", L"需要两人合照，照片中只有一人"},
};
constexpr wchar_t kOtherFrameText[] = L"人物放不进这个尺寸";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The JPEG of one flat colour at the lowest quality with optimised codes,
// the smallest any photo of its size makes: about 300 bytes of markers and
// tables, and a byte of coded data per 172 pixels.
constexpr std::uint64_t kJpegHeaderBytes = 300;
constexpr std::uint64_t kPixelsPerByte = 172;
constexpr std::uint64_t kBytesPerKb = 1000;

// The KB after "; it needs " when a whole number of KB follows, else 0.
std::uint64_t NeededKb(const std::string& engineMessage) {
  const size_t at = engineMessage.rfind(kNeedsMark);
  if (at == std::string::npos)
    return 0;
  std::uint64_t kb = 0;
  size_t i = at + sizeof(kNeedsMark) - 1;
  for (; i < engineMessage.size() && engineMessage[i] >= '0' && engineMessage[i] <= '9'; ++i) {
    if (kb > (UINT64_MAX - 9) / 10)
      return 0;
    kb = kb * 10 + static_cast<std::uint64_t>(engineMessage[i] - '0');
  }
  return engineMessage.compare(i, std::string::npos, " KB") == 0 ? kb : 0;
}

}  // namespace

RefusalReason ReadRefusal(const std::string& engineMessage) {
  if (engineMessage == kNoFace)
    return {Refusal::NoPerson, {}};
  if (StartsWith(engineMessage, kLimitPrefix))
    return {Refusal::Limit, {}, NeededKb(engineMessage)};
  if (!StartsWith(engineMessage, kFramePrefix))
    return {};
  const std::string reason = engineMessage.substr(sizeof(kFramePrefix) - 1);
  for (const FrameText& t : kFrameTexts)
    if (reason == t.reason)
      return {Refusal::Frame, t.text};
  return {Refusal::Frame, kOtherFrameText};
}

std::uint64_t SmallestJpegKb(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t bytes = kJpegHeaderBytes + std::uint64_t{width} * height / kPixelsPerByte;
  return (bytes + kBytesPerKb - 1) / kBytesPerKb;
}

}  // namespace ux
