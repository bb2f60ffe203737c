/*
 * Keeps text together with a list of formatted runs that cover it end to end, and edits both
 * together. An edit first splits runs at the range's ends so that each run lies wholly inside or
 * outside the range. It then rebuilds the list and calls Normalize, which drops empty runs, merges
 * neighbours with equal formats and recomputes the starts. A RunFormat holds only the properties
 * its mask names: ResolveFormat fills in the rest from defaults, and FormatOfRange compares
 * resolved formats to report which properties are the same across a range.
 */
#include "toolkit/richtext.h"

#include <algorithm>

namespace tk {
namespace {

// The properties whose values two fully set formats share.
DWORD SameProperties(const RunFormat& a, const RunFormat& b) {
  DWORD same = 0;
  for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_LINK})
    if ((a.effects & bit) == (b.effects & bit))
      same |= bit;  // each CFM_ effect bit equals its CFE_ bit
  if (a.height == b.height)
    same |= CFM_SIZE;
  if (a.color == b.color)
    same |= CFM_COLOR;
  if (a.face == b.face)
    same |= CFM_FACE;
  return same;
}

}  // namespace

// Compares masks and only the values they name; effect bits outside the mask are ignored.
bool RunFormat::operator==(const RunFormat& o) const {
  if (mask != o.mask || (effects & mask & kRunEffects) != (o.effects & o.mask & kRunEffects))
    return false;
  if ((mask & CFM_SIZE) && height != o.height)
    return false;
  if ((mask & CFM_COLOR) && color != o.color)
    return false;
  return !(mask & CFM_FACE) || face == o.face;
}

// Only the effect bits that cf names are replaced. For example, a mask of CFM_BOLD with effects 0
// clears bold and marks it as set. Auto colour removes colour from the mask so the default colour
// applies.
void MergeFormat(RunFormat& fmt, const CHARFORMATW& cf) {
  DWORD effects = cf.dwMask & kRunEffects;  // the effect bits the mask names
  fmt.effects = (fmt.effects & ~effects) | (cf.dwEffects & effects);
  fmt.mask |= effects;
  if (cf.dwMask & CFM_SIZE) {
    fmt.height = cf.yHeight;
    fmt.mask |= CFM_SIZE;
  }
  if (cf.dwMask & CFM_COLOR) {
    if (cf.dwEffects & CFE_AUTOCOLOR) {
      fmt.mask &= ~CFM_COLOR;
    } else {
      fmt.color = cf.crTextColor;
      fmt.mask |= CFM_COLOR;
    }
  }
  if (cf.dwMask & CFM_FACE) {
    // The face is cut at its first null, or at LF_FACESIZE characters when it has none.
    fmt.face.assign(cf.szFaceName, wcsnlen(cf.szFaceName, LF_FACESIZE));
    fmt.mask |= CFM_FACE;
  }
}

RunFormat ResolveFormat(const RunFormat& run, const RunFormat& defaults) {
  RunFormat out = defaults;
  out.mask = kRunFormatMask;
  DWORD effects = run.mask & kRunEffects;
  out.effects = (defaults.effects & ~effects) | (run.effects & effects);
  if (run.mask & CFM_SIZE)
    out.height = run.height;
  if (run.mask & CFM_COLOR)
    out.color = run.color;
  if (run.mask & CFM_FACE)
    out.face = run.face;
  return out;
}

// Expects a fully resolved format. lstrcpynW keeps at most LF_FACESIZE - 1 characters of the face
// plus the terminator.
CHARFORMATW ToCharFormat(const RunFormat& full) {
  CHARFORMATW cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = kRunFormatMask;
  cf.dwEffects = full.effects & kRunEffects;
  cf.yHeight = full.height;
  cf.crTextColor = full.color;
  cf.bCharSet = DEFAULT_CHARSET;
  lstrcpynW(cf.szFaceName, full.face.c_str(), LF_FACESIZE);
  return cf;
}

void RichText::SetText(const std::wstring& text) {
  text_ = text;
  runs_.clear();
  if (!text_.empty())
    runs_.push_back({0, Length(), RunFormat{}});
}

RunFormat RichText::FormatAt(long pos) const {
  if (runs_.empty())
    return RunFormat{};
  // Positions at or past the end take the last character's format, so typing at the end continues
  // the last run.
  pos = std::clamp(pos, 0L, Length() - 1);
  for (const Run& r : runs_)
    if (pos < r.start + r.length)
      return r.fmt;
  return runs_.back().fmt;
}

// Splits only strictly inside a run; a position on a boundary or out of range leaves the list
// unchanged.
void RichText::SplitAt(long pos) {
  for (size_t i = 0; i < runs_.size(); ++i) {
    Run& r = runs_[i];
    if (pos > r.start && pos < r.start + r.length) {
      Run tail{pos, r.start + r.length - pos, r.fmt};
      r.length = pos - r.start;
      runs_.insert(runs_.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
      return;
    }
  }
}

void RichText::Normalize() {
  std::vector<Run> out;
  long at = 0;
  for (Run& r : runs_) {
    if (r.length <= 0)
      continue;
    if (!out.empty() && out.back().fmt == r.fmt) {
      out.back().length += r.length;
    } else {
      r.start = at;
      out.push_back(r);
    }
    at += r.length;
  }
  runs_ = std::move(out);
}

void RichText::Replace(long start, long end, const std::wstring& text, const RunFormat& fmt) {
  start = std::clamp(start, 0L, Length());
  end = std::clamp(end, start, Length());
  SplitAt(start);
  SplitAt(end);
  std::vector<Run> out;
  bool inserted = false;
  // For example, replacing 2 characters with 5 gives a delta of 3 for every following run.
  long delta = static_cast<long>(text.size()) - (end - start);
  for (Run& r : runs_) {
    if (r.start + r.length <= start) {
      out.push_back(r);
      continue;
    }
    // The new run goes before the first run that reaches past start. Runs inside [start, end) are
    // dropped, and runs after it shift by delta. When every run ends at or before start, the new
    // run is appended after the loop. An empty insertion adds a zero-length run, which Normalize
    // removes.
    if (!inserted) {
      out.push_back({start, static_cast<long>(text.size()), fmt});
      inserted = true;
    }
    if (r.start >= end)
      out.push_back({r.start + delta, r.length, r.fmt});
  }
  if (!inserted)
    out.push_back({start, static_cast<long>(text.size()), fmt});
  runs_ = std::move(out);
  text_.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  Normalize();
}

void RichText::ApplyFormat(long start, long end, const CHARFORMATW& cf) {
  start = std::clamp(start, 0L, Length());
  end = std::clamp(end, start, Length());
  if (start == end)
    return;
  SplitAt(start);
  SplitAt(end);
  for (Run& r : runs_)
    if (r.start >= start && r.start + r.length <= end)
      MergeFormat(r.fmt, cf);
  Normalize();
}

CHARFORMATW RichText::FormatOfRange(long start, long end, const RunFormat& defaults) const {
  start = std::clamp(start, 0L, Length());
  end = std::clamp(end, start, Length());
  RunFormat first = ResolveFormat(FormatAt(start), defaults);
  // Starts with all properties and keeps only those each overlapping run shares with the first.
  DWORD same = kRunFormatMask;
  for (const Run& r : runs_)
    if (r.start < end && r.start + r.length > start)
      same &= SameProperties(first, ResolveFormat(r.fmt, defaults));
  CHARFORMATW cf = ToCharFormat(first);
  cf.dwMask = same;
  return cf;
}

}  // namespace tk
