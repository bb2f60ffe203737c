#pragma once
// SScrollView ("scrollview"): its children lie in a view that scrolls
// vertically inside the client area and are clipped to it. "viewSize" gives
// the view's size: -1 for the width is the client width (less the scroll bar
// while it shows), -1 for the height the children's desired height (at least
// the client height); otherwise a length in px or dp.

#include "toolkit/scroll_panel.h"

namespace tk {

class SScrollView : public SScrollPanel {
  TK_CLASS(SScrollView, SScrollPanel, L"scrollview")
 public:
  SScrollView();
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  void UpdateChildrenPosition() override;

 protected:
  void OnScrolled() override;
  void OnPaint(RenderTarget& rt) override;

 private:
  // The children's desired height at `viewWidth`.
  int ContentHeight(int viewWidth);

  Length viewWidth_{Length::Wrap}, viewHeight_{Length::Wrap};
};

}  // namespace tk
