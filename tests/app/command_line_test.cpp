/*
 * Checks how KCommandLine turns a wide command line into a bg number and an input path, which can
 * be read under both "input" and "i". Each case in the table is parsed by a fresh object. A value
 * can follow its option as the next element or after "=". If bg is not a plain unsigned 32-bit
 * number, or an option has no value, the parser drops every value, so input comes back empty even
 * where -i was well formed.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(KCommandLine, ReadsBgAndInput) {
  struct Case {
    const char* name;
    const wchar_t* commandLine;
    unsigned int bg;
    std::wstring input;
  };
  // The CJK characters are written as escapes, so this case does not depend on the source file's
  // encoding; the command quotes the path because it contains a blank.
  const std::wstring cjkPath = L"C:\\\x8bc1\x4ef6\\\x7167\x7247 1.jpg";
  const std::wstring cjkCommand = L"-i \"" + cjkPath + L"\"";
  // An expected bg of 0 together with an empty input marks a parse that was thrown away as a
  // whole, as in every invalid bg case below.
  const Case cases[] = {
      {"empty", L"", 0, L""},
      {"null", nullptr, 0, L""},
      {"bg as two elements", L"--bg 1001", 1001, L""},
      {"bg joined, alone", L"--bg=1001", 0, L""},
      {"input joined, alone", L"--input=C:\\a.jpg", 0, L""},
      {"bg joined with another element", L"--bg=1001 -i x", 1001, L"x"},
      {"short input", L"-i C:\\a.jpg", 0, L"C:\\a.jpg"},
      {"long input", L"--input C:\\a.jpg", 0, L"C:\\a.jpg"},
      {"quoted input with blanks", L"--input \"C:\\my photos\\a.jpg\"", 0, L"C:\\my photos\\a.jpg"},
      {"non-ASCII path", cjkCommand.c_str(), 0, cjkPath},
      {"bg not a number", L"--bg abc -i C:\\a.jpg", 0, L""},
      {"bg negative", L"--bg -1 -i C:\\a.jpg", 0, L""},
      {"bg above 32 bits", L"--bg 4294967296 -i C:\\a.jpg", 0, L""},
      // Numbers whose 32-bit arithmetic wraps without looking smaller.
      {"bg of ten digits above 32 bits", L"--bg 9999999999 -i C:\\a.jpg", 0, L""},
      {"bg above 64 bits", L"--bg=18446744073709551617 -i C:\\a.jpg", 0, L""},
      {"bg at 32 bits", L"--bg 4294967295", 4294967295u, L""},
      {"bg without value", L"-i C:\\a.jpg --bg", 0, L""},
      {"input without value", L"--bg 1001 -i", 0, L""},
      {"unknown option and free argument", L"--foo 1 -i C:\\a.jpg", 0, L"C:\\a.jpg"},
      {"bare path alone", L"C:\\a.jpg", 0, L""},
      {"bare path among others", L"C:\\b.jpg --bg 7", 7, L""},
      {"other bg value", L"--bg 0", 0, L""},
  };
  // A new object for each case, so no value from an earlier parse can carry over into the next.
  for (const Case& c : cases) {
    KCommandLine commandLine;
    // The null case passes nullptr straight in, and the expectations treat it like an empty line.
    commandLine.Parse(c.commandLine);
    EXPECT_EQ(commandLine.GetUInt("bg"), c.bg) << c.name;
    EXPECT_EQ(commandLine.GetString("input"), c.input) << c.name;
    // The short name must give the same value as the long one in every case.
    EXPECT_EQ(commandLine.GetString("i"), c.input) << c.name;
  }
}

// A long element (a long path, or a hand-over from another process) must not
// exhaust the stack while the options are matched.
TEST(KCommandLine, ReadsLongElements) {
  const std::wstring path = L"C:\\" + std::wstring(32000, L'a') + L".jpg";
  const std::wstring digits(32000, L'7');
  struct Case {
    const char* name;
    std::wstring commandLine;
    unsigned int bg;
    std::wstring input;
  };
  const Case cases[] = {
      {"short input", L"-i " + path, 0, path},
      {"long input joined", L"--input=" + path + L" --bg 3", 3, path},
      {"long unknown option", L"--" + std::wstring(32000, L'x') + L" -i a.jpg", 0, L"a.jpg"},
      {"long bg value", L"--bg " + digits + L" -i a.jpg", 0, L""},
  };
  for (const Case& c : cases) {
    KCommandLine commandLine;
    commandLine.Parse(c.commandLine.c_str());
    EXPECT_EQ(commandLine.GetUInt("bg"), c.bg) << c.name;
    EXPECT_EQ(commandLine.GetString("input"), c.input) << c.name;
  }
}

TEST(KCommandLine, NeutralValuesForOtherLookups) {
  KCommandLine commandLine;
  EXPECT_EQ(commandLine.GetUInt("bg"), 0u) << "before any parse";
  commandLine.Parse(L"--bg 5 -i x --foo 3");
  EXPECT_EQ(commandLine.GetUInt(""), 0u);
  EXPECT_EQ(commandLine.GetString(""), L"");
  EXPECT_EQ(commandLine.GetUInt("foo"), 0u) << "undeclared";
  EXPECT_EQ(commandLine.GetString("foo"), L"") << "undeclared";
  EXPECT_EQ(commandLine.GetUInt("input"), 0u) << "not a number";
  EXPECT_EQ(commandLine.GetString("bg"), L"") << "not text";
  EXPECT_EQ(commandLine.GetUInt("bg"), 5u);
}

TEST(KCommandLine, InstanceIsOneObject) {
  EXPECT_EQ(&KCommandLine::Instance(), &KCommandLine::Instance());
}

}  // namespace
