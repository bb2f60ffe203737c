#pragma once
// SScrollPanel: the base of the controls that scroll their content
// vertically (scroll view, list box). It owns the scroll bar part, reads its
// attributes ("sbSkin", "sbWid" in px or dp, "sbShow", "scrollSpeed": pixels
// per wheel notch), scrolls on the wheel and hands presses on the bar to it.
// The bar shows at the right of the client area only while the content is
// longer than the client; then the view (the content's room) leaves it out.

#include <optional>
#include <string>

#include "toolkit/scrollbar.h"
#include "toolkit/window.h"

namespace tk {

class SScrollPanel : public SWindow {
 public:
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetScrollPos() const { return bar_.Pos(); }
  int GetScrollMax() const { return bar_.Max(); }
  // Clamped to 0..GetScrollMax(); the content moves at once and `redraw`
  // repaints. True when the position moved.
  bool SetScrollPos(int to, bool redraw = true);
  const VScrollBar& ScrollBar() const { return bar_; }
  bool IsScrollBarShown() const { return barShown_; }

  bool OnMouseWheel(int delta) override;
  void OnLButtonDown(POINT pt) override;
  void OnLButtonUp(POINT pt) override;
  void OnCaptureLost() override { BarLButtonUp(); }
  void OnMouseMove(POINT pt) override;
  void OnMouseLeave() override;

 protected:
  // The bar's width in pixels (0 when it is off): "sbWid", else the skin's
  // ideal size.
  int BarWidth() const;
  // The content is `total` pixels long: shows the bar when it is longer than
  // the client area, places it and clamps the position.
  void SetScrollRange(int total);
  // The client rectangle less the bar while it shows.
  RECT GetViewRect() const;
  // After the position moved: the content follows it.
  virtual void OnScrolled() {}
  void DrawScrollBar(RenderTarget& rt);
  // The mouse on the bar; true when the bar took it.
  bool BarLButtonDown(POINT pt);
  bool BarMouseMove(POINT pt);
  bool BarLButtonUp();

 private:
  VScrollBar bar_;
  bool barShown_ = false, sbShow_ = true;
  std::wstring sbSkin_;
  std::optional<Length> sbWid_;
  Length speed_{Length::Fixed, 20};
};

}  // namespace tk
