#pragma once
// The renderer: drawing into a 32-bit premultiplied buffer that a layered
// window shows with UpdateLayeredWindow. Fills and images are our own loops
// (toolkit/pixels.h), curves GDI+. A line of text is measured and drawn with
// GDI, whose glyph cache makes it several times quicker than GDI+ under Wine
// (GDI+ rasterises every glyph of every string it draws); wrapped or trimmed
// text goes to GDI+. Fonts are made from a LOGFONT (by family name GDI+
// misses CJK faces under Wine).

#include <windows.h>
// gdiplus.h needs min/max and the COM types of windows.h.
#include <objidl.h>
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "toolkit/image.h"
#include "toolkit/units.h"

namespace tk {

// GDI+ for the life of the object.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool Ok() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

// A font request in dp; "size:14dp,bold:1,face:X,italic:1,underline:1,strike:1".
struct FontSpec {
  std::wstring face;  // empty: the default face
  double size = 0;    // dp; 0: the default size
  bool bold = false, italic = false, underline = false, strike = false;
  auto Key() const { return std::tie(face, size, bold, italic, underline, strike); }
  bool operator<(const FontSpec& o) const { return Key() < o.Key(); }
};
bool ParseFontSpec(const std::wstring& text, FontSpec& spec);

class RenderTarget;

// Fonts by (spec, scale); the default face and size fill what a spec leaves out.
// Owned by the application, so every GDI+ object goes before GDI+ shuts down.
class FontCache {
 public:
  FontCache();
  ~FontCache();
  void SetDefault(const std::wstring& face, double sizeDp);
  const std::wstring& DefaultFace() const { return defaultFace_; }
  double DefaultSize() const { return defaultSize_; }
  Gdiplus::Font* Get(const FontSpec& spec, int scale);
  // Makes the fonts of `lines` and measures and draws each line once into a
  // bitmap of its own; for a thread other than the window's (fonts are made
  // under a lock). Wine keeps the glyphs it lays out and rasterises for every
  // thread, so a first frame made meanwhile finds them ready; the first font
  // also has GDI+ gather the installed families, a good part of the first
  // frame under Wine when the window thread waited for it.
  void Warm(const std::vector<std::pair<FontSpec, std::wstring>>& lines, int scale);
  // Text measured outside a paint (layout); maxWidth > 0 wraps. Each layout
  // measures every text again: the sizes are kept.
  SIZE Measure(const std::wstring& text, Gdiplus::Font* font, int maxWidth);

 private:
  Gdiplus::Font* GetLocked(const FontSpec& spec, int scale, HDC dc);
  void ForgetFonts();

  // Guards the fonts and the defaults, which a warming thread reads too.
  std::mutex lock_;
  std::unique_ptr<RenderTarget> probe_;
  std::map<std::tuple<Gdiplus::Font*, int, std::wstring>, SIZE> measured_;
  std::wstring defaultFace_ = L"Tahoma";
  double defaultSize_ = 12;
  std::map<std::pair<FontSpec, int>, std::unique_ptr<Gdiplus::Font>> fonts_;
};

enum TextAlign : unsigned {
  kAlignLeft = 0,
  kAlignCenter = 1,
  kAlignRight = 2,
  kAlignVCenter = 4,
  kAlignBottom = 8,
  kMultiLine = 16,
  kEndEllipsis = 32,
  // Placed by GDI+ advances (the rich edit's runs): drawn by GDI+ as well.
  kGdiPlusText = 64,
};

// Draws into a top-down 32-bit premultiplied DIB of one size.
class RenderTarget {
 public:
  RenderTarget(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  HDC MemDC() const { return dc_; }  // the DIB is selected into it
  // GDI+ over the DIB, clipped to Clip().
  Gdiplus::Graphics& Graphics();
  // Premultiplied BGRA, top row first.
  const unsigned* Pixels() const { return bits_; }
  unsigned PixelAt(int x, int y) const { return bits_[y * width_ + x]; }

  void Clear();
  void ClearRect(const RECT& rc);
  void PushClip(const RECT& rc);
  void PopClip();
  RECT Clip() const;
  void FillRect(const RECT& rc, Color color);
  void FillRoundRect(const RECT& rc, int radius, Color color);
  void DrawRoundRect(const RECT& rc, int radius, Color color, int width);
  void FillGradient(const RECT& rc, Color from, Color to, bool vertical);
  // Drawn 1:1 by our own loop; a scaled draw goes through a resampled copy
  // that the image keeps.
  void DrawImage(const Image& image, const RECT& src, const RECT& dst, BYTE alpha = 255);
  void DrawText(const std::wstring& text, const RECT& rc, Gdiplus::Font* font, Color color,
                unsigned align);
  SIZE MeasureText(const std::wstring& text, Gdiplus::Font* font, int maxWidth);

 private:
  // `color` over `outer` with corners rounded to `outerRadius`, less `inner`
  // with corners of `innerRadius` when given (a border); the corners
  // anti-aliased, the edges on pixel edges.
  void FillRounded(const RECT& outer, float outerRadius, const RECT* inner, float innerRadius,
                   Color color);
  // A line of text through GDI, trimmed with an ellipsis when asked and too
  // long; false leaves it to GDI+.
  bool DrawLine(const std::wstring& text, const RECT& rc, Gdiplus::Font* font, Color color,
                unsigned align);
  bool MeasureLine(const std::wstring& text, Gdiplus::Font* font, SIZE& size);
  // The DC of a white-on-black mask of at least w x h.
  HDC TextDC(int w, int h);

  int width_, height_;
  HDC dc_ = nullptr;          // owned
  HANDLE section_ = nullptr;  // owned: the memory dib_'s pixels lie in
  HBITMAP dib_ = nullptr;     // owned
  HGDIOBJ oldBitmap_ = nullptr;
  unsigned* bits_ = nullptr;  // owned by dib_
  std::unique_ptr<Gdiplus::Bitmap> surface_;
  std::unique_ptr<Gdiplus::Graphics> graphics_;
  std::vector<RECT> clipRects_;  // the clip; the whole target when empty
  // The clip GDI+ was last given: GDI+ takes the clip only before it draws,
  // since a paint pushes and pops one for every window and most draw with our
  // own loops.
  std::optional<RECT> gdiClip_;
  // Where a line of text is drawn before it is blended in (made at the first).
  HDC textDc_ = nullptr;
  HBITMAP textDib_ = nullptr;
  HGDIOBJ textOldBitmap_ = nullptr;
  uint32_t* textBits_ = nullptr;
  int textWidth_ = 0, textHeight_ = 0;
};

}  // namespace tk
