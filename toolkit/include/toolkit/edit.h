#pragma once
// SEdit: the one-line edit box, a plain-text rich edit with a cue text
// ("cueText" in "cueColor") shown while it is empty.

#include <string>

#include "toolkit/richedit.h"

namespace tk {

class SEdit : public SRichEdit {
  TK_CLASS(SEdit, SRichEdit, L"edit")
 public:
  SEdit();
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  void DrawEmptyText(RenderTarget& rt, const RECT& line) override;

 private:
  std::wstring cueText_;
  Color cueColor_ = 0xFFA0A0A0;
};

}  // namespace tk
