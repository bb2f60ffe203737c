// The collector's reply. Framing a reply's text (length, kind, CRC-32 of the
// text) never changes the verdict; a frame whose CRC is wrong is refused.
#include "support.h"
#include "telemetry/protocol.h"

namespace {

std::string Frame(const std::string& text, uint8_t kind, uint32_t crcDelta) {
  const size_t n = text.size() + kis::telvo::Protocol::kReplyHeaderSize;
  const uint32_t crc = BodyCrc32(text.data(), text.size()) ^ crcDelta;
  std::string framed{char(n & 0xFF), char(n >> 8), char(kind)};
  for (int i = 0; i < 4; ++i)
    framed += char(crc >> (8 * i));
  return framed + text;
}

bool LooksFramed(const std::string& reply, uint8_t kind) {
  const size_t n = reply.size();
  return n > kis::telvo::Protocol::kReplyHeaderSize &&
         size_t(uint8_t(reply[0]) | uint8_t(reply[1]) << 8) == n && uint8_t(reply[2]) == kind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const kis::telvo::Protocol protocol;
  const bool accepted = protocol.CheckResponse(reply);
  const uint8_t kind = uint8_t(protocol.kind & 0xFF);
  if (LooksFramed(reply, kind) || size + kis::telvo::Protocol::kReplyHeaderSize > 0xFFFF)
    return 0;
  FUZZ_CHECK(protocol.CheckResponse(Frame(reply, kind, 0)) == accepted);
  if (!reply.empty())
    FUZZ_CHECK(!protocol.CheckResponse(Frame(reply, kind, 1)));
  return 0;
}
