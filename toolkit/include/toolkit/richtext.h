#pragma once
// The text of a rich edit: one string and the runs of character formats that
// cover it. A run keeps only the properties set on it explicitly; what it
// leaves out follows the control's default format (font and text colour), so
// plain text follows the control's attributes and its scale. Formats travel
// in and out as the rich edit's CHARFORMATW with a property mask.

#include <windows.h>
// richedit.h needs the types of windows.h.
#include <richedit.h>

#include <string>
#include <vector>

namespace tk {

// The properties a run can carry.
inline constexpr DWORD kRunFormatMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                                        CFM_LINK | CFM_SIZE | CFM_COLOR | CFM_FACE;
inline constexpr DWORD kRunEffects =
    CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_LINK;

struct RunFormat {
  DWORD mask = 0;     // kRunFormatMask bits set explicitly
  DWORD effects = 0;  // CFE_ bits, meaningful where `mask` has their CFM_ bit
  LONG height = 0;    // twips
  COLORREF color = 0;
  std::wstring face;
  bool operator==(const RunFormat& o) const;
  bool operator!=(const RunFormat& o) const { return !(*this == o); }
};

// Sets on `fmt` the properties in `cf.dwMask`. A colour with CFE_AUTOCOLOR
// follows the default again.
void MergeFormat(RunFormat& fmt, const CHARFORMATW& cf);
// `run` over `defaults` (which sets every property): every property set.
RunFormat ResolveFormat(const RunFormat& run, const RunFormat& defaults);
// A fully set format as CHARFORMATW (mask: every property a run can carry).
CHARFORMATW ToCharFormat(const RunFormat& full);

class RichText {
 public:
  struct Run {
    long start, length;
    RunFormat fmt;
  };

  const std::wstring& Text() const { return text_; }
  long Length() const { return static_cast<long>(text_.size()); }
  const std::vector<Run>& Runs() const { return runs_; }

  // The whole text in one run without explicit properties.
  void SetText(const std::wstring& text);
  // The format of the character at `pos` (clamped); empty text: none set.
  RunFormat FormatAt(long pos) const;
  // Replaces [start, end) by `text` in the format `fmt`.
  void Replace(long start, long end, const std::wstring& text, const RunFormat& fmt);
  // Sets the properties of `cf` on [start, end).
  void ApplyFormat(long start, long end, const CHARFORMATW& cf);
  // The format of [start, end) resolved over `defaults`, with the mask bits
  // of properties that differ inside the range cleared. start == end: at start.
  CHARFORMATW FormatOfRange(long start, long end, const RunFormat& defaults) const;

 private:
  void SplitAt(long pos);  // a run boundary at `pos`
  void Normalize();        // drops empty runs, joins equal neighbours, renumbers

  std::wstring text_;
  std::vector<Run> runs_;
};

}  // namespace tk
