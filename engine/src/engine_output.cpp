#include "engine/engine_output.h"

namespace {

constexpr char kErrorPrefix[] = "error: ";
constexpr size_t kErrorPrefixLength = sizeof(kErrorPrefix) - 1;
// An error line is short; a longer unended line is no error line.
constexpr size_t kLongestLine = 4096;

bool IsErrorLine(const std::string& line) {
  return line.compare(0, kErrorPrefixLength, kErrorPrefix) == 0;
}

// The line without the carriage return of a CR LF ending.
std::string Trimmed(const std::string& line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

void EngineErrorLine::Feed(const std::string& piece) {
  for (char c : piece) {
    if (c != '\n') {
      if (line_.size() < kLongestLine)
        line_ += c;
      continue;
    }
    const std::string line = Trimmed(line_);
    if (IsErrorLine(line))
      message_ = line.substr(kErrorPrefixLength);
    line_.clear();
  }
}

std::string EngineErrorLine::Message() const {
  const std::string line = Trimmed(line_);
  return IsErrorLine(line) ? line.substr(kErrorPrefixLength) : message_;
}
