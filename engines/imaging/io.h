#pragma once
// Whole-file reads and atomic writes (temporary name in the target's folder,
// then a rename), so a target is never left truncated.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace imaging {

// Throws Error when the file cannot be read or is larger than maxBytes.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path,
                                   uint64_t maxBytes = 512u << 20);
// Takes a file's bytes in order, a piece at a time; false when it cannot
// (it never throws).
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;

// Throws Error on failure; the target is then untouched and no temporary remains.
void WriteFileAtomic(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The same with the bytes that produce hands to the sink it is given, written
// as they come (no copy of a large file in memory). An exception of produce
// is passed on, unless the sink had failed: then the write failure is.
void WriteFileAtomic(const std::filesystem::path& path,
                     const std::function<void(const ByteSink&)>& produce);

}  // namespace imaging
