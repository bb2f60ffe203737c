#pragma once
// SImageWndEx ("imgex"): an image window that can annotate each side of the
// shown image with a text framed by a dimension line (two end caps and two
// line halves around the text), drawn outside the image rectangle.

#include <windows.h>

#include <string>

#include "toolkit/image_wnd.h"

class SImageWndEx : public tk::SImageWnd {
  TK_CLASS(SImageWndEx, tk::SImageWnd, L"imgex")
 public:
  enum Side : unsigned char { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

  // One side's annotation: with lines, two caps and two line halves in drawing
  // order; the box the text is centred in.
  struct SideLayout {
    bool lines = false;
    RECT caps[2]{};
    RECT halves[2]{};
    RECT textBox{};
  };

  void ClearSideTexts();
  // The window and the annotations around its image.
  RECT PaintBounds() const override;
  // The text's size; true only for a non-empty text measured non-zero both ways.
  bool MeasureSideText(tk::RenderTarget& rt, const std::wstring& text, SIZE* out);
  // Where the annotation of `side` goes around `image` for a text of `text` size.
  SideLayout LayoutSide(const RECT& image, unsigned char side, SIZE text) const;
  void DrawSideText(tk::RenderTarget& rt, const RECT& imageRect, unsigned char side);

  tk::Color textColor = 0;   // texts and lines
  int lineWidth = 0;         // px; below 1 nothing is annotated
  int textGap = 0;           // px from the image edge to the annotation
  int textPadding = 0;       // px between the line halves and the text
  int capLength = 0;         // px
  int minTextWidth = 0;      // px a top or bottom annotation needs along its side
  int minTextHeight = 0;     // px a left or right annotation needs along its side
  std::wstring sideText[4];  // by Side; empty: no annotation

 protected:
  void OnPaint(tk::RenderTarget& rt) override;
};
