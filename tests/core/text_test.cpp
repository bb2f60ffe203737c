/*
 * Tests the text conversions and the two codecs. The whole-string functions are lenient: they stop
 * at an embedded NUL, replace invalid bytes with U+FFFD, and give empty text for an unknown code
 * page. The codecs are strict: on bad input Encode and Decode return false and leave the output as
 * it was; on success they replace it. Tests that depend on the Western ANSI code page skip
 * themselves on other systems. The UTF-8 process case runs a child whose ANSI code page is UTF-8
 * and compares its hex answers line by line.
 */
#include "core/text.h"

#include "core/process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>

namespace {

using kis::str::AnsiCodec;
using kis::str::Utf8Codec;

const std::wstring kChinese = L"\x8bc1\x4ef6\x7167";  // three CJK characters
// Each of the three UTF-16 units takes three bytes in UTF-8, giving nine bytes.
const std::string kChineseUtf8 = "\xE8\xAF\x81\xE4\xBB\xB6\xE7\x85\xA7";

TEST(MultiByteToWString, ConvertsWholeText) {
  struct Case {
    const char* name;
    std::string input;
    unsigned int codePage;
    std::wstring expected;
  };
  // Unlike Utf8Codec, this function keeps a leading byte-order mark as U+FEFF.
  const Case cases[] = {
      {"empty", "", CP_UTF8, L""},
      {"ascii", "abc", CP_UTF8, L"abc"},
      {"cjk", kChineseUtf8, CP_UTF8, kChinese},
      {"stops at embedded NUL", std::string("abc\0def", 7), CP_UTF8, L"abc"},
      {"keeps byte-order mark",
       "\xEF\xBB\xBF"
       "a",
       CP_UTF8,
       L"\xFEFF"
       L"a"},
      {"invalid byte replaced",
       "a\x80"
       "b",
       CP_UTF8,
       L"a\xFFFD"
       L"b"},
      {"unknown code page", "abc", 12345, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MultiByteToWString(c.input, c.codePage), c.expected) << c.name;
}

TEST(WStringToMultiByte, ConvertsWholeText) {
  EXPECT_EQ(WStringToMultiByte(L"", CP_UTF8), "");
  EXPECT_EQ(WStringToMultiByte(kChinese, CP_UTF8), kChineseUtf8);
  // The wide side also stops at an embedded NUL.
  EXPECT_EQ(WStringToMultiByte(std::wstring(L"abc\0def", 7), CP_UTF8), "abc");
  EXPECT_EQ(WStringToMultiByte(L"abc", 12345), "");
  EXPECT_EQ(MultiByteToWString(WStringToMultiByte(kChinese, CP_UTF8), CP_UTF8), kChinese);
}

TEST(WStringToMultiByte, AnsiSubstitutesUnrepresentable) {
  if (GetACP() != 1252)
    GTEST_SKIP() << "expects the Western ANSI code page";
  EXPECT_EQ(WStringToMultiByte(L"caf\xE9", CP_ACP), "caf\xE9");
  // Each of the three characters the code page lacks becomes one '?'.
  EXPECT_EQ(WStringToMultiByte(L"a" + kChinese, CP_ACP), "a???");
  EXPECT_EQ(MultiByteToWString("caf\xE9", CP_ACP), L"caf\xE9");
}

TEST(Codec, Names) {
  EXPECT_STREQ(Utf8Codec().Name(), L"UTF-8");
  EXPECT_STREQ(AnsiCodec().Name(), L"ANSI");
}

TEST(Utf8Codec, DecodesValidText) {
  struct Case {
    const char* name;
    std::string input;
    std::wstring expected;
  };
  // A second byte-order mark is kept as text, and a four-byte sequence becomes a surrogate pair of
  // two units.
  const Case cases[] = {
      {"empty", "", L""},
      {"ascii", "abc", L"abc"},
      {"cjk", kChineseUtf8, kChinese},
      {"byte-order mark skipped",
       "\xEF\xBB\xBF"
       "abc",
       L"abc"},
      {"only one byte-order mark skipped", "\xEF\xBB\xBF\xEF\xBB\xBF", L"\xFEFF"},
      {"outside the basic plane", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
  };
  const Utf8Codec codec;
  for (const Case& c : cases) {
    // Non-empty output shows that Decode replaces its output rather than appending to it.
    std::wstring out = L"previous";
    EXPECT_TRUE(codec.Decode(c.input.data(), c.input.data() + c.input.size(), out)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Utf8Codec, RefusesInvalidBytesAndKeepsOutput) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"lone continuation", "\x80"},           {"truncated sequence", "a\xE4\xB8"},
      {"overlong slash", "\xC0\xAF"},          {"encoded surrogate", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"}, {"invalid lead byte", "\xFF"},
  };
  const Utf8Codec codec;
  for (const auto& c : cases) {
    std::wstring out = L"kept";
    EXPECT_FALSE(codec.Decode(c.input.data(), c.input.data() + c.input.size(), out)) << c.name;
    EXPECT_EQ(out, L"kept") << c.name;
  }
}

TEST(Utf8Codec, EncodesAndReplacesOutput) {
  const Utf8Codec codec;
  std::string out = "previous content";
  EXPECT_TRUE(codec.Encode(kChinese, out));
  EXPECT_EQ(out, kChineseUtf8);
  EXPECT_TRUE(codec.Encode(L"", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(codec.Encode(L"\xD83D\xDE00", out));
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  // EncodeToString returns the bytes themselves, so plain ASCII comes out unchanged.
  EXPECT_EQ(codec.EncodeToString(L"http://127.0.0.1/c/v2/"), "http://127.0.0.1/c/v2/");

  std::wstring back;
  ASSERT_TRUE(codec.Decode(kChineseUtf8.data(), kChineseUtf8.data() + kChineseUtf8.size(), back));
  EXPECT_EQ(back, kChinese);
}

TEST(Utf8Codec, RefusesUnpairedSurrogates) {
  const std::wstring cases[] = {
      L"a\xD800",  // high surrogate at the end
      L"\xD800"
      L"a",             // high surrogate without its low half
      L"\xDC00",        // low surrogate alone
      L"\xDE00\xD83D",  // halves in the wrong order
  };
  const Utf8Codec codec;
  for (const std::wstring& text : cases) {
    std::string out = "kept";
    EXPECT_FALSE(codec.Encode(text, out)) << testing::PrintToString(text);
    EXPECT_EQ(out, "kept");
    // On failure EncodeToString gives "", the same result as encoding empty text.
    EXPECT_EQ(codec.EncodeToString(text), "");
  }
}

TEST(AnsiCodec, ConvertsOnlyRepresentableText) {
  if (GetACP() != 1252)
    GTEST_SKIP() << "expects the Western ANSI code page";
  const AnsiCodec codec;
  EXPECT_EQ(codec.EncodeToString(L"caf\xE9"), "caf\xE9");
  // No partial text and no best-fit substitute for what the code page lacks.
  EXPECT_EQ(codec.EncodeToString(L"ab" + kChinese), "");
  EXPECT_EQ(codec.EncodeToString(L"\x0100"), "");  // best fit would give "A"
  std::wstring out;
  const std::string bytes = "caf\xE9";
  EXPECT_TRUE(codec.Decode(bytes.data(), bytes.data() + bytes.size(), out));
  EXPECT_EQ(out, L"caf\xE9");
}

// The ANSI code page may be UTF-8 (Windows set to "Beta: Use Unicode UTF-8");
// the codec then converts as UTF-8 does, with UTF-8's strictness.
TEST(AnsiCodec, FollowsItsCodePageUtf8Included) {
  struct Case {
    const char* name;
    unsigned int codePage;
    std::wstring text;
    bool encodes;
    std::string bytes;
  };
  // 65001 is the UTF-8 code page; in that case é becomes the two bytes C3 A9.
  const Case cases[] = {
      {"western", 1252, L"caf\xE9", true, "caf\xE9"},
      {"western lacks cjk", 1252, kChinese, false, ""},
      {"utf-8", 65001, L"caf\xE9 " + kChinese, true, "caf\xC3\xA9 " + kChineseUtf8},
      {"utf-8 refuses an unpaired surrogate", 65001, L"a\xD800", false, ""},
      {"simplified chinese", 936, kChinese, true, "\xD6\xA4\xBC\xFE\xD5\xD5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiCodec codec(c.codePage);
    EXPECT_STREQ(codec.Name(), L"ANSI");
    std::string out = "kept";
    EXPECT_EQ(codec.Encode(c.text, out), c.encodes);
    // A refused encode leaves "kept" in place.
    EXPECT_EQ(out, c.encodes ? c.bytes : "kept");
    if (!c.encodes)
      continue;
    std::wstring back;
    EXPECT_TRUE(codec.Decode(out.data(), out.data() + out.size(), back));
    // Every text that encodes must decode back to the same units.
    EXPECT_EQ(back, c.text);
  }
  const AnsiCodec utf8(65001);
  std::wstring out = L"kept";
  const std::string lone = "a\x80";
  // A UTF-8 code page brings UTF-8's strictness: a lone continuation byte is refused and the
  // output is kept.
  EXPECT_FALSE(utf8.Decode(lone.data(), lone.data() + lone.size(), out));
  EXPECT_EQ(out, L"kept");
  // Without a code page: the process's own.
  EXPECT_EQ(AnsiCodec().EncodeToString(L"abc"), AnsiCodec(GetACP()).EncodeToString(L"abc"));
}

// Without a code page, in a process whose ANSI code page is UTF-8 (the
// child's manifest sets it): UTF-8's rules, its byte-order mark included.
TEST(AnsiCodec, WithoutACodePageFollowsAUtf8Process) {
  struct Case {
    const char* name;
    std::string argument;  // e:<UTF-16 units> or d:<bytes>, in hex
    std::string answer;    // in hex, or "refused"
  };
  const Case cases[] = {
      {"encodes as UTF-8", "e:00630061006600e900208bc14ef67167", "636166c3a920e8af81e4bbb6e785a7"},
      {"refuses an unpaired surrogate", "e:0061d800", "refused"},
      {"decodes UTF-8", "d:636166c3a9e8af81", "00630061006600e98bc1"},
      {"skips one byte-order mark", "d:efbbbf61", "0061"},
      {"refuses a malformed sequence", "d:6180", "refused"},
  };
  // All cases go to one child run, one argument each, and its output lines come back in the same
  // order.
  std::wstring commandLine = L"\"Z:" LUMIDOR_UTF8_ANSI_CHILD L"\"";
  for (const Case& c : cases)
    commandLine += L" " + std::wstring(c.argument.begin(), c.argument.end());
  std::string output;
  ASSERT_TRUE(RunCaptured(commandLine, [&](const std::string& piece) {
    output += piece;
    return true;
  }));
  std::istringstream lines(output);
  auto next = [&lines] {
    std::string line;
    std::getline(lines, line);
    // The child's printf writes "\r\n" on Windows, so the trailing '\r' is dropped before
    // comparing.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    return line;
  };
  // Without this first line, the answers that follow would not show the UTF-8 behaviour.
  ASSERT_EQ(next(), "acp 65001") << "the child's manifest did not set UTF-8";
  for (const Case& c : cases)
    EXPECT_EQ(next(), c.answer) << c.name;
}

}  // namespace
