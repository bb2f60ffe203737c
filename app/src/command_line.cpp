#include "app/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "core/text.h"

namespace {

constexpr const char* kProgramName = "tqvemo";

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
