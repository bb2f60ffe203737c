#include "engine/units.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Units, PixelsAndMillimetres) {
  struct Case {
    int value;
    float dpi;
    int mm;  // PxToMm(value, dpi)
    int px;  // MmToPx(value, dpi)
  };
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

}  // namespace
