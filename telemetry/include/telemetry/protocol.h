#pragma once
// The telemetry wire format: rows, the framed body and the collector's reply.
// Integers are little-endian.

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream.h"
#include "telemetry/record.h"

// Every byte of a string field's text is XORed with this on the wire.
inline constexpr uint8_t kStringMask = 0x6B;

bool SerializeRow(const TelvoRecord& record, std::string& out);
kis::mem::BasicStream& WriteRow(kis::mem::BasicStream& stream, const TelvoRecord& record);
// 32 hexadecimal digits become 16 bytes; anything else is left as it is (false).
bool HexToBytes(std::string& text);
bool ParseIniText(const std::wstring& text, boost::property_tree::wptree& tree);
uint32_t BodyCrc32(const char* data, size_t size);

namespace kis::telvo {

struct Protocol {
  static constexpr size_t kHeaderSize = 13;
  static constexpr size_t kReplyHeaderSize = 7;
  static constexpr size_t kMaxBodySize = 0xFFFF;

  uint32_t kind = 2;
  uint32_t code = 3;

  // False, and `body` untouched, when the body would pass 65,535 bytes or rows.
  bool BuildBody(const std::vector<std::string>& rows, std::string& body) const;
  // True when the reply's INI text says [common] result=1 (a framed reply
  // must carry the right CRC-32).
  bool CheckResponse(const std::string& reply) const;
};

}  // namespace kis::telvo
