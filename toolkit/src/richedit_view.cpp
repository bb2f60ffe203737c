// SRichEdit's view: lines for the current width, scrolling, painting and the
// point <-> position mapping.
#include <algorithm>
#include <cmath>

#include "richedit_layout.h"
#include "toolkit/richedit.h"

namespace tk {
namespace {

// Colour painted behind selected text; it is fully opaque.
constexpr Color kSelectionColor = 0xFF99C9FF;

// Builds an opaque ARGB value from a COLORREF, which stores red in its lowest byte: RGB(255,0,0),
// stored as 0x000000FF, becomes 0xFFFF0000.
Color ToArgb(COLORREF c) {
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

int Round(float v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

// Only multi-line controls with word wrap pass a wrap width. Any other control passes 0, which
// asks BuildTextLayout for unwrapped lines.
TextLayout SRichEdit::BuildLayout(float wrapWidth) const {
  TextLayoutRequest req;
  req.text = &doc_;
  req.defaults = DefaultFormat();
  req.defaultFont = GetFont();
  req.multiLine = multiLine_;
  req.wrapWidth = multiLine_ && wordWrap_ ? wrapWidth : 0;
  return BuildTextLayout(req);
}

// Caches the layout and rebuilds it only when the text version, client width, scale or font key
// differ from the ones it was built with. A rebuild replaces the object, so callers must not keep
// the returned reference across edits or resizes.
const TextLayout& SRichEdit::Layout() {
  RECT rc = GetClientRect();
  float clientWidth = static_cast<float>(std::max<LONG>(rc.right - rc.left, 0));
  FontSpec font = GetFontSpec();
  int scale = GetScale();
  if (!layout_ || layoutVersion_ != version_ || layoutWidth_ != clientWidth ||
      layoutScale_ != scale || font.Key() != layoutFont_.Key()) {
    layout_ = std::make_unique<TextLayout>(BuildLayout(clientWidth));
    layoutVersion_ = version_;
    layoutWidth_ = clientWidth;
    layoutScale_ = scale;
    layoutFont_ = font;
  }
  // A pending scroll to the bottom waits until the client has a height, then puts the last line at
  // the client's bottom. A layout 500 high in a client 200 high gives scrollY_ 300.
  if (scrollToBottom_ && rc.bottom > rc.top) {
    scrollToBottom_ = false;
    scrollY_ = std::max(0.f, layout_->height - static_cast<float>(rc.bottom - rc.top));
  }
  return *layout_;
}

SIZE SRichEdit::MeasureContent(int widthLimit) {
  // A limit of 0 or less measures without wrapping. One caret width is added so the caret after
  // the last character fits.
  TextLayout l = BuildLayout(widthLimit > 0 ? static_cast<float>(widthLimit) : 0);
  int caret = DpToPx(1, GetScale());
  return {static_cast<LONG>(std::ceil(l.width)) + caret, static_cast<LONG>(std::ceil(l.height))};
}

Gdiplus::PointF SRichEdit::TextOrigin() {
  const TextLayout& l = Layout();
  RECT rc = GetClientRect();
  float top = static_cast<float>(rc.top);
  if (!multiLine_)  // one line, centred
    top += std::floor((static_cast<float>(rc.bottom - rc.top) - l.lines[0].height) / 2);
  return {static_cast<float>(rc.left) - scrollX_, top - scrollY_};
}

long SRichEdit::PosFromPoint(POINT pt) {
  const TextLayout& l = Layout();
  Gdiplus::PointF o = TextOrigin();
  float y = static_cast<float>(pt.y) - o.Y;
  size_t line = 0;
  while (line + 1 < l.lines.size() && y >= l.lines[line + 1].top)
    ++line;
  return l.PosAt(line, static_cast<float>(pt.x) - o.X);
}

RECT SRichEdit::GetCaretRect() {
  const TextLayout& l = Layout();
  Gdiplus::PointF o = TextOrigin();
  const TextLine& line = l.lines[l.LineOf(caret_)];
  int x = Round(o.X + l.XOf(caret_));
  return {x, Round(o.Y + line.top), x + std::max(1, DpToPx(1, GetScale())),
          Round(o.Y + line.top + line.height)};
}

// Horizontal range leaves room for the caret past the widest line; single-line controls never
// scroll vertically.
void SRichEdit::ClampScroll() {
  RECT rc = GetClientRect();
  const TextLayout& l = Layout();
  float caret = static_cast<float>(DpToPx(1, GetScale()));
  float maxX = std::max(0.f, l.width + caret - static_cast<float>(rc.right - rc.left));
  float maxY = std::max(0.f, l.height - static_cast<float>(rc.bottom - rc.top));
  scrollX_ = std::clamp(scrollX_, 0.f, maxX);
  scrollY_ = multiLine_ ? std::clamp(scrollY_, 0.f, maxY) : 0.f;
}

void SRichEdit::EnsureCaretVisible() {
  RECT rc = GetClientRect();
  if (rc.right <= rc.left || rc.bottom <= rc.top)
    return;  // not laid out yet
  const TextLayout& l = Layout();
  float clientW = static_cast<float>(rc.right - rc.left);
  float clientH = static_cast<float>(rc.bottom - rc.top);
  float caret = static_cast<float>(DpToPx(1, GetScale()));
  float x = l.XOf(caret_);
  // Scrolls only as far as needed. The left-edge check runs last, so it wins when the client is
  // narrower than the caret.
  if (x + caret - scrollX_ > clientW)
    scrollX_ = x + caret - clientW;
  if (x < scrollX_)
    scrollX_ = x;
  if (multiLine_) {
    const TextLine& line = l.lines[l.LineOf(caret_)];
    if (line.top + line.height - scrollY_ > clientH)
      scrollY_ = line.top + line.height - clientH;
    if (line.top < scrollY_)
      scrollY_ = line.top;
  }
  ClampScroll();
}

void SRichEdit::OnPaint(RenderTarget& rt) {
  DrawBackground(rt);
  RECT rc = GetClientRect();
  if (rc.right <= rc.left || rc.bottom <= rc.top)
    return;
  // A resize or an edit may have left the scroll past the new content, so it is clamped before
  // use.
  ClampScroll();
  const TextLayout& l = Layout();
  Gdiplus::PointF o = TextOrigin();
  bool focused = (GetState() & kStateFocused) != 0;
  long selStart, selEnd;
  GetSel(selStart, selEnd);
  Color textColor = GetTextColor();
  const std::wstring& text = doc_.Text();
  // One line may reach into the inset above and below; scrolled text never
  // into the inset beside it.
  const RECT& outer = GetWindowRect();
  rt.PushClip(multiLine_ ? rc : RECT{rc.left, outer.top, rc.right, outer.bottom});
  for (const TextLine& line : l.lines) {
    float top = o.Y + line.top;
    if (top >= static_cast<float>(rc.bottom) || top + line.height <= static_cast<float>(rc.top))
      continue;
    // Selection is painted only when focused, and only the part that falls on this line. Prefix
    // differences give x from the line's start: prefix 40 at the line start and 55 at s gives 15.
    long s = std::max(selStart, line.start), e = std::min(selEnd, line.end);
    if (focused && s < e) {
      float base = l.prefix[static_cast<size_t>(line.start)];
      rt.FillRect({Round(o.X + l.prefix[static_cast<size_t>(s)] - base), Round(top),
                   Round(o.X + l.prefix[static_cast<size_t>(e)] - base), Round(top + line.height)},
                  kSelectionColor);
    }
    for (const TextPiece& p : line.pieces) {
      std::wstring run;
      // Characters below 0x20 are left out of the drawn string.
      for (long i = p.start; i < p.end; ++i)
        if (text[static_cast<size_t>(i)] >= 0x20)
          run += text[static_cast<size_t>(i)];
      // Pieces in different fonts share the line's baseline: each is shifted down by the line
      // ascent minus its own ascent.
      int x = Round(o.X + p.x), y = Round(top + line.ascent - p.ascent);
      int slack = Round(line.height);  // room for overhangs; the clip keeps the inset
      rt.DrawText(run, {x, y, x + Round(p.width) + slack, y + Round(line.height) + slack}, p.font,
                  p.hasColor ? ToArgb(p.color) : textColor, kAlignLeft | kGdiPlusText);
    }
  }
  if (doc_.Length() == 0) {
    const TextLine& line = l.lines[0];
    DrawEmptyText(
        rt, {Round(o.X), Round(o.Y + line.top), rc.right, Round(o.Y + line.top + line.height)});
  }
  // The caret is painted after the text, and only when focused, blinked on and editable.
  if (focused && caretOn_ && !readOnly_)
    rt.FillRect(GetCaretRect(), textColor);
  rt.PopClip();
}

}  // namespace tk
