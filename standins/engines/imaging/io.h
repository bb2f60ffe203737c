#pragma once
// Whole-file reads and atomic writes (temporary name in the target's folder,
// then a rename), so a target is never left truncated.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace imaging {

// Throws Error when the file cannot be read or is larger than maxBytes.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path,
                                   uint64_t maxBytes = 512u << 20);
// Throws Error on failure; the target is then untouched and no temporary remains.
void WriteFileAtomic(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace imaging
