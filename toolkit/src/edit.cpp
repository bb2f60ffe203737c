/*
 * A plain edit built on SRichEdit with rich mode off. It adds cue text, drawn left-aligned and
 * vertically centred in the line rectangle with its own colour; an unparseable cueColor keeps the
 * previous colour.
 */
#include "toolkit/edit.h"

namespace tk {

SEdit::SEdit() {
  rich_ = false;
}

AttrStatus SEdit::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"cueText") {
    cueText_ = value;
    return AttrStatus::Ok;
  }
  if (name == L"cueColor") {
    auto c = ParseColor(value);
    if (!c)
      return AttrStatus::BadValue;
    cueColor_ = *c;
    return AttrStatus::Ok;
  }
  return SRichEdit::OnAttribute(name, value);
}

void SEdit::DrawEmptyText(RenderTarget& rt, const RECT& line) {
  rt.DrawText(cueText_, line, GetFont(), cueColor_, kAlignLeft | kAlignVCenter);
}

}  // namespace tk
