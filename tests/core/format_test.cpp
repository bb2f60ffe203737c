/*
 * Checks FormatString, which replaces each "{}" in a wide pattern with the next argument in order.
 * The cases cover integer extremes, bools written as 1 and 0, empty and wide string arguments, and
 * lone braces that are copied as they stand. A mismatch between the number of placeholders and
 * arguments throws std::invalid_argument with a fixed message. A global locale with digit grouping
 * leaves the output unchanged.
 */
#include "core/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>

namespace {

TEST(FormatString, WritesArgumentsInOrder) {
  struct Case {
    const char* name;
    std::wstring actual;
    const wchar_t* expected;
  };
  const std::wstring base = L"C:/work/0a1b";
  // Argument text is not scanned again, so a "{}" inside it stays literal. Doubled braces are not
  // an escape: in "{{}" the first brace is copied and the following "{}" is the placeholder, so
  // "[-{}dp,{{}dp" with 3 and 4 gives "[-3dp,{4dp".
  const Case cases[] = {
      {"unsigned pair", FormatString(L"{}x{}", 640u, 480u), L"640x480"},
      {"negative int", FormatString(L"{}", -12), L"-12"},
      {"int64 min", FormatString(L"{}", std::numeric_limits<int64_t>::min()),
       L"-9223372036854775808"},
      {"uint64 max", FormatString(L"{}", std::numeric_limits<uint64_t>::max()),
       L"18446744073709551615"},
      {"bools", FormatString(L"{}{}", true, false), L"10"},
      {"step name", FormatString(L"{}_crop_{}_{}_{}.png", base, 295, 413, true),
       L"C:/work/0a1b_crop_295_413_1.png"},
      {"empty wstring", FormatString(L"{}/{}", std::wstring(), L"x"), L"/x"},
      {"placeholder inside argument", FormatString(L"<{}>", std::wstring(L"{}")), L"<{}>"},
      {"brace before placeholder", FormatString(L"{{}", 5), L"{5"},
      {"dp list", FormatString(L"[-{}dp,{{}dp", 3, 4), L"[-3dp,{4dp"},
      {"brace after placeholder", FormatString(L"{}}", 5), L"5}"},
      {"spaced braces copied", FormatString(L"{ }{}", 1), L"{ }1"},
      {"trailing open brace", FormatString(L"{}{", 7), L"7{"},
      {"tail copied", FormatString(L"{}} tail {", 7), L"7} tail {"},
      {"wide C string", FormatString(L"[{}]", L"\x8bc1\x4ef6\x7167"), L"[\x8bc1\x4ef6\x7167]"},
      {"long unsigned", FormatString(L"{}", 4000000000ul), L"4000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(FormatString, ThrowsOnArgumentCountMismatch) {
  struct Case {
    const char* name;
    std::wstring (*call)();
    const char* message;
  };
  // Only the exact pair "{}" counts as a placeholder, so "{0}" has none and its single argument is
  // one too many.
  const Case cases[] = {
      {"no placeholder", [] { return FormatString(L"abc", 1); },
       "Too many arguments for format string"},
      {"one placeholder two args", [] { return FormatString(L"a{}b", 1, 2); },
       "Too many arguments for format string"},
      {"indexed is not a placeholder", [] { return FormatString(L"{0}", 1); },
       "Too many arguments for format string"},
      {"two placeholders one arg", [] { return FormatString(L"a{}b{}c", 1); },
       "Too few arguments for format string"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call returns normally; an exception of any other type propagates out
      // of the test.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

// A program-wide locale with digit grouping must not reach the formatter.
TEST(FormatString, IgnoresGlobalLocale) {
  struct Grouping : std::numpunct<wchar_t> {
    // Groups digits in threes with a comma, so any use of this locale would print 1,234,567.
    std::string do_grouping() const override { return "\3"; }
    wchar_t do_thousands_sep() const override { return L','; }
  };
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new Grouping));
  const std::wstring text = FormatString(L"{} bytes", 1234567u);
  // Restores the previous locale before checking, so a failing expectation cannot leave grouping
  // in place for later tests.
  std::locale::global(previous);
  EXPECT_EQ(text, L"1234567 bytes");
}

}  // namespace
