#pragma once
// The basic controls: caption, text, imgbtn, link, check and radio; img is in
// image_wnd.h.

#include "toolkit/image_wnd.h"
#include "toolkit/window.h"

namespace tk {

// Drags its host: presses on it (outside clickable children) move the window.
class SCaption : public SWindow {
  TK_CLASS(SCaption, SWindow, L"caption")
 public:
  bool IsCaption() const override { return true; }
};

// Text; multiLines wraps, dotted ends a clipped line with an ellipsis.
class SStatic : public SWindow {
  TK_CLASS(SStatic, SWindow, L"text")
};

// A button: a skin with normal, hover, pushed and disabled cells, and text.
class SImageButton : public SWindow {
  TK_CLASS(SImageButton, SWindow, L"imgbtn")
 public:
  SImageButton();
};

// Text in the link colour, underlined, with a hand cursor.
class SLink : public SWindow {
  TK_CLASS(SLink, SWindow, L"link")
 public:
  SLink();

 protected:
  void OnPaint(RenderTarget& rt) override;
};

// A box (skin cell by state) left of its text; a click toggles the check.
class SCheckBox : public SWindow {
  TK_CLASS(SCheckBox, SWindow, L"check")
 public:
  SCheckBox();
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  void OnClick() override;

 protected:
  SIZE MeasureContent(int widthLimit) override;
  void OnPaint(RenderTarget& rt) override;
  void OnStateChanged(unsigned old) override;
  RECT BoxRect() const;
  std::wstring focusSkin_;
};

// A check box that checks itself and unchecks the other radios of its parent.
class SRadioBox : public SCheckBox {
  TK_CLASS(SRadioBox, SCheckBox, L"radio")
 public:
  void OnClick() override;
  void SetCheck(bool checked) override;
};

}  // namespace tk
