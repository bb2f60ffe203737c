/*
 * Builds the text a catalogue spec shows: a tooltip with its name, pixel and millimetre size,
 * background colour and, for some methods, extra lines. Helpers split a name at underscores and
 * shorten long labels in one tile group. Each function depends only on its arguments.
 */
#include "ui/catalog_view.h"

#include "core/format.h"
#include "engine/catalog.h"
#include "engine/units.h"

namespace {

constexpr float kPrintDpi = 300;
constexpr unsigned kWideTileGroup = 11;
constexpr size_t kTruncateAt = 24;

bool IsStampMethod(unsigned method) {
  return method >= 101 && method <= 110;
}

}  // namespace

std::wstring SpecColour(const Spec& spec) {
  // A background of "palette" reads as no fixed colour, so the tooltip leaves out its colour line.
  return spec.bgc == L"palette" ? std::wstring() : spec.bgc;
}

std::vector<std::wstring> SplitAtUnderscore(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  // Text with no underscore yields no pieces at all, not one; "a__b_" yields "a", "", "b", "".
  if (text.find(L'_') == std::wstring::npos)
    return pieces;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(L'_', start);
    pieces.push_back(text.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos)
      return pieces;
    start = end + 1;
  }
}

std::wstring TruncateSpecText(unsigned group, const std::wstring& text) {
  // Only group 11 is cut: 30 characters become the first 24 plus "...", 27 in all.
  if (group == kWideTileGroup && text.size() > kTruncateAt)
    return text.substr(0, kTruncateAt) + L"...";
  return text;
}

std::wstring StampTooltipLines(const Spec& spec) {
  if (!IsStampMethod(spec.method))
    return L"";
  std::wstring lines = L"\n审核：是";
  if (!spec.desc.empty())
    lines += FormatString(L"\n范围：{}", spec.desc);
  return lines;
}

std::wstring SpecTooltipText(const Spec& spec) {
  const int width = static_cast<int>(spec.width), height = static_cast<int>(spec.height);
  std::wstring text = FormatString(L"规格：{}\n像素：{}*{}px\n毫米：{}*{}mm", spec.name, width,
                                   height, PxToMm(width, kPrintDpi), PxToMm(height, kPrintDpi));
  const std::wstring bgc = SpecColour(spec);
  if (!bgc.empty()) {
    std::wstring colour = FormatString(L"#{}", bgc);
    // There is no break, so when several swatches share the key, the last one's name is used.
    for (const SwatchColor& swatch : kSwatchColors) {
      if (bgc == swatch.key)
        colour = swatch.name;
    }
    text += FormatString(L"\n颜色：{}", colour);
  }
  return text + StampTooltipLines(spec);
}
