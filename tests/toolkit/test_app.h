#pragma once
// The one toolkit application of a test process, over the test executable's
// own resources (test layouts, values and images).

#include <string>

#include "toolkit/app.h"
#include "toolkit/window.h"

tk::SApplication& TestApp();

// A root of `width` x `height` at `scale` holding the children of `xml`, laid out.
struct TestTree {
  TestTree(const std::wstring& xml, int width, int height, int scale = 100);
  RECT Rect(const std::wstring& name) const;
  tk::SWindow root;
  bool created = false;
};
