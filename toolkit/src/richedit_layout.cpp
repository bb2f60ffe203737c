/*
 * Lays out SRichEdit text. BuildTextLayout gives each character the font of its run and measures
 * each advance with GDI+, measuring a surrogate pair as one unit on its high half. It sums the
 * advances into a prefix table, cuts lines with BreakLines and splits each line into pieces that
 * share one format. LineOf, XOf and PosAt then map between text positions and x offsets through
 * that prefix table. Measurer caches measurements per font for one build, and FontOf turns a run's
 * twips and effects into a font from the app's cache.
 */
#include "richedit_layout.h"

#include <algorithm>
#include <map>
#include <memory>

#include "toolkit/app.h"

namespace tk {
namespace {

// A run that sets none of these properties keeps the default font, even when it sets a color.
constexpr DWORD kFontProperties =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_LINK | CFM_SIZE | CFM_FACE;

bool IsBreak(wchar_t c) {
  return c == L'\r' || c == L'\n';
}

bool IsCjk(wchar_t c) {
  // Characters counted as CJK for wrapping; a line may break before or after any of them.
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Characters that never start a line.
bool IsClosing(wchar_t c) {
  return std::wstring_view(L",.;:!?)]}、。，；：？！）」』”’》〉】").find(c) !=
         std::wstring_view::npos;
}

// Advances and metrics measured with the renderer's text settings.
class Measurer {
 public:
  // A 1x1 bitmap provides a Graphics to measure with. The typographic format, with trailing spaces
  // measured and wrapping off, gives a space its full width and keeps each measured string on one
  // line.
  Measurer() : bitmap_(1, 1, PixelFormat32bppPARGB), graphics_(&bitmap_) {
    graphics_.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    format_.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
    format_->SetFormatFlags(format_->GetFormatFlags() |
                            Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                            Gdiplus::StringFormatFlagsNoWrap);
  }

  float Advance(Gdiplus::Font* font, const wchar_t* chars, int count) {
    std::wstring key(chars, static_cast<size_t>(count));
    // Keys are font pointers plus text, so entries hold only while those fonts live; a Measurer
    // lives for one BuildTextLayout call.
    auto cached = advances_.find({font, key});
    if (cached != advances_.end())
      return cached->second;
    Gdiplus::RectF box;
    graphics_.MeasureString(chars, count, font, Gdiplus::PointF(0, 0), format_.get(), &box);
    return advances_[{font, key}] = box.Width;
  }

  // Line height and ascent in pixels.
  std::pair<float, float> Metrics(Gdiplus::Font* font) {
    auto cached = metrics_.find(font);
    if (cached != metrics_.end())
      return cached->second;
    float height = font->GetHeight(&graphics_);
    // 0.8 of the height is the fallback ascent. When the family and a nonzero em height are
    // available, the ascent is the font size scaled by cell ascent over em height.
    float ascent = height * 0.8f;
    Gdiplus::FontFamily family;
    if (font->GetFamily(&family) == Gdiplus::Ok) {
      INT style = font->GetStyle();
      if (UINT16 em = family.GetEmHeight(style))
        ascent = font->GetSize() * family.GetCellAscent(style) / em;
    }
    return metrics_[font] = {height, ascent};
  }

 private:
  Gdiplus::Bitmap bitmap_;
  Gdiplus::Graphics graphics_;
  std::unique_ptr<Gdiplus::StringFormat> format_;
  std::map<std::pair<Gdiplus::Font*, std::wstring>, float> advances_;
  std::map<Gdiplus::Font*, std::pair<float, float>> metrics_;
};

Gdiplus::Font* FontOf(const RunFormat& run, const TextLayoutRequest& req) {
  SApplication* app = SApplication::Get();
  // Runs with no font property, or with no app, use the request's default font.
  if (!(run.mask & kFontProperties) || !app)
    return req.defaultFont;
  RunFormat f = ResolveFormat(run, req.defaults);
  FontSpec spec;
  spec.face = f.face;
  // Twips back to pixels: 240 twips at 96 DPI give MulDiv(240, 96, 1440) = 16.
  spec.size = MulDiv(f.height, ScreenDpiY(), 1440);  // pixels, taken at scale 100
  spec.bold = (f.effects & CFE_BOLD) != 0;
  spec.italic = (f.effects & CFE_ITALIC) != 0;
  // Links are drawn with an underline.
  spec.underline = (f.effects & (CFE_UNDERLINE | CFE_LINK)) != 0;
  spec.strike = (f.effects & CFE_STRIKEOUT) != 0;
  return app->Fonts().Get(spec, 100);
}

// Where each line starts and ends: [start, end) plus the break after it.
struct LineSpan {
  long start, end, next;
};

std::vector<LineSpan> BreakLines(const std::wstring& text, const std::vector<float>& adv,
                                 const TextLayoutRequest& req) {
  std::vector<LineSpan> spans;
  long len = static_cast<long>(text.size());
  long start = 0;
  while (true) {
    // Each pass measures one line from start. A break character ends it, and CRLF counts as one
    // break in next. Otherwise the first character that would pass wrapWidth ends the line, at the
    // last break chance or else just before that character.
    long i = start, lastBreak = -1;
    float x = 0;
    LineSpan span{start, len, len};
    for (; i < len; ++i) {
      wchar_t c = text[i];
      if (req.multiLine && IsBreak(c)) {
        long next = i + 1;
        if (c == L'\r' && next < len && text[next] == L'\n')
          ++next;
        span = {start, i, next};
        break;
      }
      // Never between the halves of a surrogate pair.
      bool secondHalf = IS_LOW_SURROGATE(c) && i > start && IS_HIGH_SURROGATE(text[i - 1]);
      // The check i > start keeps at least one character on each line. A space may hang past the
      // edge rather than start a line.
      if (req.multiLine && req.wrapWidth > 0 && x + adv[i] > req.wrapWidth && i > start &&
          c != L' ' && !secondHalf) {
        // Requiring lastBreak > start prevents an empty line. For "ab cd" overflowing at 'd' (i =
        // 4), lastBreak is 3, so the line is "ab " and the next starts at 'c'.
        long at = lastBreak > start ? lastBreak : i;
        span = {start, at, at};
        break;
      }
      x += adv[i];
      wchar_t next = i + 1 < len ? text[i + 1] : 0;
      // A break chance falls after a space or next to a CJK character, unless the following
      // character may not start a line.
      if ((c == L' ' || IsCjk(c) || IsCjk(next)) && !IsClosing(next))
        lastBreak = i + 1;
    }
    spans.push_back(span);
    // The loop ends once a line reaches len. Text ending in a break gets one more, empty line: for
    // "a\n" the spans are {0,1,2} and {2,2,2}.
    if (span.end == len)
      break;
    start = span.next;
  }
  return spans;
}

}  // namespace

int ScreenDpiY() {
  // Read once per process, falling back to 96 when the query fails.
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v > 0 ? v : 96;
  }();
  return dpi;
}

size_t TextLayout::LineOf(long pos) const {
  size_t line = 0;
  // A linear walk finds the last line starting at or before pos; a pos past the end falls on the
  // last line.
  while (line + 1 < lines.size() && lines[line + 1].start <= pos)
    ++line;
  return line;
}

float TextLayout::XOf(long pos) const {
  const TextLine& line = lines[LineOf(pos)];
  // Positions are clamped into the line, so a position inside the line's break measures as the
  // line's end.
  pos = std::clamp(pos, line.start, line.end);
  return prefix[static_cast<size_t>(pos)] - prefix[static_cast<size_t>(line.start)];
}

long TextLayout::PosAt(size_t index, float x) const {
  // An index past the last line picks the last line.
  const TextLine& line = lines[std::min(index, lines.size() - 1)];
  float base = prefix[static_cast<size_t>(line.start)];
  for (long p = line.start; p < line.end; ++p) {
    float left = prefix[static_cast<size_t>(p)], right = prefix[static_cast<size_t>(p) + 1];
    if (right == left)
      continue;  // no caret before a character without width (the second half of a pair)
    // Returns the first position whose character midpoint lies right of x; an x past every
    // midpoint gives line.end.
    if (x < (left + right) / 2 - base)
      return p;
  }
  return line.end;
}

TextLayout BuildTextLayout(const TextLayoutRequest& req) {
  const std::wstring& text = req.text->Text();
  size_t len = text.size();
  Measurer measure;
  // Characters outside every run keep the default font and a null format.
  std::vector<Gdiplus::Font*> fonts(len, req.defaultFont);
  std::vector<const RunFormat*> formats(len, nullptr);
  for (const RichText::Run& run : req.text->Runs()) {
    Gdiplus::Font* font = FontOf(run.fmt, req);
    for (long i = run.start; i < run.start + run.length; ++i) {
      fonts[static_cast<size_t>(i)] = font;
      formats[static_cast<size_t>(i)] = &run.fmt;
    }
  }
  std::vector<float> adv(len, 0.f);
  for (size_t i = 0; i < len; ++i) {
    wchar_t c = text[i];
    if (c < 0x20 || !fonts[i])
      continue;  // line breaks and other controls take no room
    if (IS_HIGH_SURROGATE(c) && i + 1 < len && IS_LOW_SURROGATE(text[i + 1]))
      adv[i] = measure.Advance(fonts[i], &text[i], 2);  // the pair as one
    else if (!IS_LOW_SURROGATE(c) || i == 0 || !IS_HIGH_SURROGATE(text[i - 1]))
      adv[i] = measure.Advance(fonts[i], &text[i], 1);
  }

  TextLayout out;
  out.prefix.assign(len + 1, 0.f);
  for (size_t i = 0; i < len; ++i)
    out.prefix[i + 1] = out.prefix[i] + adv[i];

  auto [defaultHeight, defaultAscent] =
      req.defaultFont ? measure.Metrics(req.defaultFont) : std::pair<float, float>{0.f, 0.f};
  float top = 0;
  for (const LineSpan& span : BreakLines(text, adv, req)) {
    TextLine line{span.start, span.end, top, 0, 0, 0, {}};
    float descent = 0;
    for (long p = span.start; p < span.end;) {
      size_t i = static_cast<size_t>(p);
      long q = p + 1;
      // A piece extends while characters share a format pointer, that is, the same run; characters
      // outside any run group together.
      while (q < span.end && formats[static_cast<size_t>(q)] == formats[i])
        ++q;
      auto [h, a] = fonts[i] ? measure.Metrics(fonts[i]) : std::pair<float, float>{0.f, 0.f};
      const RunFormat* f = formats[i];
      bool hasColor = f && (f->mask & CFM_COLOR);
      // A piece's x is measured from the line start and its width comes from the prefix table. Its
      // color is kept only when the run sets CFM_COLOR.
      line.pieces.push_back({p, q, out.prefix[i] - out.prefix[static_cast<size_t>(span.start)],
                             out.prefix[static_cast<size_t>(q)] - out.prefix[i], a, fonts[i],
                             hasColor, hasColor ? f->color : 0});
      line.ascent = std::max(line.ascent, a);
      descent = std::max(descent, h - a);
      p = q;
    }
    // A line with no characters, such as empty text or the line after a final break, takes the
    // default font's metrics so the caret still has a line to sit on.
    if (line.pieces.empty()) {
      line.ascent = defaultAscent;
      descent = defaultHeight - defaultAscent;
    }
    // The height is the tallest ascent plus the deepest descent, so mixed sizes share one
    // baseline.
    line.height = line.ascent + descent;
    line.width =
        out.prefix[static_cast<size_t>(span.end)] - out.prefix[static_cast<size_t>(span.start)];
    out.width = std::max(out.width, line.width);
    top += line.height;
    out.lines.push_back(std::move(line));
  }
  out.height = top;
  return out;
}

}  // namespace tk
