#pragma once
// SSkinSimpleScrollbar ("simplescrollbar"): a scrollbar skin that draws only
// the thumb, one image cell per state; no arrows, no track. Its ideal size,
// the image width over the number of states, is the base's.

#include <windows.h>

#include "toolkit/skin.h"

class SSkinSimpleScrollbar : public tk::SSkinScrollbar {
  TK_CLASS(SSkinSimpleScrollbar, tk::SSkinScrollbar, L"simplescrollbar")
 public:
  SSkinSimpleScrollbar() { states_ = 4; }
  bool HasArrow() const override { return false; }
  RECT GetPartRect(int part, int state, bool vertical) const override;
};
