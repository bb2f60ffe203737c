#pragma once
// The program's options, "bg" and "i,input", read from a raw Windows command
// line. Every accessor gives a neutral value (0 or "") for an option that is
// absent, unreadable or not declared; callers never see a parser error.

// cxxopts' std::regex matching recurses once per character of an element, so
// one long element (a long path, a hand-over from another process) overflowed
// the stack. Its plain matcher reads every form the program takes: --name
// value, --name=value and -i value.
#define CXXOPTS_NO_REGEX
#include <cxxopts.hpp>

#include <string>
#include <vector>

class KCommandLine {
 public:
  KCommandLine();
  KCommandLine(const KCommandLine&) = delete;
  KCommandLine& operator=(const KCommandLine&) = delete;

  // The process-wide instance, parsed once by start-up.
  static KCommandLine& Instance();

  // Splits with the shell's rules and parses. A command line that splits into
  // exactly one element gives no options; any parser error leaves every option
  // absent. Elements after the first are all handed to the parser.
  void Parse(const wchar_t* commandLine);

  std::wstring GetString(const std::string& name) const;
  unsigned int GetUInt(const std::string& name) const;

 private:
  std::vector<std::string> argumentTexts_;  // the program name, then the elements, UTF-8
  std::vector<char*> argumentPointers_;     // into argumentTexts_: the parser's argv
  cxxopts::Options options_;
  cxxopts::ParseResult result_;
};
