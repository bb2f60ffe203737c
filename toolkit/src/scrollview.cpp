/*
 * Scrolls a view of child windows. The view's size is fixed by viewSize or, when not fixed, takes
 * the client width and the measured content height. UpdateChildrenPosition sets the scroll range
 * from the view height and arranges the children shifted up by the scroll position. OnScrolled
 * reruns it, so each scroll moves the children.
 */
#include "toolkit/scrollview.h"

#include "toolkit/layout.h"

namespace tk {

SScrollView::SScrollView() {
  OnAttribute(L"clipClient", L"1");
}

AttrStatus SScrollView::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name != L"viewSize")
    return SScrollPanel::OnAttribute(name, value);
  auto pair = ParseSizePair(value);
  if (!pair || pair->first.kind == Length::Fill || pair->second.kind == Length::Fill)
    return AttrStatus::BadValue;
  viewWidth_ = pair->first;
  viewHeight_ = pair->second;
  return AttrStatus::Ok;
}

int SScrollView::ContentHeight(int viewWidth) {
  RECT pad = padding.ToPx(GetScale());
  SIZE size = LayoutEngine::Measure(*this, viewWidth + pad.left + pad.right);
  return std::max<int>(size.cy - pad.top - pad.bottom, 0);
}

void SScrollView::UpdateChildrenPosition() {
  int scale = GetScale();
  RECT client = GetClientRect();
  int clientW = std::max<int>(client.right - client.left, 0);
  int clientH = std::max<int>(client.bottom - client.top, 0);
  bool fixedW = viewWidth_.kind == Length::Fixed, fixedH = viewHeight_.kind == Length::Fixed;
  int viewW = fixedW ? viewWidth_.ToPx(scale) : clientW;
  int viewH = fixedH ? viewHeight_.ToPx(scale) : ContentHeight(viewW);
  // Narrower content can be taller, so the height is measured again at the width the bar leaves.
  if (!fixedW && viewH > clientH && BarWidth() > 0) {
    // The bar takes its room from the view: measure again at that width.
    viewW = std::max<int>(clientW - BarWidth(), 0);
    if (!fixedH)
      viewH = ContentHeight(viewW);
  }
  // A view whose height is not fixed is made at least as tall as the client.
  if (!fixedH)
    viewH = std::max(viewH, clientH);
  SetScrollRange(viewH);
  int top = client.top - GetScrollPos();
  LayoutEngine::Arrange(*this, {client.left, top, client.left + viewW, top + viewH});
}

void SScrollView::OnScrolled() {
  UpdateChildrenPosition();
}

void SScrollView::OnPaint(RenderTarget& rt) {
  SScrollPanel::OnPaint(rt);
  DrawScrollBar(rt);
}

}  // namespace tk
