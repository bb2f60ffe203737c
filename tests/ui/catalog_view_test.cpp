/*
 * Checks three text helpers of the catalog view against tables of rows: splitting names at
 * underscores, cutting long spec text, and building a spec's tooltip. Each loop tags its failures
 * with the row's text or name.
 */
#include "ui/catalog_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog.h"

namespace {

// Each underscore splits and keeps empty pieces, so "_" gives two empty ones, while text without
// any underscore, the empty string included, gives no pieces at all.
TEST(CatalogView, SplitAtUnderscore) {
  struct Row {
    const wchar_t* text;
    std::vector<std::wstring> pieces;
  } rows[] = {
      {L"rb_bgc_transparent", {L"rb", L"bgc", L"transparent"}},
      {L"rb_bgc_palette", {L"rb", L"bgc", L"palette"}},
      {L"a__b", {L"a", L"", L"b"}},
      {L"_", {L"", L""}},
      {L"rb_", {L"rb", L""}},
      {L"palette", {}},
      {L"", {}},
  };
  for (auto& r : rows)
    EXPECT_EQ(SplitAtUnderscore(r.text), r.pieces) << testing::PrintToString(std::wstring(r.text));
}

// Only group 11 is cut: t25 is t24 plus one character, the shortest text that gets cut, and it
// keeps its first 24 characters followed by "...".
TEST(CatalogView, TruncateSpecText) {
  const std::wstring t24(24, L'字'), t25 = t24 + L"X";
  struct Row {
    const char* name;
    unsigned group;
    std::wstring text, expected;
  } rows[] = {
      {"empty", 11, L"", L""},
      {"24 characters stay", 11, t24, t24},
      {"25 characters are cut", 11, t25, t24 + L"..."},
      {"other groups are never cut", 3, t25, t25},
  };
  for (auto& r : rows)
    EXPECT_EQ(TruncateSpecText(r.group, r.text), r.expected) << r.name;
}

TEST(CatalogView, SpecTooltipText) {
  const std::wstring head = L"规格：S\n像素：295*413px\n毫米：25*35mm";
  struct Row {
    const char* name;
    std::wstring bgc, desc;
    unsigned method;
    std::wstring expected;
  } rows[] = {
      {"no colour", L"", L"X", 0, head},
      {"swatch colour by name", L"ffffff", L"", 0, head + L"\n颜色：白色"},
      {"transparent by name", L"transparent", L"", 0, head + L"\n颜色：无背景"},
      {"other colour as hex", L"abcdef", L"", 0, head + L"\n颜色：#abcdef"},
      {"keys compare with case", L"FFFFFF", L"", 0, head + L"\n颜色：#FFFFFF"},
      {"the palette is no colour", L"palette", L"", 0, head},
      {"stamped with range", L"ffffff", L"X", 105, head + L"\n颜色：白色\n审核：是\n范围：X"},
      {"stamped without desc", L"", L"", 101, head + L"\n审核：是"},
      {"stamp range ends at 110", L"", L"X", 110, head + L"\n审核：是\n范围：X"},
      {"not stamped below 101", L"", L"X", 100, head},
      {"not stamped above 110", L"", L"X", 111, head},
  };
  // Name, width and height are the same for every row, so the head lines never change. Colour keys
  // compare with case, "palette" adds no colour line, and only methods 101 to 110 inclusive add
  // the review line, followed by the range line when desc is not empty.
  for (auto& r : rows) {
    Spec spec;
    spec.name = L"S";
    spec.width = 295;
    spec.height = 413;
    spec.bgc = r.bgc;
    spec.desc = r.desc;
    spec.method = r.method;
    EXPECT_EQ(SpecTooltipText(spec), r.expected) << r.name;
  }
}

}  // namespace
