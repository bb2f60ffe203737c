/*
 * Clickable image button, link, check box and radio box controls. A link draws its text
 * underlined, and check and radio boxes draw their skin box, an optional focus skin, then their
 * text 4 dp to the right. Checking a radio box clears the checked state of its sibling radio
 * boxes.
 */
#include "toolkit/controls.h"

#include "toolkit/app.h"
#include "toolkit/skin.h"

namespace tk {

SImageButton::SImageButton() {
  clickable_ = true;
  OnAttribute(L"align", L"center");
}

SLink::SLink() {
  clickable_ = true;
  OnAttribute(L"cursor", L"hand");
}

void SLink::OnPaint(RenderTarget& rt) {
  FontSpec spec = GetFontSpec();
  spec.underline = true;
  SApplication* app = SApplication::Get();
  // The underlined font comes from the application's font cache; without an application the
  // control's own font is used, which has no underline.
  Gdiplus::Font* font = app ? app->Fonts().Get(spec, GetScale()) : GetFont();
  Color color = GetTextColor();
  // A text colour of exactly 0xFF000000 is replaced with 0xFF3388FF.
  rt.DrawText(GetWindowText(), GetClientRect(), font, color == 0xFF000000 ? 0xFF3388FF : color,
              TextFormat());
}

SCheckBox::SCheckBox() {
  clickable_ = true;
}

AttrStatus SCheckBox::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"focusSkin") {
    if (value.empty() || value[0] != L'#')
      return AttrStatus::BadValue;
    focusSkin_ = value;
    return AttrStatus::Ok;
  }
  if (name == L"checked") {
    auto v = ParseBool(value);
    if (!v)
      return AttrStatus::BadValue;
    // Goes through SetCheck rather than setting state directly, so checking from layout follows
    // the same path as code.
    SetCheck(*v);
    return AttrStatus::Ok;
  }
  return SWindow::OnAttribute(name, value);
}

RECT SCheckBox::BoxRect() const {
  RECT rc = GetClientRect();
  SSkinObj* skin = GetSkin();
  SIZE box = skin ? skin->GetSkinSize(GetScale()) : SIZE{0, 0};
  int top = rc.top + (rc.bottom - rc.top - box.cy) / 2;
  return {rc.left, top, rc.left + box.cx, top + box.cy};
}

SIZE SCheckBox::MeasureContent(int widthLimit) {
  SSkinObj* skin = GetSkin();
  SIZE box = skin ? skin->GetSkinSize(GetScale()) : SIZE{0, 0};
  SApplication* app = SApplication::Get();
  SIZE text = GetWindowText().empty() || !app
                  ? SIZE{0, 0}
                  : app->Fonts().Measure(GetWindowText(), GetFont(), widthLimit);
  // The 4 dp gap appears only when there is text. For example, with no text the width is just the
  // box width.
  int gap = text.cx > 0 ? DpToPx(4, GetScale()) : 0;
  return {box.cx + gap + text.cx, std::max(box.cy, text.cy)};
}

void SCheckBox::OnPaint(RenderTarget& rt) {
  RECT box = BoxRect();
  if (SSkinObj* skin = GetSkin())
    skin->Draw(rt, box, SkinState(), GetScale());
  SApplication* app = SApplication::Get();
  if ((GetState() & kStateFocused) && !focusSkin_.empty() && app)
    if (SSkinObj* focus = app->Skins().Get(focusSkin_, GetScale()))
      focus->Draw(rt, box, 0, GetScale());
  RECT text = GetClientRect();
  // Matches the gap in MeasureContent, which is added only when the box has width.
  text.left = box.right + (box.right > box.left ? DpToPx(4, GetScale()) : 0);
  DrawText(rt, text, GetWindowText(), GetTextColor());
}

void SCheckBox::OnStateChanged(unsigned old) {
  // XOR finds the state bits that changed; a repaint happens only if the focus bit flipped and a
  // focus skin exists.
  if (((old ^ GetState()) & kStateFocused) && !focusSkin_.empty())
    Invalidate();  // the focus skin comes or goes
}

void SCheckBox::OnClick() {
  // Toggled before the base click, so click handlers see the new state.
  SetCheck(!IsChecked());
  SWindow::OnClick();
}

void SRadioBox::SetCheck(bool checked) {
  if (checked && GetParent()) {
    for (auto& sibling : GetParent()->Children()) {
      // Only siblings of the same class are cleared, through ModifyState rather than SetCheck, so
      // clearing them starts no further sibling passes.
      if (sibling.get() != this && sibling->IsClass(kClassName))
        sibling->ModifyState(0, kStateChecked);
    }
  }
  SCheckBox::SetCheck(checked);
}

void SRadioBox::OnClick() {
  SetCheck(true);
  SWindow::OnClick();
}

}  // namespace tk
