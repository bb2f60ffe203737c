/*
 * Draws an image with optional text beside any of its four sides, each text flanked by a measuring
 * line with end caps when that side is long enough. OnPaint paints the background and the image,
 * then calls DrawSideText once per side. DrawSideText measures the text with the render target and
 * asks LayoutSide where the text box, caps and line halves go. PaintBounds runs the same
 * LayoutSide with the application's font measurer to report the window rect grown over every text
 * box. The texts sit in sideText, indexed from kLeft to kBottom, and ClearSideTexts empties them.
 */
#include "ui/image_wnd_ex.h"

#include <algorithm>
#include <iterator>

#include "toolkit/app.h"

// Invalidate is called before the texts are cleared, and only if at least one was set, because the
// test needs the old texts.
void SImageWndEx::ClearSideTexts() {
  // Where they were drawn; none drawn, nothing to draw again (a run's start
  // clears them, while the engines want the processor).
  if (std::any_of(std::begin(sideText), std::end(sideText),
                  [](const std::wstring& text) { return !text.empty(); }))
    Invalidate();
  for (std::wstring& text : sideText)
    text.clear();
}

// Returns the window rect unchanged when there is no application, no font, a line width below 1,
// or no non-empty image rect, which are the cases where DrawSideText draws nothing.
RECT SImageWndEx::PaintBounds() const {
  RECT bounds = GetWindowRect(), image;
  tk::SApplication* app = tk::SApplication::Get();
  Gdiplus::Font* font = GetFont();
  if (!app || !font || lineWidth < 1 || !GetImageRect(image) || IsRectEmpty(&image))
    return bounds;
  for (unsigned char side = kLeft; side <= kBottom; ++side) {
    if (sideText[side].empty())
      continue;
    // This method has no render target, so the application's font measurer stands in for the one
    // DrawSideText uses.
    const SIZE text = app->Fonts().Measure(sideText[side], font, -1);
    if (text.cx == 0 || text.cy == 0)
      continue;
    // Each text box lies outside the image by textGap plus the text's size, so the union can reach
    // past the window rect on any side.
    const RECT box = LayoutSide(image, side, text).textBox;
    UnionRect(&bounds, &bounds, &box);
  }
  return bounds;
}

// Returns false for empty text, a null out, no font, or a size of zero in either dimension; *out
// is written before that last check.
bool SImageWndEx::MeasureSideText(tk::RenderTarget& rt, const std::wstring& text, SIZE* out) {
  if (text.empty() || !out)
    return false;
  Gdiplus::Font* font = GetFont();
  if (!font)
    return false;
  *out = rt.MeasureText(text, font, -1);
  return out->cx != 0 && out->cy != 0;
}

// The text box starts textGap beyond the chosen side, runs the side's full length and is as thick
// as the text. Example: a left side at x 100 with textGap 4 and a text 30 wide gives X from 66 to
// 96.
SImageWndEx::SideLayout SImageWndEx::LayoutSide(const RECT& I, unsigned char side,
                                                SIZE text) const {
  const int w = text.cx, h = text.cy;
  const bool vertical = side == kLeft || side == kRight;  // a vertical measuring line
  SideLayout out;
  RECT& X = out.textBox;
  switch (side) {
    case kLeft:
      X = {I.left - textGap - w, I.top, I.left - textGap, I.bottom};
      break;
    case kTop:
      X = {I.left, I.top - textGap - h, I.right, I.top - textGap};
      break;
    case kRight:
      X = {I.right + textGap, I.top, I.right + textGap + w, I.bottom};
      break;
    // Any side value other than left, top or right gets the bottom layout.
    default:
      X = {I.left, I.bottom + textGap, I.right, I.bottom + textGap + h};
      break;
  }
  // Needed is measured along the side: the text's height for the vertical sides, its width for the
  // others, raised to the matching minimum.
  const int needed = vertical ? std::max(h, minTextHeight) : std::max(w, minTextWidth);
  const int length = vertical ? X.bottom - X.top : X.right - X.left;
  // An odd needed loses one pixel here: 41 gives a box from mid-20 to mid+20.
  if (length < needed) {  // too short for lines: the text alone, centred on the side
    if (vertical) {
      int mid = (X.top + X.bottom) / 2;
      X.top = mid - needed / 2;
      X.bottom = mid + needed / 2;
    } else {
      int mid = (X.left + X.right) / 2;
      X.left = mid - needed / 2;
      X.right = mid + needed / 2;
    }
    return out;
  }
  // With lines, two caps capLength long and lineWidth thick close the ends, and two halves run
  // from the caps towards the text.
  out.lines = true;
  const int xw = X.right - X.left, xh = X.bottom - X.top;
  if (vertical) {
    int cx = X.left + (xw - capLength) / 2;
    out.caps[0] = {cx, X.top, cx + capLength, X.top + lineWidth};
    out.caps[1] = {cx, X.bottom - lineWidth, cx + capLength, X.bottom};
    // M is half of the length left after text, padding and one line width. Example: X 200 tall, h
    // 20, textPadding 4, lineWidth 2 gives m 87, so the first half runs from top+2 to top+83 and
    // the second from bottom-83 to bottom-2.
    int m = (xh - h - textPadding - lineWidth) / 2;
    int lx = X.left + (xw - lineWidth) / 2;
    out.halves[0] = {lx, X.top + lineWidth, lx + lineWidth, X.top + m - textPadding};
    out.halves[1] = {lx, X.bottom - m + textPadding, lx + lineWidth, X.bottom - lineWidth};
  } else {
    int cy = X.top + (xh - capLength) / 2;
    out.caps[0] = {X.left, cy, X.left + lineWidth, cy + capLength};
    out.caps[1] = {X.right - lineWidth, cy, X.right, cy + capLength};
    int m = (xw - w - textPadding - lineWidth) / 2;
    int ly = X.top + (xh - lineWidth) / 2;
    out.halves[0] = {X.left + lineWidth, ly, X.left + m - textPadding, ly + lineWidth};
    out.halves[1] = {X.right - m + textPadding, ly, X.right - lineWidth, ly + lineWidth};
  }
  return out;
}

// A side above kBottom is rejected before sideText is indexed with it.
void SImageWndEx::DrawSideText(tk::RenderTarget& rt, const RECT& imageRect, unsigned char side) {
  SIZE text{0, 0};
  if (side > kBottom || IsRectEmpty(&imageRect) || lineWidth < 1 ||
      !MeasureSideText(rt, sideText[side], &text))
    return;
  SideLayout pieces = LayoutSide(imageRect, side, text);
  if (pieces.lines) {
    // A side only just long enough turns a line half inside out: it is left out.
    for (const RECT& piece : {pieces.caps[0], pieces.caps[1], pieces.halves[0], pieces.halves[1]})
      if (!IsRectEmpty(&piece))
        rt.FillRect(piece, textColor);
  }
  // The text is centred in the whole text box in both layouts, so with lines it sits in the gap
  // between the two halves.
  rt.DrawText(sideText[side], pieces.textBox, GetFont(), textColor,
              tk::kAlignCenter | tk::kAlignVCenter);
}

// When GetImageRect fails only the background is painted.
void SImageWndEx::OnPaint(tk::RenderTarget& rt) {
  PaintBackground(rt);
  RECT rc;
  if (!GetImageRect(rc))
    return;  // nothing to show: no annotations either
  DrawImageInto(rt, rc);
  for (unsigned char side = kLeft; side <= kBottom; ++side)
    DrawSideText(rt, rc, side);
}
