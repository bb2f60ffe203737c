/*
 * Draws either a shared bitmap or, when there is none, an icon from the window's skin, optionally
 * fitted into the window without distortion. GetImageRect takes the source size from the bitmap
 * first and the skin second, and KeepAspectRect centres the fit. OnPaint paints the background and
 * then draws the image into that rect.
 */
#include "toolkit/image_wnd.h"

#include "toolkit/skin.h"

namespace tk {

// Shrinks rc on one axis to the image's ratio and centres it. Example: a 200×100 rect with a
// 100×100 image has own 2 > ratio 1, so newWidth is 100 and 50 comes off each side, leaving
// 100×100. Empty sizes return rc unchanged.
RECT KeepAspectRect(const RECT& rc, int imageWidth, int imageHeight) {
  RECT out = rc;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0 || imageWidth <= 0 || imageHeight <= 0)
    return out;
  float ratio = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
  float own = static_cast<float>(w) / static_cast<float>(h);
  if (own > ratio) {
    int newWidth = static_cast<int>(static_cast<float>(h) * ratio);
    InflateRect(&out, -((w - newWidth) / 2), 0);
  } else {
    int newHeight = static_cast<int>(static_cast<float>(w) / ratio);
    InflateRect(&out, 0, -((h - newHeight) / 2));
  }
  return out;
}

AttrStatus SImageWnd::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"iconIndex") {
    auto v = ParseInt(value);
    // A negative icon index is rejected. tile accepts any integer.
    if (!v || *v < 0)
      return AttrStatus::BadValue;
    iconIndex_ = *v;
    return AttrStatus::Ok;
  }
  if (name == L"tile") {
    auto v = ParseInt(value);
    if (!v)
      return AttrStatus::BadValue;
    tile_ = *v;
    return AttrStatus::Ok;
  }
  if (name == L"keepAspect")
    return SetBool(keepAspect_, value);
  return SWindow::OnAttribute(name, value);
}

void SImageWnd::SetImage(std::shared_ptr<SBitmap> bitmap, int filterLevel) {
  Invalidate();  // what the old image covered
  bitmap_ = std::move(bitmap);
  filterLevel_ = filterLevel;
  // Invalidated a second time so the new image's area is repainted as well as the old one's.
  Invalidate();
}

SIZE SImageWnd::MeasureContent(int widthLimit) {
  if (bitmap_)
    return {bitmap_->Width(), bitmap_->Height()};
  return SWindow::MeasureContent(widthLimit);
}

// Returns false when nothing should be drawn: an empty window, or keepAspect with no positive size
// from either the bitmap or the skin.
bool SImageWnd::GetImageRect(RECT& out) const {
  out = GetWindowRect();
  if (IsRectEmpty(&out))
    return false;
  if (!keepAspect_)
    return true;
  SIZE size{0, 0};
  if (bitmap_) {
    size = {bitmap_->Width(), bitmap_->Height()};
  } else if (SSkinObj* skin = GetSkin()) {
    size = skin->GetSkinSize(GetScale());
  }
  if (size.cx <= 0 || size.cy <= 0)
    return false;
  out = KeepAspectRect(out, size.cx, size.cy);
  return true;
}

// A bitmap takes precedence over the skin. The whole bitmap is the source, stretched or tiled into
// rc according to tile_ and filterLevel_.
void SImageWnd::DrawImageInto(RenderTarget& rt, const RECT& rc) {
  if (bitmap_) {
    if (const Image* image = bitmap_->GetImage())
      DrawBitmapEx(rt, *image, rc, {0, 0, image->Width(), image->Height()}, tile_, filterLevel_);
  } else if (SSkinObj* skin = GetSkin()) {
    skin->Draw(rt, rc, iconIndex_, GetScale());
  }
}

void SImageWnd::OnPaint(RenderTarget& rt) {
  PaintBackground(rt);
  RECT rc;
  if (GetImageRect(rc))
    DrawImageInto(rt, rc);
}

}  // namespace tk
