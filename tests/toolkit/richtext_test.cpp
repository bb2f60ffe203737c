/*
 * Tests the RichText run model directly, without a control. The text is held with a list of runs,
 * each with a start, a length and a RunFormat. Replace and ApplyFormat must keep the runs
 * contiguous, join equal neighbours and clamp positions. Helpers build one-property CHARFORMATW
 * values and turn them into RunFormat through MergeFormat, and Describe prints the runs compactly
 * so each case compares one string. FormatOfRange and ResolveFormat are checked for how they fill
 * a format from the runs and from defaults.
 */
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/richtext.h"

namespace {

CHARFORMATW Bold(bool on) {
  CHARFORMATW cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = on ? CFE_BOLD : 0;
  return cf;
}

CHARFORMATW Colour(COLORREF c) {
  CHARFORMATW cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = c;
  return cf;
}

// Merging into a default RunFormat gives a format that sets only what cf's mask names.
tk::RunFormat Fmt(const CHARFORMATW& cf) {
  tk::RunFormat f;
  tk::MergeFormat(f, cf);
  return f;
}

// The runs as "length[format]" joined by '|': b bold, n not bold, cN colour N.
std::string Describe(const tk::RichText& t) {
  std::string out;
  for (auto& r : t.Runs()) {
    if (!out.empty())
      out += '|';
    out += std::to_string(r.length);
    // Properties outside the mask print nothing, so a plain run is just its length.
    if (r.fmt.mask & CFM_BOLD)
      out += (r.fmt.effects & CFE_BOLD) ? "b" : "n";
    if (r.fmt.mask & CFM_COLOR)
      out += "c" + std::to_string(r.fmt.color);
  }
  return out;
}

TEST(RichText, ReplaceAndFormatKeepRunsTidy) {
  struct Row {
    const char* name;
    std::function<void(tk::RichText&)> edit;
    std::wstring text;
    std::string runs;
  } rows[] = {
      {"set text is one plain run", [](tk::RichText&) {}, L"abcdef", "6"},
      {"bold in the middle splits in three",
       [](tk::RichText& t) { t.ApplyFormat(2, 4, Bold(true)); }, L"abcdef", "2|2b|2"},
      {"equal neighbours join",
       [](tk::RichText& t) {
         t.ApplyFormat(0, 2, Bold(true));
         t.ApplyFormat(2, 6, Bold(true));
       },
       L"abcdef", "6b"},
      {"insert in a format between runs",
       [](tk::RichText& t) { t.Replace(3, 3, L"XY", Fmt(Colour(255))); }, L"abcXYdef", "3|2c255|3"},
      {"replace across runs",
       [](tk::RichText& t) {
         t.ApplyFormat(0, 3, Bold(true));
         t.Replace(2, 5, L"Z", tk::RunFormat{});
       },
       L"abZf", "2b|2"},
      {"delete everything", [](tk::RichText& t) { t.Replace(0, 6, L"", Fmt(Bold(true))); }, L"",
       ""},
      {"append at the end takes its own format",
       [](tk::RichText& t) { t.Replace(6, 6, L"!", Fmt(Bold(true))); }, L"abcdef!", "6|1b"},
      {"positions out of range are clamped",
       [](tk::RichText& t) { t.Replace(4, 99, L"", tk::RunFormat{}); }, L"abcd", "4"},
      {"an empty range formats nothing", [](tk::RichText& t) { t.ApplyFormat(3, 3, Bold(true)); },
       L"abcdef", "6"},
  };
  // Every row starts from six plain characters; e.g. bolding 0..3 then replacing 2..5 keeps "ab"
  // bold, drops "cde", and the plain "Z" joins the plain "f" into one run of 2.
  for (auto& r : rows) {
    tk::RichText t;
    t.SetText(L"abcdef");
    r.edit(t);
    EXPECT_EQ(t.Text(), r.text) << r.name;
    EXPECT_EQ(Describe(t), r.runs) << r.name;
    // The runs must tile the text: each starts where the previous one ended, and together they
    // cover Length().
    long sum = 0;
    for (auto& run : t.Runs()) {
      EXPECT_EQ(run.start, sum) << r.name;
      sum += run.length;
    }
    EXPECT_EQ(sum, t.Length()) << r.name;
  }
}

TEST(RichText, RangeFormatClearsWhatDiffers) {
  tk::RunFormat defaults;
  defaults.mask = tk::kRunFormatMask;
  defaults.height = 240;
  defaults.color = RGB(1, 2, 3);
  defaults.face = L"Face";
  tk::RichText t;
  t.SetText(L"abcdef");
  t.ApplyFormat(2, 4, Bold(true));
  // Colour covers all six characters, so it is known in every range below, while bold is known
  // only where it does not change.
  t.ApplyFormat(0, 6, Colour(RGB(9, 9, 9)));
  struct Row {
    const char* name;
    long start, end;
    bool boldKnown, bold;
  } rows[] = {
      {"plain part", 0, 2, true, false},
      {"bold part", 2, 4, true, true},
      {"mixed", 1, 3, false, false},
      {"insertion point takes the character at it", 3, 3, true, true},
  };
  for (auto& r : rows) {
    // The empty range at 3 reports the character at 3, inside the bold run; properties no run sets
    // come from defaults, hence height 240 and the face.
    CHARFORMATW cf = t.FormatOfRange(r.start, r.end, defaults);
    EXPECT_EQ((cf.dwMask & CFM_BOLD) != 0, r.boldKnown) << r.name;
    if (r.boldKnown) {
      EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, r.bold) << r.name;
    }
    EXPECT_NE(cf.dwMask & CFM_COLOR, 0u) << r.name;
    EXPECT_EQ(cf.crTextColor, RGB(9, 9, 9)) << r.name;
    EXPECT_EQ(cf.yHeight, 240) << r.name;
    EXPECT_EQ(std::wstring(cf.szFaceName), L"Face") << r.name;
  }
}

TEST(RichText, AutoColourFollowsTheDefaultAgain) {
  tk::RunFormat f = Fmt(Colour(RGB(200, 0, 0)));
  CHARFORMATW autoColour = Colour(0);
  autoColour.dwEffects = CFE_AUTOCOLOR;
  // Merging auto colour takes colour out of the mask, so ResolveFormat falls back to the default
  // colour.
  tk::MergeFormat(f, autoColour);
  EXPECT_EQ(f.mask & CFM_COLOR, 0u);
  tk::RunFormat defaults;
  defaults.mask = tk::kRunFormatMask;
  defaults.color = RGB(4, 5, 6);
  EXPECT_EQ(tk::ResolveFormat(f, defaults).color, RGB(4, 5, 6));
}

}  // namespace
