/*
 * Tests the unit helpers: pixel and millimetre conversion at a given dpi, byte-size text, and
 * parsing and showing the file-size limit in KB or MB. The last test checks the limit's text and
 * parse as a pair. A typed MB value shown again must read back to the same KB, and shown text must
 * never fall below its limit.
 */
#include "engine/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>

namespace {

TEST(Units, PixelsAndMillimetres) {
  struct Case {
    int value;
    float dpi;
    int mm;  // PxToMm(value, dpi)
    int px;  // MmToPx(value, dpi)
  };
  // Results round to nearest: 413 px at 300 dpi is 413 / 300 * 25.4 = 34.97, so 35 mm, and 413 mm
  // is 4877.95, so 4878 px. A dpi of zero or below gives 0, as does 0.000001.
  const Case cases[] = {
      {413, 300.0f, 35, 4878},  {295, 300.0f, 25, 3484}, {35, 300.0f, 3, 413},
      {25, 300.0f, 2, 295},     {0, 300.0f, 0, 0},       {-413, 300.0f, -35, -4878},
      {100, 0.0f, 0, 0},        {100, -300.0f, 0, 0},    {100, 0.000001f, 0, 0},
      {600, 600.0f, 25, 14173}, {6, 300.0f, 1, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
    EXPECT_EQ(PxToMm(c.value, c.dpi), c.mm);
    EXPECT_EQ(MmToPx(c.value, c.dpi), c.px);
  }
}

TEST(Units, FormatByteSize) {
  struct Case {
    std::uint64_t bytes;
    const wchar_t* text;
  };
  // 1536 B gives "1.50 KB" and 10752 B gives "10.5 KB". 1029 B, about 1.005 KB, shows as "1 KB",
  // yet 1048575 B stays "1024.0 KB" rather than moving to MB. PB is the top unit, so UINT64_MAX
  // reads 16384 PB.
  const Case cases[] = {
      {0, L"0 B"},
      {1023, L"1023 B"},
      {1024, L"1 KB"},
      {1029, L"1 KB"},
      {1536, L"1.50 KB"},
      {10752, L"10.5 KB"},
      {1048575, L"1024.0 KB"},
      {1048576, L"1 MB"},
      {5 * 1048576 + 262144, L"5.25 MB"},
      {1ull << 40, L"1 TB"},
      {1ull << 50, L"1 PB"},
      {UINT64_MAX, L"16384 PB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatByteSize(c.bytes), c.text);
  }
}

TEST(Units, FileSizeLimits) {
  struct Case {
    double value;
    bool megabytes;
    std::uint64_t kb;  // LimitKbOf(value, megabytes)
  };
  // Both units truncate: 0.3 MB is 307.2 KB, giving 307, and 0.0009 MB is 0.92 KB, giving 0.
  // Negative, overflowing, infinite and NaN input all give 0.
  const Case cases[] = {
      {120, false, 120}, {49.9, false, 49},    {0.5, false, 0},     {0, false, 0},
      {-3, false, 0},    {0.5, true, 512},     {1.25, true, 1280},  {0.03, true, 30},
      {0.001, true, 1},  {0.0009, true, 0},    {100, true, 102400}, {0.3, true, 307},
      {1e40, true, 0},   {HUGE_VAL, false, 0}, {NAN, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.megabytes ? " MB" : " KB"));
    EXPECT_EQ(LimitKbOf(c.value, c.megabytes), c.kb);
  }

  struct Text {
    std::uint64_t kb;
    bool megabytes;
    const wchar_t* text;  // LimitText(kb, megabytes)
  };
  // MB text rounds up to fit five characters: 50 KB is 0.0488 MB, shown as "0.049", and 10241 KB
  // is 10.001 MB, shown as "10.01". Trailing zeros are dropped, and KB text is the plain integer.
  const Text texts[] = {
      {50, false, L"50"},      {102400, false, L"102400"}, {50, true, L"0.049"},
      {512, true, L"0.5"},     {1280, true, L"1.25"},      {1536, true, L"1.5"},
      {102400, true, L"100"},  {1024, true, L"1"},         {1, true, L"0.001"},
      {30, true, L"0.03"},     {500, true, L"0.489"},      {42, true, L"0.042"},
      {10241, true, L"10.01"}, {102399, true, L"100"},     {102398976, true, L"99999"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(testing::Message() << t.kb << (t.megabytes ? " KB in MB" : " KB"));
    EXPECT_EQ(LimitText(t.kb, t.megabytes), t.text);
  }
}

// What the file-size edit shows is what a run uses: a value typed in MB is
// shown as it was read, and no shown value is below the limit it stands for.
TEST(Units, FileSizeLimitsShownAsUsed) {
  auto read = [](const std::wstring& text) {
    return LimitKbOf(std::wcstod(text.c_str(), nullptr), true);
  };
  // Every text of at most five characters: 0.001 to 9.999, 10.00 to 99.99,
  // 100.0 to 999.9 and 1 to 99999.
  for (const int decimals : {3, 2, 1, 0}) {
    // Units start at 1000 for two and one decimals, so the integer part has two or three digits
    // and those passes do not repeat texts the three-decimal pass covers.
    const int first = decimals == 3 ? 1 : decimals == 0 ? 1 : 1000;
    const int last = decimals == 0 ? 99999 : 9999;
    for (int units = first; units <= last; ++units) {
      std::wstring typed = std::to_wstring(units);
      if (decimals > 0) {
        // Pads with zeros to decimals + 1 digits, so 5 with three decimals becomes "0005" and then
        // "0.005".
        typed.insert(
            0, static_cast<size_t>(decimals + 1) - std::min<size_t>(typed.size(), decimals + 1),
            L'0');
        typed.insert(typed.size() - static_cast<size_t>(decimals), L".");
      }
      const std::uint64_t kb = read(typed);
      const std::wstring shown = LimitText(kb, true);
      ASSERT_EQ(read(shown), kb) << testing::PrintToString(typed) << " MB shown as "
                                 << testing::PrintToString(shown);
      ASSERT_LE(shown.size(), 5u) << testing::PrintToString(typed);
    }
  }
  // The shown MB value times 1024 must not be under the KB it stands for, for every limit from 1
  // KB to 200000 KB.
  for (std::uint64_t kb = 1; kb <= 200000; ++kb) {
    const std::wstring shown = LimitText(kb, true);
    ASSERT_GE(std::wcstod(shown.c_str(), nullptr) * 1024, static_cast<double>(kb))
        << kb << " KB shown as " << testing::PrintToString(shown);
  }
}

}  // namespace
