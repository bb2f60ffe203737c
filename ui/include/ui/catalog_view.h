#pragma once
// The catalogue browser's data and texts: the colour swatches' table, the
// splitting of generated control names and the tile texts.

#include <string>
#include <vector>

struct Spec;

// The source id of the event by which applying a specification checks a
// swatch itself (only the check mark moves).
inline constexpr int SPEC_COLOR_SOURCE_ID = 1536;

// The colour swatches in order. The keys are the background colours the
// engine receives, except "palette", which stands for the colour dialog.
struct SwatchColor {
  const wchar_t* key;
  const wchar_t* name;
};
inline constexpr SwatchColor kSwatchColors[] = {
    {L"transparent", L"无背景"}, {L"ffffff", L"白色"},    {L"638cce", L"蓝色"},
    {L"d74532", L"红色"},        {L"palette", L"调色板"},
};

// The background colour a specification gives the engine: its bgc, except
// "palette", which names the colour dialog and no colour, and so gives none.
std::wstring SpecColour(const Spec& spec);

// The pieces between the "_" characters, empty pieces kept; a text without
// any "_" gives an empty list.
std::vector<std::wstring> SplitAtUnderscore(const std::wstring& text);

// Group 11 tiles show at most 24 characters of a description, then "...".
std::wstring TruncateSpecText(unsigned group, const std::wstring& text);

// The review and range lines of a stamped specification (method 101 to 110),
// each after a line break; empty for any other.
std::wstring StampTooltipLines(const Spec& spec);

// The tile's tooltip: name, size in pixels and millimetres, then the colour,
// and the review and range lines of a stamped specification.
std::wstring SpecTooltipText(const Spec& spec);
