#pragma once
// SSkinSimpleScrollbar ("simplescrollbar"): a scrollbar skin that draws only
// the thumb, one image cell per state; no arrows, no track.

#include <windows.h>

#include "toolkit/skin.h"

class SSkinSimpleScrollbar : public tk::SSkinScrollbar {
  TK_CLASS(SSkinSimpleScrollbar, tk::SSkinScrollbar, L"simplescrollbar")
 public:
  SSkinSimpleScrollbar() { states_ = 4; }
  bool HasArrow() const override { return false; }
  int GetIdealSize() const override;
  RECT GetPartRect(int part, int state, bool vertical) const override;
};
