#pragma once
// Attribute value parsers: lengths (px, dp, -1 fit content, -2 fill parent),
// positions, edge lists and colours. Pure functions, no window needed.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tk {

// Scale in per cent; the set a window can take.
inline constexpr int kScales[] = {100, 125, 150, 200, 250, 300};
// The largest member of kScales not above `scale` (100 below 125).
int NormalizeScale(int scale);

// One rounding rule for every dp value: half away from zero.
int DpToPx(double dp, int scale);

struct Length {
  enum Kind { Fixed, Wrap, Fill };
  Kind kind = Wrap;
  double value = 0;
  bool dp = false;
  int ToPx(int scale) const { return dp ? DpToPx(value, scale) : static_cast<int>(value); }
};
inline constexpr int kSizeWrap = -1;
inline constexpr int kSizeFill = -2;

// "12", "12px", "12dp", "-1", "-2"; other negatives are refused.
std::optional<Length> ParseLength(const std::wstring& text);
// A plain length, negatives allowed ("-4dp").
std::optional<Length> ParseOffset(const std::wstring& text, bool* negative = nullptr);

// One coordinate of "pos". A leading '-' (also "-0") counts from the far edge
// of the parent; '[' counts from the far edge of the previous visible sibling,
// '{' from its near edge.
struct PosItem {
  enum Anchor { Near, Far, PrevFar, PrevNear };
  Anchor anchor = Near;
  Length offset{Length::Fixed};
};
// 2 or 4 comma-separated items.
std::optional<std::vector<PosItem>> ParsePos(const std::wstring& text);

// 1, 2 or 4 lengths: "a" (all), "h,v", "l,t,r,b".
struct Edges {
  Length left{Length::Fixed}, top{Length::Fixed}, right{Length::Fixed}, bottom{Length::Fixed};
  RECT ToPx(int scale) const {
    return {left.ToPx(scale), top.ToPx(scale), right.ToPx(scale), bottom.ToPx(scale)};
  }
};
std::optional<Edges> ParseEdges(const std::wstring& text);

// "w,h" of two lengths.
std::optional<std::pair<Length, Length>> ParseSizePair(const std::wstring& text);

// ARGB. "#RGB", "#RRGGBB", "#RRGGBBAA", "rgb(r,g,b)", "rgba(r,g,b,a)" with a
// 0-255 or a fraction 0-1.
using Color = unsigned int;
inline constexpr Color kNoColor = 0x00FFFFFF;  // "no colour", apart from opaque white
std::optional<Color> ParseColor(const std::wstring& text);

std::optional<int> ParseInt(const std::wstring& text);
std::optional<double> ParseDouble(const std::wstring& text);
// "1"/"0", "true"/"false" (any case).
std::optional<bool> ParseBool(const std::wstring& text);

std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t sep = L',');
std::wstring Trim(const std::wstring& text);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
std::wstring ToUpper(std::wstring text);

}  // namespace tk
