/*
 * Parses the text of layout attributes into typed values and converts dp lengths to pixels. Trim
 * underlies every parser, and SplitList cuts a list into trimmed pieces. The scalar parsers
 * ParseDouble, ParseInt and ParseBool reject any text they cannot consume whole. ParseOffset reads
 * a number with an optional dp or px suffix and reports its sign; ParseLength, ParsePos and
 * ParseEdges build on it. ParseColor reads hex and rgb()/rgba() forms into ARGB values, and each
 * parser returns std::nullopt on bad input rather than a partial result.
 */
#include "toolkit/units.h"

#include <cmath>
#include <cwctype>

#include "toolkit/object.h"

namespace tk {

// Picks the last entry of kScales that does not exceed scale, and falls back to kScales[0] when
// every entry is larger.
int NormalizeScale(int scale) {
  int best = kScales[0];
  for (int s : kScales)
    if (s <= scale)
      best = s;
  return best;
}

// Rounds half away from zero: 3 dp at scale 150 gives 4.5 and so 5, and -3 dp gives -5.
int DpToPx(double dp, int scale) {
  double px = dp * scale / 100.0;
  return static_cast<int>(px < 0 ? -std::floor(-px + 0.5) : std::floor(px + 0.5));
}

// Whitespace is judged by iswspace; text that is all blank gives an empty string.
std::wstring Trim(const std::wstring& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::iswspace(text[b]))
    ++b;
  while (e > b && std::iswspace(text[e - 1]))
    --e;
  return text.substr(b, e - b);
}

// Every separator yields a piece. With ',' as sep, "a,,b" gives three pieces with an empty middle
// one, a trailing separator gives a trailing empty piece, and empty text gives one empty piece
// rather than none.
std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t sep) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    // When no separator remains, npos used as the length takes the rest of the text.
    parts.push_back(Trim(text.substr(start, at == std::wstring::npos ? at : at - start)));
    if (at == std::wstring::npos)
      break;
    start = at + 1;
  }
  return parts;
}

// Ordinal comparison that ignores case and applies no locale rules.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ToUpper(std::wstring text) {
  if (!text.empty())
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::optional<double> ParseDouble(const std::wstring& text) {
  std::wstring t = Trim(text);
  if (t.empty())
    return std::nullopt;
  wchar_t* end = nullptr;
  double v = std::wcstod(t.c_str(), &end);
  // The whole trimmed text must be consumed, and infinities and NaN are refused, so "12px" or
  // "inf" give nothing.
  if (end != t.c_str() + t.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<int> ParseInt(const std::wstring& text) {
  std::wstring t = Trim(text);
  if (t.empty())
    return std::nullopt;
  wchar_t* end = nullptr;
  // Base 10 only, so "0x10" stops at 'x' and is refused.
  long v = std::wcstol(t.c_str(), &end, 10);
  if (end != t.c_str() + t.size())
    return std::nullopt;
  return static_cast<int>(v);
}

std::optional<bool> ParseBool(const std::wstring& text) {
  std::wstring t = Trim(text);
  // Only "1", "0" and true or false in any case are accepted; anything else, empty text included,
  // gives nullopt.
  if (t == L"1" || EqualsNoCase(t, L"true"))
    return true;
  if (t == L"0" || EqualsNoCase(t, L"false"))
    return false;
  return std::nullopt;
}

// The field keeps its old value when the text does not parse.
AttrStatus SetBool(bool& field, const std::wstring& value) {
  auto v = ParseBool(value);
  if (!v)
    return AttrStatus::BadValue;
  field = *v;
  return AttrStatus::Ok;
}

std::optional<Length> ParseOffset(const std::wstring& text, bool* negative) {
  std::wstring t = Trim(text);
  bool dp = false;
  // A suffix is stripped only when something precedes it, so a bare "dp" fails to parse. Pixels
  // are the default unit, and only dp is recorded.
  if (t.size() > 2 && EqualsNoCase(t.substr(t.size() - 2), L"dp")) {
    dp = true;
    t.resize(t.size() - 2);
  } else if (t.size() > 2 && EqualsNoCase(t.substr(t.size() - 2), L"px")) {
    t.resize(t.size() - 2);
  }
  // The sign is reported separately so that callers can refuse or reinterpret negatives: "-5px"
  // gives value -5, no dp, and negative set.
  bool neg = !t.empty() && t[0] == L'-';
  auto v = ParseDouble(t);
  if (!v)
    return std::nullopt;
  if (negative)
    *negative = neg;
  return Length{Length::Fixed, *v, dp};
}

std::optional<Length> ParseLength(const std::wstring& text) {
  std::wstring t = Trim(text);
  // -1 and -2 are the only negative forms accepted, as wrap and fill; "-1dp" or "-3" is refused.
  if (t == L"-1")
    return Length{Length::Wrap};
  if (t == L"-2")
    return Length{Length::Fill};
  bool neg = false;
  auto len = ParseOffset(t, &neg);
  if (!len || neg)
    return std::nullopt;
  return len;
}

std::optional<std::vector<PosItem>> ParsePos(const std::wstring& text) {
  auto parts = SplitList(text);
  // Exactly two or four items are accepted.
  if (parts.size() != 2 && parts.size() != 4)
    return std::nullopt;
  std::vector<PosItem> items;
  for (auto& p : parts) {
    PosItem item;
    std::wstring t = p;
    if (!t.empty() && t[0] == L'[') {
      item.anchor = PosItem::PrevFar;
      t.erase(0, 1);
    } else if (!t.empty() && t[0] == L'{') {
      item.anchor = PosItem::PrevNear;
      t.erase(0, 1);
    }
    bool neg = false;
    auto len = ParseOffset(t, &neg);
    if (!len)
      return std::nullopt;
    // An item still anchored Near with a negative offset is turned into a positive offset from the
    // far side: "-10" becomes Far with 10, while "[-10" keeps PrevFar and -10.
    if (item.anchor == PosItem::Near && neg) {
      item.anchor = PosItem::Far;
      len->value = -len->value;
    }
    item.offset = *len;
    items.push_back(item);
  }
  return items;
}

std::optional<Edges> ParseEdges(const std::wstring& text) {
  auto parts = SplitList(text);
  std::vector<Length> v;
  for (auto& p : parts) {
    auto len = ParseOffset(p);
    if (!len)
      return std::nullopt;
    v.push_back(*len);
  }
  // One value sets all four edges, two alternate as first, second, first, second, and four are
  // taken in order. Three values fail, and so does empty text, because its single empty piece does
  // not parse.
  if (v.size() == 1)
    return Edges{v[0], v[0], v[0], v[0]};
  if (v.size() == 2)
    return Edges{v[0], v[1], v[0], v[1]};
  if (v.size() == 4)
    return Edges{v[0], v[1], v[2], v[3]};
  return std::nullopt;
}

std::optional<std::pair<Length, Length>> ParseSizePair(const std::wstring& text) {
  auto parts = SplitList(text);
  if (parts.size() != 2)
    return std::nullopt;
  auto w = ParseLength(parts[0]), h = ParseLength(parts[1]);
  if (!w || !h)
    return std::nullopt;
  return std::make_pair(*w, *h);
}

static int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9')
    return c - L'0';
  if (c >= L'a' && c <= L'f')
    return c - L'a' + 10;
  if (c >= L'A' && c <= L'F')
    return c - L'A' + 10;
  return -1;
}

std::optional<Color> ParseColor(const std::wstring& text) {
  std::wstring t = Trim(text);
  if (t.size() > 1 && t[0] == L'#') {
    std::wstring h = t.substr(1);
    unsigned v = 0;
    for (wchar_t c : h) {
      int d = HexDigit(c);
      if (d < 0)
        return std::nullopt;
      v = v * 16 + d;
    }
    // Each short digit is doubled: "#abc" gives channels 0xAA, 0xBB, 0xCC with alpha 0xFF, since d
    // * 17 equals 0xdd.
    if (h.size() == 3) {
      unsigned r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
      return 0xFF000000u | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    }
    if (h.size() == 6)
      return 0xFF000000u | v;
    // The trailing alpha byte is rotated to the top: "#11223344" becomes 0x44112233.
    if (h.size() == 8)
      return (v << 24) | (v >> 8);  // RRGGBBAA
    return std::nullopt;
  }
  bool rgba = t.rfind(L"rgba(", 0) == 0;
  // t.back() is read only after a prefix has matched, so the text is not empty there.
  if ((rgba || t.rfind(L"rgb(", 0) == 0) && t.back() == L')') {
    size_t open = t.find(L'(');
    auto parts = SplitList(t.substr(open + 1, t.size() - open - 2));
    if (parts.size() != (rgba ? 4u : 3u))
      return std::nullopt;
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
      auto v = ParseInt(parts[i]);
      if (!v || *v < 0 || *v > 255)
        return std::nullopt;
      c[i] = static_cast<unsigned>(*v);
    }
    unsigned a = 255;
    if (rgba) {
      auto v = ParseDouble(parts[3]);
      if (!v || *v < 0 || *v > 255)
        return std::nullopt;
      // Alpha that has a decimal point and is at most 1 is a fraction: "0.5" gives lround(127.5) =
      // 128 and "1.0" gives 255, but "1" means 1 out of 255.
      bool fraction = parts[3].find(L'.') != std::wstring::npos && *v <= 1.0;
      a = static_cast<unsigned>(fraction ? std::lround(*v * 255) : std::lround(*v));
    }
    // The result is ARGB, with alpha in the top byte.
    return a << 24 | c[0] << 16 | c[1] << 8 | c[2];
  }
  return std::nullopt;
}

}  // namespace tk
