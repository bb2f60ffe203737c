#pragma once
// SImageWnd ("img"): an image window. It shows a bitmap that the program sets,
// or else its skin (the state cell picked by iconIndex). With keepAspect the
// image keeps its proportions, centred in the window (letterboxed); tile says
// how a bitmap fills its rectangle: 0 stretched, 1 at its own size, 2 tiled.

#include <memory>

#include "toolkit/bitmap.h"
#include "toolkit/window.h"

namespace tk {

// `rc` shrunk on one axis, equally on both sides, to the image's proportions
// (ratios compared in single precision; equal ratios shrink vertically).
RECT KeepAspectRect(const RECT& rc, int imageWidth, int imageHeight);

class SImageWnd : public SWindow {
  TK_CLASS(SImageWnd, SWindow, L"img")
 public:
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  int SkinState() const override { return iconIndex_; }

  // Shows `bitmap` drawn with `filterLevel`; null clears it (the skin shows).
  void SetImage(std::shared_ptr<SBitmap> bitmap, int filterLevel = kFilterNone);
  const std::shared_ptr<SBitmap>& GetImage() const { return bitmap_; }
  bool KeepAspect() const { return keepAspect_; }
  int Tile() const { return tile_; }

 protected:
  SIZE MeasureContent(int widthLimit) override;
  void OnPaint(RenderTarget& rt) override;
  // Where the image goes: the window's rectangle, letterboxed with keepAspect.
  // False when nothing is to be drawn (an empty window; keepAspect without an
  // image size).
  bool GetImageRect(RECT& out) const;
  // The bitmap by the tile mode, else the skin's cell, into `rc`.
  void DrawImageInto(RenderTarget& rt, const RECT& rc);

  std::shared_ptr<SBitmap> bitmap_;
  int iconIndex_ = 0;
  int tile_ = kExpandStretch;
  int filterLevel_ = kFilterNone;
  bool keepAspect_ = false;
};

}  // namespace tk
