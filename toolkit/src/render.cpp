/*
 * Draws into a top-down 32-bit premultiplied pixel buffer shared by GDI, GDI+ and plain pixel
 * loops, held in a DIB section selected into a memory DC and wrapped as a GDI+ bitmap. Solid and
 * rounded fills and images are blended by hand inside the current clip rectangle, while gradients
 * and text that GDI cannot lay out go through GDI+, whose clip Graphics() keeps in step with the
 * clip stack. FontCache makes GDI+ fonts per spec and scale and registers a GDI twin of each in a
 * process-wide table, so a single line can be drawn by GDI as a white mask and blended in the
 * requested colour.
 */
#include "toolkit/render.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "toolkit/pixels.h"

namespace tk {
namespace {

Gdiplus::Color ToGdi(Color c) {
  // The bits go over unchanged, so alpha is the top byte, as the `>> 24` tests below read it.
  return Gdiplus::Color(static_cast<Gdiplus::ARGB>(c));
}
Gdiplus::Rect ToGdi(const RECT& rc) {
  return Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// Right beats centre and bottom beats vertical centre when both are set; without kMultiLine text
// never wraps.
void SetFormat(Gdiplus::StringFormat& format, unsigned align) {
  format.SetFormatFlags((align & kMultiLine) ? 0 : Gdiplus::StringFormatFlagsNoWrap);
  format.SetAlignment((align & kAlignRight)    ? Gdiplus::StringAlignmentFar
                      : (align & kAlignCenter) ? Gdiplus::StringAlignmentCenter
                                               : Gdiplus::StringAlignmentNear);
  format.SetLineAlignment((align & kAlignBottom)    ? Gdiplus::StringAlignmentFar
                          : (align & kAlignVCenter) ? Gdiplus::StringAlignmentCenter
                                                    : Gdiplus::StringAlignmentNear);
  format.SetTrimming((align & kEndEllipsis) ? Gdiplus::StringTrimmingEllipsisCharacter
                                            : Gdiplus::StringTrimmingNone);
}

// An empty intersection collapses at its left or top edge instead of inverting: {0,0,10,10} and
// {20,0,30,10} give left 20, right 20, so callers test right == left.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
  if (out.right < out.left)
    out.right = out.left;
  if (out.bottom < out.top)
    out.bottom = out.top;
  return out;
}

// A memory DC for font creation and text measuring outside a paint.
HDC ScreenDC() {
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

// A top-down 32-bit DIB section of width x height; *bits its pixels, in
// `section` when one is given, else in memory of the DIB's own.
HBITMAP MakeDib(HDC dc, int width, int height, void** bits, HANDLE section = nullptr) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  // Negative height makes the DIB top-down, so row y starts at bits + y * width with no row
  // padding at 32 bits.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, section, 0);
}

// The GDI twin of each font a FontCache made (from the same LOGFONT), for
// the lines of text drawn through GDI.
class TwinFonts {
 public:
  void Add(const Gdiplus::Font* font, HFONT twin) {
    std::lock_guard<std::mutex> hold(lock_);
    fonts_[font] = twin;
  }
  void Remove(const Gdiplus::Font* font) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = fonts_.find(font);
    if (it == fonts_.end())
      return;
    DeleteObject(it->second);  // never left selected: each use selects it and back (SelectedFont)
    fonts_.erase(it);
  }
  HFONT Find(const Gdiplus::Font* font) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = fonts_.find(font);
    return it == fonts_.end() ? nullptr : it->second;
  }

 private:
  // Serialises all three methods, since lookups happen both under a FontCache's lock and outside
  // it while drawing.
  std::mutex lock_;
  // Keyed by the GDI+ font's address, so an entry must be removed before its font is freed, which
  // ForgetFonts does.
  std::map<const Gdiplus::Font*, HFONT> fonts_;
};

TwinFonts& Twins() {
  static TwinFonts twins;
  return twins;
}

// Text GDI lays out as GDI+ does on one line: no line breaks, no tabs.
bool IsLine(const std::wstring& text) {
  return text.find_first_of(L"\r\n\t") == std::wstring::npos;
}

}  // namespace

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
    token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_)
    Gdiplus::GdiplusShutdown(token_);
}

// Items must be key:value with key face, size, bold, italic, underline or strike; size must be a
// fixed length and flags must parse as booleans. Any other item fails the call, though fields set
// by earlier items stay changed in spec.
bool ParseFontSpec(const std::wstring& text, FontSpec& spec) {
  for (auto& item : SplitList(text)) {
    size_t colon = item.find(L':');
    if (colon == std::wstring::npos)
      return false;
    std::wstring key = Trim(item.substr(0, colon)), value = Trim(item.substr(colon + 1));
    if (key == L"face") {
      spec.face = value;
    } else if (key == L"size") {
      auto len = ParseLength(value);
      if (!len || len->kind != Length::Fixed)
        return false;
      spec.size = len->value;  // sizes count as dp
    } else {
      auto on = ParseBool(value);
      if (!on)
        return false;
      if (key == L"bold")
        spec.bold = *on;
      else if (key == L"italic")
        spec.italic = *on;
      else if (key == L"underline")
        spec.underline = *on;
      else if (key == L"strike")
        spec.strike = *on;
      else
        return false;
    }
  }
  return true;
}

// Fonts without a face or size take these defaults when made, so all cached fonts and measurements
// are dropped to be rebuilt.
void FontCache::SetDefault(const std::wstring& face, double sizeDp) {
  std::lock_guard<std::mutex> hold(lock_);
  defaultFace_ = face;
  defaultSize_ = sizeDp;
  measured_.clear();  // keyed by fonts that go now
  ForgetFonts();
}

// Callers hold lock_ or are destroying the cache; each twin leaves the table before its font is
// freed.
void FontCache::ForgetFonts() {
  for (const auto& [key, font] : fonts_)
    Twins().Remove(font.get());
  fonts_.clear();
}

Gdiplus::Font* FontCache::Get(const FontSpec& spec, int scale) {
  std::lock_guard<std::mutex> hold(lock_);
  return GetLocked(spec, scale, ScreenDC());
}

// Caller holds lock_. A new font takes a size of 0 or less as defaultSize_ and an empty face as
// defaultFace_, and is retried with a fallback face if GDI+ fails; the twin is built from that
// final LOGFONT, so GDI and GDI+ draw the same face.
Gdiplus::Font* FontCache::GetLocked(const FontSpec& spec, int scale, HDC dc) {
  auto key = std::make_pair(spec, scale);
  auto it = fonts_.find(key);
  if (it != fonts_.end())
    return it->second.get();
  LOGFONTW lf{};
  // Negative height asks for the character height rather than the cell height, in pixels at this
  // scale.
  lf.lfHeight = -DpToPx(spec.size > 0 ? spec.size : defaultSize_, scale);
  lf.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = spec.italic;
  lf.lfUnderline = spec.underline;
  lf.lfStrikeOut = spec.strike;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  lstrcpynW(lf.lfFaceName, (spec.face.empty() ? defaultFace_ : spec.face).c_str(), LF_FACESIZE);
  auto font = std::make_unique<Gdiplus::Font>(dc, &lf);
  if (font->GetLastStatus() != Gdiplus::Ok) {
    lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
    font = std::make_unique<Gdiplus::Font>(dc, &lf);
  }
  Gdiplus::Font* made = fonts_.emplace(key, std::move(font)).first->second.get();
  // Without a twin, DrawLine and MeasureLine decline and text goes through GDI+.
  if (HFONT twin = CreateFontIndirectW(&lf))
    Twins().Add(made, twin);
  return made;
}

// Sizes below 1 become 1. Bytes are counted in 64 bits and split into the high and low halves
// CreateFileMapping takes: 4000 x 3000 pixels is 48,000,000 bytes, high half 0.
RenderTarget::RenderTarget(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  // The pixels lie in a section of their own rather than in private memory.
  // Under Wine every process the program starts forks it, and each private
  // page written after a fork faults once more: after each engine run, a
  // frame paid a fault for every row of the buffer it drew into. A section's
  // pages are shared, not copied on write. Without one, private memory.
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(width_)} * height_ * 4;
  section_ =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                         static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes), nullptr);
  dib_ = MakeDib(dc_, width_, height_, &bits, section_);
  bits_ = static_cast<unsigned*>(bits);
  oldBitmap_ = SelectObject(dc_, dib_);
  // Same bits, stride width * 4, as premultiplied ARGB, so every drawing path lands in one buffer,
  // and colours written directly are premultiplied first.
  surface_ = std::make_unique<Gdiplus::Bitmap>(width_, height_, width_ * 4, PixelFormat32bppPARGB,
                                               static_cast<BYTE*>(bits));
  graphics_ = std::make_unique<Gdiplus::Graphics>(surface_.get());
  graphics_->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  graphics_->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
}

// Torn down in reverse: the Graphics goes before the bitmap it draws on, and each DIB is
// deselected before DeleteObject, which fails for a selected bitmap.
RenderTarget::~RenderTarget() {
  if (textDc_) {
    SelectObject(textDc_, textOldBitmap_);
    if (textDib_)
      DeleteObject(textDib_);
    DeleteDC(textDc_);
  }
  graphics_.reset();
  surface_.reset();
  SelectObject(dc_, oldBitmap_);
  DeleteObject(dib_);
  if (section_)
    CloseHandle(section_);  // only once the DIB is gone
  DeleteDC(dc_);
}

void RenderTarget::Clear() {
  std::fill(bits_, bits_ + width_ * height_, 0u);
}

void RenderTarget::ClearRect(const RECT& rc) {
  const RECT area = Intersect(rc, {0, 0, width_, height_});
  for (LONG y = area.top; y < area.bottom; ++y)
    std::fill(bits_ + y * width_ + area.left, bits_ + y * width_ + area.right, 0u);
}

void RenderTarget::PushClip(const RECT& rc) {
  // Each rectangle is cut to the current clip, so the stack only narrows; each push needs a
  // matching PopClip, and an extra pop is ignored.
  clipRects_.push_back(Intersect(Clip(), rc));
}

void RenderTarget::PopClip() {
  if (!clipRects_.empty())
    clipRects_.pop_back();
}

// Draw through this rather than graphics_ to respect the clip; gdiClip_ remembers the last
// rectangle applied, so GDI+ is only told when the top of the stack changes.
Gdiplus::Graphics& RenderTarget::Graphics() {
  const RECT clip = Clip();
  if (!gdiClip_ || !EqualRect(&*gdiClip_, &clip)) {
    graphics_->SetClip(ToGdi(clip), Gdiplus::CombineModeReplace);
    gdiClip_ = clip;
  }
  return *graphics_;
}

RECT RenderTarget::Clip() const {
  return clipRects_.empty() ? RECT{0, 0, width_, height_} : clipRects_.back();
}

// Fully transparent colours draw nothing; FillRow copies an opaque colour and blends any other.
void RenderTarget::FillRect(const RECT& rc, Color color) {
  const RECT area = Intersect(rc, Clip());
  if (area.right == area.left || area.bottom == area.top || (color >> 24) == 0)
    return;
  const uint32_t pixel = pixels::Premultiply(color);
  for (LONG y = area.top; y < area.bottom; ++y)
    pixels::FillRow(bits_ + y * width_ + area.left, area.right - area.left, pixel);
}

void RenderTarget::FillRoundRect(const RECT& rc, int radius, Color color) {
  if (radius <= 0)
    return FillRect(rc, color);
  const LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0)
    return;
  // Radius is capped at half the shorter side: 100 x 20 with radius 15 fills with radius 10.
  FillRounded(rc, std::min({static_cast<float>(radius), w / 2.f, h / 2.f}), nullptr, 0, color);
}

// As a pen `width` wide centred on a path half its width inside `rc` draws
// it: the border covers the rectangle's edge and nothing outside it.
void RenderTarget::DrawRoundRect(const RECT& rc, int radius, Color color, int width) {
  // The ring between rc and a hole inset by width. For rc 100 x 40, width 2, radius 6: half 1,
  // path radius min(5, 49, 19) = 5, outer radius 6, hole {2,2,98,38} with radius 4. A border too
  // wide to leave a path fills rc instead.
  if (width <= 0)
    return;
  const float half = width / 2.f;
  const float pathWidth = rc.right - rc.left - 2 * half, pathHeight = rc.bottom - rc.top - 2 * half;
  if (pathWidth < 0 || pathHeight < 0)
    return FillRoundRect(rc, radius, color);
  const float path = std::min({std::max(radius - half, 0.f), pathWidth / 2, pathHeight / 2});
  const RECT hole{rc.left + width, rc.top + width, rc.right - width, rc.bottom - width};
  FillRounded(rc, path > 0 ? path + half : 0, &hole, std::max(path - half, 0.f), color);
}

namespace {

// Coverage, 0-255, of pixel (x, y) by `rc` (edges on pixel edges) with its
// corners rounded to `radius`.
unsigned RoundedCoverage(const RECT& rc, float radius, LONG x, LONG y) {
  // dx and dy are how far the pixel centre lies past the corner circle's centre on each axis; if
  // either is zero the pixel sits in a straight band. Otherwise coverage ramps over one pixel
  // across the arc: radius 4 at distance 4 gives 0.5, so 128.
  if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom)
    return 0;
  const float px = x + 0.5f, py = y + 0.5f;
  const float dx = std::max({rc.left + radius - px, px - (rc.right - radius), 0.f});
  const float dy = std::max({rc.top + radius - py, py - (rc.bottom - radius), 0.f});
  if (dx == 0 || dy == 0)
    return 255;
  const float inside = radius + 0.5f - std::sqrt(dx * dx + dy * dy);
  return inside >= 1 ? 255 : inside <= 0 ? 0 : static_cast<unsigned>(inside * 255 + 0.5f);
}

// How many pixels from each side of row y a corner of `rc` may reach into.
LONG CornerReach(const RECT& rc, float radius, LONG y) {
  // Rows whose centre lies within radius of the top or bottom need per-pixel work for ceil(radius)
  // columns at each end, 3 for radius 2.5; other rows need none.
  const float py = y + 0.5f;
  return py < rc.top + radius || py > rc.bottom - radius ? static_cast<LONG>(std::ceil(radius))
                                                         : 0;
}

}  // namespace

// Each row splits into spans: the hole's plain inside is skipped, the shape's plain inside is
// filled a run at a time, and every other pixel is blended alone with outer coverage less hole
// coverage as its alpha.
void RenderTarget::FillRounded(const RECT& outer, float outerRadius, const RECT* inner,
                               float innerRadius, Color color) {
  const RECT area = Intersect(outer, Clip());
  if (area.right <= area.left || area.bottom <= area.top || (color >> 24) == 0)
    return;
  const uint32_t pixel = pixels::Premultiply(color);
  const bool holed = inner && inner->right > inner->left && inner->bottom > inner->top;
  for (LONG y = area.top; y < area.bottom; ++y) {
    uint32_t* row = bits_ + y * width_;
    // Plainly inside the outer shape, and for a border plainly in the hole.
    const LONG outerReach = CornerReach(outer, outerRadius, y);
    const LONG fullFrom = outer.left + outerReach, fullTo = outer.right - outerReach;
    const bool holeRow = holed && y >= inner->top && y < inner->bottom;
    // No hole on this row: the skip range is empty, at the row's end.
    LONG holeFrom = area.right, holeTo = area.right;
    if (holeRow) {
      const LONG innerReach = CornerReach(*inner, innerRadius, y);
      holeFrom = inner->left + innerReach;
      holeTo = std::max(inner->right - innerReach, holeFrom);
    }
    for (LONG x = area.left; x < area.right;) {
      const bool inHoleRect = holeRow && x >= inner->left && x < inner->right;
      if (x >= holeFrom && x < holeTo) {
        x = holeTo;
      } else if (x >= fullFrom && x < fullTo && !inHoleRect) {
        const LONG end =
            std::min({fullTo, area.right, holeRow && x < inner->left ? inner->left : area.right});
        pixels::FillRow(row + x, end - x, pixel);
        x = end;
      } else {
        const unsigned outerCover = RoundedCoverage(outer, outerRadius, x, y);
        const unsigned holeCover = holed ? RoundedCoverage(*inner, innerRadius, x, y) : 0;
        // An edge pixel with outer coverage 255 and hole coverage 128 is drawn at alpha 127.
        if (outerCover > holeCover)
          pixels::BlendPixelRow(row + x, pixel, 1, static_cast<uint8_t>(outerCover - holeCover));
        ++x;
      }
    }
  }
}

void RenderTarget::FillGradient(const RECT& rc, Color from, Color to, bool vertical) {
  Gdiplus::Rect r = ToGdi(rc);
  if (r.Width <= 0 || r.Height <= 0)
    return;
  // One pixel past each end so the edges get the exact end colours.
  Gdiplus::Rect span = vertical ? Gdiplus::Rect(r.X, r.Y - 1, r.Width, r.Height + 2)
                                : Gdiplus::Rect(r.X - 1, r.Y, r.Width + 2, r.Height);
  Gdiplus::LinearGradientBrush brush(
      span, ToGdi(from), ToGdi(to),
      vertical ? Gdiplus::LinearGradientModeVertical : Gdiplus::LinearGradientModeHorizontal);
  Graphics().FillRectangle(&brush, r);
}

// A stretched part that Uniform reports as one colour is blended straight over the destination.
// Any other size change draws from Scaled, an image exactly the destination's size, smoothed
// unless the mode is nearest neighbour.
void RenderTarget::DrawImage(const Image& image, const RECT& src, const RECT& dst, BYTE alpha) {
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
    return;
  const Image* from = &image;
  RECT part = src;
  uint32_t flat = 0;
  if ((sw != dw || sh != dh) && image.Uniform(src, &flat)) {
    // A stretched flat part: its one colour over the whole destination.
    const RECT area = Intersect(dst, Clip());
    for (LONG y = area.top; y < area.bottom; ++y)
      pixels::BlendPixelRow(bits_ + y * width_ + area.left, flat, area.right - area.left, alpha);
    return;
  }
  if (sw != dw || sh != dh) {
    from = image.Scaled(
        src, dw, dh,
        graphics_->GetInterpolationMode() != Gdiplus::InterpolationModeNearestNeighbor);
    part = {0, 0, dw, dh};
  }
  if (!from || !from->Pixels())
    return;
  // Only what lies inside both the clip and the image.
  RECT area = Intersect(dst, Clip());
  // The drawn image's origin sits at dst minus part's offset, so only pixels it covers are drawn:
  // part.left 10, dst.left 100 and width 50 allow x from 90 to 140.
  area =
      Intersect(area, {dst.left - part.left, dst.top - part.top,
                       dst.left - part.left + from->Width(), dst.top - part.top + from->Height()});
  for (LONG y = area.top; y < area.bottom; ++y) {
    const uint32_t* row = from->Pixels() +
                          static_cast<size_t>(part.top + y - dst.top) * from->Width() + part.left +
                          (area.left - dst.left);
    pixels::BlendRow(bits_ + y * width_ + area.left, row, area.right - area.left, alpha);
  }
}

// Creates the DC on first use and grows, never shrinks, its DIB to hold w x h, rounding width up
// to a multiple of 64 and height to 16, so 100 x 20 becomes 128 x 32; TextDC(0, 0) only ensures
// the DC.
HDC RenderTarget::TextDC(int w, int h) {
  if (!textDc_ && !(textDc_ = CreateCompatibleDC(nullptr)))
    return nullptr;
  if (w > textWidth_ || h > textHeight_) {
    // Grown in steps, so that a paint's lines make it only a few times.
    const int width = (std::max(w, textWidth_) + 63) & ~63;
    const int height = (std::max(h, textHeight_) + 15) & ~15;
    void* bits = nullptr;
    HBITMAP dib = MakeDib(textDc_, width, height, &bits);
    if (!dib)
      return nullptr;
    // The new bitmap is selected before the old is deleted; the first time, the DC's original
    // bitmap is kept for the destructor.
    HGDIOBJ old = SelectObject(textDc_, dib);
    if (textDib_)
      DeleteObject(textDib_);
    else
      textOldBitmap_ = old;
    textDib_ = dib;
    textBits_ = static_cast<uint32_t*>(bits);
    textWidth_ = width;
    textHeight_ = height;
    // White on a background left as cleared, so each drawn pixel's channels hold glyph coverage.
    SetTextColor(textDc_, RGB(255, 255, 255));
    SetBkMode(textDc_, TRANSPARENT);
  }
  return textDc_;
}

namespace {

// `font` selected into `dc` for the object's life.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : dc_(dc), old_(SelectObject(dc, font)) {}
  ~SelectedFont() { SelectObject(dc_, old_); }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The size of a line of text in the font selected into `dc`; the empty text
// has no width and the line's height.
bool LineExtent(HDC dc, const std::wstring& text, SIZE& size) {
  SIZE extent{};
  const bool measured = text.empty() ? GetTextExtentPoint32W(dc, L" ", 1, &extent)
                                     : GetTextExtentPoint32W(dc, text.c_str(),
                                                             static_cast<int>(text.size()), &extent);
  if (measured)
    size = {text.empty() ? 0 : extent.cx, extent.cy};
  return measured;
}

// The longest start of `text` that fits in `width` pixels with an ellipsis
// after it, and the size of that line; never half a surrogate pair.
bool FitWithEllipsis(HDC dc, const std::wstring& text, LONG width, std::wstring& fitted,
                     SIZE& size) {
  constexpr wchar_t kEllipsis[] = L"\u2026";
  SIZE dots{};
  // With no room past the ellipsis, fit stays 0 and the line is the ellipsis alone; otherwise
  // width 50 and an 8-pixel ellipsis let characters fill 42.
  if (!GetTextExtentPoint32W(dc, kEllipsis, 1, &dots))
    return false;
  int fit = 0;
  SIZE whole{};
  if (width > dots.cx && !GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()),
                                                width - dots.cx, &fit, nullptr, &whole))
    return false;
  auto keep = static_cast<size_t>(std::clamp(fit, 0, static_cast<int>(text.size())));
  if (keep > 0 && IS_HIGH_SURROGATE(text[keep - 1]))
    --keep;
  fitted = text.substr(0, keep) + kEllipsis;
  return LineExtent(dc, fitted, size);
}

}  // namespace

bool RenderTarget::MeasureLine(const std::wstring& text, Gdiplus::Font* font, SIZE& size) {
  HFONT twin = Twins().Find(font);
  HDC dc = twin && IsLine(text) ? TextDC(0, 0) : nullptr;
  if (!dc)
    return false;
  SelectedFont selected(dc, twin);
  return LineExtent(dc, text, size);
}

// Returns false so DrawText falls back to GDI+ for multi-line or kGdiPlusText alignment, a font
// without twin, text with breaks or tabs, or a failed measure or trim; nothing visible still
// returns true.
bool RenderTarget::DrawLine(const std::wstring& whole, const RECT& rc, Gdiplus::Font* font,
                            Color color, unsigned align) {
  if (align & (kMultiLine | kGdiPlusText))
    return false;
  HFONT twin = Twins().Find(font);
  HDC dc = twin && IsLine(whole) ? TextDC(0, 0) : nullptr;
  if (!dc)
    return false;
  SelectedFont selected(dc, twin);
  SIZE extent{};
  if (!LineExtent(dc, whole, extent))
    return false;
  const LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
  // Trimmed here rather than by GDI+, whose trimming Wine does not do.
  std::wstring trimmed;
  if ((align & kEndEllipsis) && extent.cx > w && !FitWithEllipsis(dc, whole, w, trimmed, extent))
    return false;
  const std::wstring& text = trimmed.empty() ? whole : trimmed;
  // Centring splits the spare width: rc 100 wide and text 60 wide start at rc.left + 20.
  const LONG x = (align & kAlignRight)    ? rc.right - extent.cx
                 : (align & kAlignCenter) ? rc.left + (w - extent.cx) / 2
                                          : rc.left;
  const LONG y = (align & kAlignBottom)    ? rc.bottom - extent.cy
                 : (align & kAlignVCenter) ? rc.top + (h - extent.cy) / 2
                                           : rc.top;
  // Inside the box, as GDI+ clips; overhangs (italics, descenders) kept.
  const LONG overhang = extent.cy / 2;
  // Half the line height either side lets slanted glyphs spill past the measured width, still
  // inside rc and the clip.
  const RECT area = Intersect(Intersect(rc, Clip()),
                              {x - overhang, y, x + extent.cx + overhang, y + extent.cy});
  if (area.right == area.left || area.bottom == area.top || (color >> 24) == 0)
    return true;
  const int aw = area.right - area.left, ah = area.bottom - area.top;
  // This may replace the DIB, so textBits_ and textWidth_ are read only afterwards.
  if (!TextDC(aw, ah))
    return false;
  for (int row = 0; row < ah; ++row)
    std::fill_n(textBits_ + row * textWidth_, aw, 0u);
  const RECT mask{0, 0, aw, ah};
  // Positioned relative to the area's corner and clipped to the cleared mask; BlendMaskRow takes
  // each mask pixel's green byte as coverage.
  ExtTextOutW(dc, x - area.left, y - area.top, ETO_CLIPPED, &mask, text.c_str(),
              static_cast<UINT>(text.size()), nullptr);
  GdiFlush();  // the mask is read below
  const uint32_t colour = pixels::Premultiply(color);
  for (int row = 0; row < ah; ++row)
    pixels::BlendMaskRow(bits_ + (area.top + row) * width_ + area.left,
                         textBits_ + row * textWidth_, aw, colour);
  return true;
}

// When the GDI line path declines, GDI+ lays the text out with typographic spacing and the
// alignment flags, clipped through Graphics().
void RenderTarget::DrawText(const std::wstring& text, const RECT& rc, Gdiplus::Font* font,
                            Color color, unsigned align) {
  if (text.empty() || !font || DrawLine(text, rc, font, color, align))
    return;
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  SetFormat(format, align);
  Gdiplus::SolidBrush brush(ToGdi(color));
  Gdiplus::RectF box(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                     static_cast<Gdiplus::REAL>(rc.right - rc.left),
                     static_cast<Gdiplus::REAL>(rc.bottom - rc.top));
  Graphics().DrawString(text.c_str(), static_cast<INT>(text.size()), font, box, &format, &brush);
}

SIZE RenderTarget::MeasureText(const std::wstring& text, Gdiplus::Font* font, int maxWidth) {
  SIZE size{0, 0};
  if (!font || (maxWidth <= 0 && MeasureLine(text, font, size)))
    return size;
  std::wstring probe = text.empty() ? L" " : text;
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  SetFormat(format, maxWidth > 0 ? unsigned{kMultiLine} : 0u);
  Gdiplus::RectF box;
  Gdiplus::RectF layout(0, 0, maxWidth > 0 ? static_cast<Gdiplus::REAL>(maxWidth) : 100000.f,
                        100000.f);
  graphics_->MeasureString(probe.c_str(), static_cast<INT>(probe.size()), font, layout, &format,
                           &box);
  size.cx = text.empty() ? 0 : static_cast<LONG>(box.Width + 0.99f);
  size.cy = static_cast<LONG>(box.Height + 0.99f);
  return size;
}

FontCache::FontCache() = default;
FontCache::~FontCache() {
  ForgetFonts();  // before GDI+ shuts down
}

// Draws each line once into a discarded 64 x 32 bitmap, creating missing fonts on the way, with
// lock_ held only while a font is found or made; lines without a twin, empty, or with breaks or
// tabs are skipped.
void FontCache::Warm(const std::vector<std::pair<FontSpec, std::wstring>>& lines, int scale) {
  // A DC and a small bitmap of the thread's own: what is drawn is not kept,
  // only the glyphs Wine keeps for it.
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP dib = dc ? MakeDib(dc, 64, 32, &bits) : nullptr;
  if (dib) {
    HGDIOBJ old = SelectObject(dc, dib);
    SetBkMode(dc, TRANSPARENT);
    for (const auto& [spec, text] : lines) {
      HFONT twin = nullptr;
      {
        std::lock_guard<std::mutex> hold(lock_);
        twin = Twins().Find(GetLocked(spec, scale, dc));
      }
      if (!twin || text.empty() || !IsLine(text))
        continue;
      SelectedFont selected(dc, twin);
      SIZE extent;
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      ExtTextOutW(dc, 0, 0, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    }
    GdiFlush();
    SelectObject(dc, old);
    DeleteObject(dib);
  }
  if (dc)
    DeleteDC(dc);
}

// Memoised by font, maxWidth with every non-positive value as 0 (both mean no wrap), and text; at
// 4096 entries the whole memo is cleared. probe_, a 1 x 1 target made on first use, does the
// measuring.
SIZE FontCache::Measure(const std::wstring& text, Gdiplus::Font* font, int maxWidth) {
  constexpr size_t kMaxMeasured = 4096;  // texts typed or loaded may be many
  auto key = std::make_tuple(font, std::max(maxWidth, 0), text);
  auto it = measured_.find(key);
  if (it != measured_.end())
    return it->second;
  if (!probe_)
    probe_ = std::make_unique<RenderTarget>(1, 1);
  const SIZE size = probe_->MeasureText(text, font, maxWidth);
  if (measured_.size() >= kMaxMeasured)
    measured_.clear();
  measured_.emplace(std::move(key), size);
  return size;
}

}  // namespace tk
