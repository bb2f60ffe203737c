#pragma once
// SHA-256 through the system's cryptography provider (CNG).
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// Lower-case hexadecimal; throws Error when the provider fails.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace imaging
