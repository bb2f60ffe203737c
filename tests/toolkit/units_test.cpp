/*
 * Tests the toolkit's unit parsers and conversions: dp to pixels, snapping a scale percentage to a
 * supported step, lengths, four-part positions, colours and edge lists. Each parser returns an
 * empty optional for bad text.
 */
#include <gtest/gtest.h>

#include "toolkit/units.h"

using namespace tk;

TEST(Units, DpToPxAtEveryScale) {
  struct Row {
    double dp;
    // Halves round up: 10dp at 125 is 12.5 and becomes 13, 18dp is 22.5 and becomes 23, and 1dp at
    // 150 is 1.5 and becomes 2. -4 at 150 is exactly -6.
    int scale, px;
  } rows[] = {{10, 100, 10}, {10, 125, 13}, {10, 150, 15}, {10, 200, 20}, {10, 250, 25},
              {10, 300, 30}, {18, 125, 23}, {1, 150, 2},   {-4, 150, -6}, {0, 300, 0}};
  for (auto& r : rows)
    EXPECT_EQ(DpToPx(r.dp, r.scale), r.px) << r.dp << "dp at " << r.scale;
}

TEST(Units, NormalizeScale) {
  struct Row {
    // Percentages snap down to a supported step: 124 gives 100, 144 gives 125, 199 gives 150 and
    // 299 gives 250. 0 and 96 give 100, and 400 gives 300.
    int percent, scale;
  } rows[] = {{0, 100},   {96, 100},  {124, 100}, {125, 125}, {144, 125}, {175, 150},
              {199, 150}, {225, 200}, {250, 250}, {299, 250}, {400, 300}};
  for (auto& r : rows)
    EXPECT_EQ(NormalizeScale(r.percent), r.scale) << r.percent;
}

TEST(Units, Lengths) {
  struct Row {
    const wchar_t* text;
    bool ok;
    Length::Kind kind;
    double value;
    // -1 means wrap and -2 means fill, each with value 0, while -3 fails. px reads the same as no
    // unit, dp is kept as a flag, and fractions are allowed.
    bool dp;
  } rows[] = {{L"12", true, Length::Fixed, 12, false},   {L"12dp", true, Length::Fixed, 12, true},
              {L"7px", true, Length::Fixed, 7, false},   {L"-1", true, Length::Wrap, 0, false},
              {L"-2", true, Length::Fill, 0, false},     {L"-3", false, Length::Fixed, 0, false},
              {L"ten", false, Length::Fixed, 0, false},  {L"", false, Length::Fixed, 0, false},
              {L"4.5dp", true, Length::Fixed, 4.5, true}};
  for (auto& r : rows) {
    auto len = ParseLength(r.text);
    ASSERT_EQ(len.has_value(), r.ok) << "\"" << testing::PrintToString(std::wstring(r.text));
    if (!r.ok)
      continue;
    EXPECT_EQ(len->kind, r.kind) << testing::PrintToString(std::wstring(r.text));
    EXPECT_EQ(len->value, r.value);
    EXPECT_EQ(len->dp, r.dp);
  }
}

TEST(Units, Positions) {
  // A leading minus makes an item Far-anchored and leaves the offset positive, so -16dp at 200 %
  // is 32. "[" gives PrevFar.
  auto p = ParsePos(L"10,-0,-16dp,[4");
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[0].anchor, PosItem::Near);
  EXPECT_EQ((*p)[1].anchor, PosItem::Far);  // "-0" keeps its sign
  EXPECT_EQ((*p)[2].anchor, PosItem::Far);
  EXPECT_EQ((*p)[2].offset.ToPx(200), 32);
  EXPECT_EQ((*p)[3].anchor, PosItem::PrevFar);
  // After "{" the sign stays in the offset: -16dp at 100 is -16, with the anchor PrevNear.
  auto q = ParsePos(L"{-16dp,6dp");
  ASSERT_TRUE(q);
  EXPECT_EQ((*q)[0].anchor, PosItem::PrevNear);
  EXPECT_EQ((*q)[0].offset.ToPx(100), -16);
  // Only two or four items parse.
  for (const wchar_t* bad : {L"1", L"1,2,3", L"a,b", L"1,2,3,4,5"})
    EXPECT_FALSE(ParsePos(bad)) << testing::PrintToString(std::wstring(bad));
}

TEST(Units, Colours) {
  struct Row {
    const wchar_t* text;
    bool ok;
    // Colours are ARGB. #RRGGBBAA puts its alpha last in the text but first in the value, so
    // #11223344 gives 0x44112233. An rgba alpha may be 0-255 or a fraction: 0.5 gives 0x80, the
    // same as 128. A component above 255, five hex digits, a name or non-hex digits fail.
    Color argb;
  } rows[] = {{L"#3388FF", true, 0xFF3388FF},
              {L"#fff", true, 0xFFFFFFFF},
              {L"#11223344", true, 0x44112233},
              {L"rgb(255,0,0)", true, 0xFFFF0000},
              {L"rgba(0,0,255,128)", true, 0x800000FF},
              {L"rgba(0,0,255,0.5)", true, 0x800000FF},
              {L"rgb(256,0,0)", false, 0},
              {L"#12345", false, 0},
              {L"blue", false, 0},
              {L"#GG0000", false, 0}};
  for (auto& r : rows) {
    auto c = ParseColor(r.text);
    ASSERT_EQ(c.has_value(), r.ok) << testing::PrintToString(std::wstring(r.text));
    if (r.ok) {
      EXPECT_EQ(*c, r.argb) << testing::PrintToString(std::wstring(r.text));
    }
  }
}

TEST(Units, Edges) {
  auto one = ParseEdges(L"4dp");
  ASSERT_TRUE(one);
  // One value applies to all four edges: 4dp at 150 is 6.
  EXPECT_EQ(one->ToPx(150).bottom, 6);
  auto two = ParseEdges(L"1,2");
  ASSERT_TRUE(two);
  // Two values give left and right first, then top and bottom.
  RECT r = two->ToPx(100);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 1);
  EXPECT_EQ(r.bottom, 2);
  // Three values are refused.
  EXPECT_FALSE(ParseEdges(L"1,2,3"));
}
