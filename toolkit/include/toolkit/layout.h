#pragma once
// The layout pass. A container places its children by its `layout`:
// - absolute: by `pos` (2 values: top-left with width/height; 4 values: the
//   edges; negatives from the parent's far edge, '[' / '{' from the previous
//   sibling's far / near edge), else at the top-left corner of the client area;
// - hbox/vbox: in a row or column with `interval` between; fixed and
//   fit-content sizes first, then what is left is shared by `weight` (-2 on the
//   main axis counts as weight 1); `gravity` places on the cross axis;
// - grid: `columnCount` equal columns, rows as tall as their tallest child.
// Margins lie outside a child, padding inside its parent; hidden children take
// no room in linear and grid layouts.

#include <windows.h>

#include <vector>

namespace tk {

class SWindow;

// Shares `remain` among `weights` in proportion; the last weighted item takes
// the rounding rest, so the shares add up to `remain` exactly.
std::vector<int> ShareByWeight(int remain, const std::vector<double>& weights);

class LayoutEngine {
 public:
  // The window's desired size, padding included.
  static SIZE Measure(SWindow& w, int widthLimit);
  // Places the children of `w` inside its client rectangle (recursively).
  static void Arrange(SWindow& w);
  // The same inside `area` (a scrolled view).
  static void Arrange(SWindow& w, const RECT& area);

 private:
  static void ArrangeAbsolute(SWindow& w, const RECT& area);
  static void ArrangeLinear(SWindow& w, const RECT& area, bool horizontal);
  static void ArrangeGrid(SWindow& w, const RECT& area);
};

}  // namespace tk
