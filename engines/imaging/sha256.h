#pragma once
// SHA-256 of a whole buffer.
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// Lower-case hexadecimal.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace imaging
