#include "app/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <charconv>
#include <cstdint>

#include "core/text.h"

namespace {

constexpr const char* kProgramName = "tqvemo";

// cxxopts takes a number as decimal digits, or "0x" and hexadecimal ones, and
// misses some that do not fit: "9999999999" wraps to 1410065407 without
// looking smaller. Such a number is a parser error like any other.
bool FitsUnsigned32(const std::string& text) {
  const bool hex = text.compare(0, 2, "0x") == 0;
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  std::uint64_t value = 0;
  const std::from_chars_result read = std::from_chars(first, last, value, hex ? 16 : 10);
  return read.ec == std::errc() && read.ptr == last && value <= UINT32_MAX;
}

}  // namespace

KCommandLine::KCommandLine() : options_(kProgramName, "") {
  options_.allow_unrecognised_options();
  options_.add_options("")("bg", "", cxxopts::value<unsigned int>())("i,input", "File path",
                                                                     cxxopts::value<std::string>());
}

KCommandLine& KCommandLine::Instance() {
  static KCommandLine instance;
  return instance;
}

void KCommandLine::Parse(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** elements = CommandLineToArgvW(commandLine ? commandLine : L"", &count);
  if (!elements)
    return;
  argumentTexts_.clear();
  argumentTexts_.reserve(static_cast<size_t>(count) + 1);
  argumentTexts_.push_back(kProgramName);
  if (count != 1) {
    for (int i = 0; i < count; ++i)
      argumentTexts_.push_back(WStringToMultiByte(elements[i], kis::str::kUtf8CodePage));
  }
  LocalFree(elements);

  // Pointers taken once every text is in place, so none can move afterwards.
  argumentPointers_.clear();
  for (std::string& text : argumentTexts_)
    argumentPointers_.push_back(&text[0]);
  try {
    result_ = options_.parse(static_cast<int>(argumentPointers_.size()), argumentPointers_.data());
  } catch (const std::exception&) {
    result_ = cxxopts::ParseResult();  // one bad option empties the whole result
  }
  for (const cxxopts::KeyValue& argument : result_.arguments()) {
    if (argument.key() == "bg" && !FitsUnsigned32(argument.value())) {
      result_ = cxxopts::ParseResult();
      break;
    }
  }
}

std::wstring KCommandLine::GetString(const std::string& name) const {
  if (name.empty())
    return L"";
  try {
    std::string value = result_[name].as<std::string>();
    return value.empty() ? L"" : MultiByteToWString(value, kis::str::kUtf8CodePage);
  } catch (const std::exception&) {
    return L"";
  }
}

unsigned int KCommandLine::GetUInt(const std::string& name) const {
  if (name.empty())
    return 0;
  try {
    return result_[name].as<unsigned int>();
  } catch (const std::exception&) {
    return 0;
  }
}
