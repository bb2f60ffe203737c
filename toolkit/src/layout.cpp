/*
 * Sizes and places a window's children for four layout kinds: horizontal and vertical boxes, a
 * fixed-column grid, and absolute positions. Measure works bottom-up, finding a window's wanted
 * size from its own content and its children's desired sizes plus margins, gaps and padding.
 * Arrange then works top-down, placing each child inside an area with Move. Linear layouts hand
 * the space left after fixed, wrapped and fill sizes to weighted children through ShareByWeight.
 * In boxes and grids, children that do not take room are moved to an empty rect at the area's
 * top-left corner.
 */
#include "toolkit/layout.h"

#include <algorithm>

#include "toolkit/window.h"

namespace tk {
namespace {

int Span(const RECT& rc, bool horizontal) {
  return horizontal ? rc.right - rc.left : rc.bottom - rc.top;
}

// A child's size on one axis with `avail` room (margins already taken off for Fill).
int ChildExtent(SWindow& child, bool horizontal, int avail, int scale, int widthLimit) {
  // Fixed lengths scale to pixels. Fill takes avail, never less than 0. Wrap, or no length at all,
  // asks the child for its desired size under widthLimit.
  const std::optional<Length>& len = horizontal ? child.width : child.height;
  Length::Kind kind = len ? len->kind : Length::Wrap;
  if (kind == Length::Fixed)
    return len->ToPx(scale);
  if (kind == Length::Fill)
    return std::max<int>(avail, 0);
  SIZE desired = child.GetDesiredSize(widthLimit);
  return horizontal ? desired.cx : desired.cy;
}

// Turns one pos entry into a coordinate. Near counts inward from the area's near edge and Far
// inward from its far edge; PrevNear and PrevFar count from the previous visible sibling's edges.
// Example: Far with offset 10 in an area spanning 0..300 gives 290.
int ResolvePos(const PosItem& item, int nearEdge, int farEdge, int prevNear, int prevFar,
               int scale) {
  int off = item.offset.ToPx(scale);
  switch (item.anchor) {
    case PosItem::Near:
      return nearEdge + off;
    case PosItem::Far:
      return farEdge - off;
    case PosItem::PrevFar:
      return prevFar + off;
    case PosItem::PrevNear:
      return prevNear + off;
  }
  return nearEdge;
}

// The children that take room in a linear or grid layout; the others are
// given an empty rectangle.
std::vector<SWindow*> RoomTakers(SWindow& w, const RECT& area) {
  std::vector<SWindow*> kids;
  for (auto& c : w.Children()) {
    if (c->TakesRoom())
      kids.push_back(c.get());
    else
      c->Move({area.left, area.top, area.left, area.top});
  }
  return kids;
}

}  // namespace

// Splits remain among the positive weights in proportion, truncating each share, and gives the
// last positive weight whatever is left, so the shares add up to remain exactly. Example: remain
// 100 with weights {1, 0, 2} gives 33, 0 and 100 - 33 = 67. If remain is 0 or less, every share is
// 0.
std::vector<int> ShareByWeight(int remain, const std::vector<double>& weights) {
  std::vector<int> shares(weights.size(), 0);
  double total = 0;
  int last = -1;
  for (size_t i = 0; i < weights.size(); ++i) {
    total += weights[i];
    if (weights[i] > 0)
      last = static_cast<int>(i);
  }
  if (remain <= 0 || total <= 0)
    return shares;
  int given = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] <= 0)
      continue;
    shares[i] = static_cast<int>(i) == last ? remain - given
                                            : static_cast<int>(remain * weights[i] / total);
    given += shares[i];
  }
  return shares;
}

// Returns the outer size w wants: the larger of its own content and its children's extent on each
// axis, plus padding. A widthLimit of 0 or less means unbounded; otherwise the content is measured
// with the limit minus the horizontal padding.
SIZE LayoutEngine::Measure(SWindow& w, int widthLimit) {
  int scale = w.GetScale();
  RECT pad = w.padding.ToPx(scale);
  int innerLimit = widthLimit > 0 ? std::max<int>(widthLimit - pad.left - pad.right, 0) : -1;
  SIZE content = w.MeasureContent(innerLimit);
  int gap = w.interval.ToPx(scale);
  std::vector<SWindow*> kids;
  for (auto& c : w.Children())
    if (c->TakesRoom())
      kids.push_back(c.get());

  // Gives a child's size plus its margins on one axis. Fill children are measured at their desired
  // size, because ChildExtent with 0 room would give them 0.
  auto outer = [&](SWindow& c, bool horizontal) {
    RECT m = c.margin.ToPx(scale);
    int extent = ChildExtent(c, horizontal, 0, scale, -1);
    if ((horizontal ? c.width : c.height) &&
        (horizontal ? c.width : c.height)->kind == Length::Fill)
      extent = horizontal ? c.GetDesiredSize(-1).cx : c.GetDesiredSize(-1).cy;
    return extent + (horizontal ? m.left + m.right : m.top + m.bottom);
  };

  SIZE kidsSize{0, 0};
  if (w.layout == LayoutKind::HBox || w.layout == LayoutKind::VBox) {
    bool horizontal = w.layout == LayoutKind::HBox;
    int main = 0, cross = 0;
    for (SWindow* c : kids) {
      main += outer(*c, horizontal);
      cross = std::max<int>(cross, outer(*c, !horizontal));
    }
    // n children need n - 1 gaps between them.
    if (!kids.empty())
      main += gap * static_cast<int>(kids.size() - 1);
    kidsSize = horizontal ? SIZE{main, cross} : SIZE{cross, main};
  } else if (w.layout == LayoutKind::Grid) {
    // Every cell is as wide as the widest child, and each row is as tall as its tallest child.
    // Example: 5 children in 2 columns make rows of 2, 2 and 1, with a gap between each pair of
    // the 3 rows.
    int cols = std::max<int>(w.columnCount, 1), cellW = 0, height = 0, rowH = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
      cellW = std::max<int>(cellW, outer(*kids[i], true));
      rowH = std::max<int>(rowH, outer(*kids[i], false));
      if ((i + 1) % cols == 0 || i + 1 == kids.size()) {
        height += rowH + (height > 0 ? gap : 0);
        rowH = 0;
      }
    }
    // A grid with fewer children than columns is only as wide as the cells it uses.
    int used = std::min<int>(cols, static_cast<int>(kids.size()));
    kidsSize = {used > 0 ? cellW * used + gap * (used - 1) : 0, height};
  } else {
    // Absolute layout: the size is the farthest right and bottom edge of any visible child. Only
    // Near anchors add their offset; any other anchor counts as 0, since it depends on the final
    // area.
    for (auto& c : w.Children()) {
      if (!c->IsVisible())
        continue;
      int right = 0, bottom = 0;
      // With four entries, the third and fourth give the right and bottom edges directly.
      // Otherwise the child's own extent is added to its near position.
      if (c->pos && c->pos->size() == 4) {
        auto& p = *c->pos;
        if (p[2].anchor == PosItem::Near)
          right = p[2].offset.ToPx(scale);
        if (p[3].anchor == PosItem::Near)
          bottom = p[3].offset.ToPx(scale);
      } else {
        int x = 0, y = 0;
        if (c->pos && (*c->pos)[0].anchor == PosItem::Near)
          x = (*c->pos)[0].offset.ToPx(scale);
        if (c->pos && (*c->pos)[1].anchor == PosItem::Near)
          y = (*c->pos)[1].offset.ToPx(scale);
        right = x + outer(*c, true);
        bottom = y + outer(*c, false);
      }
      kidsSize.cx = std::max<int>(kidsSize.cx, right);
      kidsSize.cy = std::max<int>(kidsSize.cy, bottom);
    }
  }
  SIZE size{std::max<int>(content.cx, kidsSize.cx), std::max<int>(content.cy, kidsSize.cy)};
  return {size.cx + pad.left + pad.right, size.cy + pad.top + pad.bottom};
}

void LayoutEngine::Arrange(SWindow& w) {
  Arrange(w, w.GetClientRect());
}

// A window with no children is left as it is. The one-argument overload uses the client rect as
// the area.
void LayoutEngine::Arrange(SWindow& w, const RECT& area) {
  if (w.Children().empty())
    return;
  switch (w.layout) {
    case LayoutKind::HBox:
      ArrangeLinear(w, area, true);
      break;
    case LayoutKind::VBox:
      ArrangeLinear(w, area, false);
      break;
    case LayoutKind::Grid:
      ArrangeGrid(w, area);
      break;
    case LayoutKind::Absolute:
      ArrangeAbsolute(w, area);
      break;
  }
}

// Places each child from its pos. Four entries give all four edges; a shorter pos gives the
// top-left corner, with the size taken from width and height. With no pos, the child sits at its
// margin corner. prev is the last visible child's rect, so hidden children are still placed but
// never serve as the anchor for the next child.
void LayoutEngine::ArrangeAbsolute(SWindow& w, const RECT& area) {
  int scale = w.GetScale();
  RECT prev{area.left, area.top, area.left, area.top};
  for (auto& child : w.Children()) {
    SWindow& c = *child;
    RECT m = c.margin.ToPx(scale);
    RECT rc;
    if (c.pos && c.pos->size() == 4) {
      auto& p = *c.pos;
      rc.left = ResolvePos(p[0], area.left, area.right, prev.left, prev.right, scale);
      rc.top = ResolvePos(p[1], area.top, area.bottom, prev.top, prev.bottom, scale);
      rc.right = ResolvePos(p[2], area.left, area.right, prev.left, prev.right, scale);
      rc.bottom = ResolvePos(p[3], area.top, area.bottom, prev.top, prev.bottom, scale);
    } else {
      if (c.pos) {
        rc.left = ResolvePos((*c.pos)[0], area.left, area.right, prev.left, prev.right, scale);
        rc.top = ResolvePos((*c.pos)[1], area.top, area.bottom, prev.top, prev.bottom, scale);
      } else {
        rc.left = area.left + m.left;
        rc.top = area.top + m.top;
      }
      // A Fill width stretches to the area's right edge less the right margin. The width found
      // here is then the limit used to wrap the height.
      int cw = ChildExtent(c, true, area.right - m.right - rc.left, scale, area.right - rc.left);
      rc.right = rc.left + cw;
      rc.bottom = rc.top + ChildExtent(c, false, area.bottom - m.bottom - rc.top, scale, cw);
    }
    // Edges that resolve backwards collapse to zero size instead of giving a reversed rect.
    rc.right = std::max<int>(rc.right, rc.left);
    rc.bottom = std::max<int>(rc.bottom, rc.top);
    c.Move(rc);
    if (c.IsVisible())
      prev = rc;
  }
}

// Works in two passes. The first finds each child's main and cross size and adds up the main space
// used, margins and gaps included. The second adds the weighted shares and places the children one
// after another, aligning each on the cross axis by gravity.
void LayoutEngine::ArrangeLinear(SWindow& w, const RECT& area, bool horizontal) {
  int scale = w.GetScale();
  int gap = w.interval.ToPx(scale);
  int availMain = Span(area, horizontal), availCross = Span(area, !horizontal);
  std::vector<SWindow*> kids = RoomTakers(w, area);
  std::vector<int> mainSize(kids.size()), crossSize(kids.size());
  std::vector<double> weights(kids.size());
  int used = kids.empty() ? 0 : gap * static_cast<int>(kids.size() - 1);
  for (size_t i = 0; i < kids.size(); ++i) {
    SWindow& c = *kids[i];
    RECT m = c.margin.ToPx(scale);
    int mMain = horizontal ? m.left + m.right : m.top + m.bottom;
    int mCross = horizontal ? m.top + m.bottom : m.left + m.right;
    const std::optional<Length>& len = horizontal ? c.width : c.height;
    weights[i] = c.weight;
    // A weighted child starts from its fixed length, or 0, and then grows by its share of the
    // space left over.
    if (c.weight > 0) {
      mainSize[i] = len && len->kind == Length::Fixed ? len->ToPx(scale) : 0;
    } else if (len && len->kind == Length::Fill) {
      mainSize[i] = std::max(availMain - mMain, 0);  // the whole parent; later ones overflow
    } else {
      // A vertical box passes the width available as the limit, so wrapping content can report its
      // height. A horizontal box measures widths unbounded.
      int limit = horizontal ? -1 : availCross - mCross;
      mainSize[i] = ChildExtent(c, horizontal, 0, scale, limit);
    }
    int crossAvail = availCross - mCross;
    // Gravity Fill stretches across only the children that set no length on the cross axis.
    bool fill = w.gravity == Gravity::Fill && !(horizontal ? c.height : c.width);
    crossSize[i] = fill ? crossAvail
                        : ChildExtent(c, !horizontal, crossAvail, scale,
                                      horizontal ? mainSize[i] : crossAvail);
    used += mainSize[i] + mMain;
  }
  // When the fixed sizes overflow, remain is negative and the weighted children get no extra room.
  std::vector<int> shares = ShareByWeight(availMain - used, weights);
  int at = horizontal ? area.left : area.top;
  for (size_t i = 0; i < kids.size(); ++i) {
    SWindow& c = *kids[i];
    RECT m = c.margin.ToPx(scale);
    int mainLen = mainSize[i] + shares[i];
    int nearM = horizontal ? m.top : m.left, farM = horizontal ? m.bottom : m.right;
    int crossNear = horizontal ? area.top : area.left;
    int crossFar = horizontal ? area.bottom : area.right;
    int cross;
    switch (w.gravity) {
      case Gravity::Center:
        // Example: a cross span of 0..100 with no margins and a child 30 high gives 0 + (100 - 30)
        // / 2 = 35.
        cross = crossNear + nearM + (crossFar - crossNear - nearM - farM - crossSize[i]) / 2;
        break;
      case Gravity::End:
        cross = crossFar - farM - crossSize[i];
        break;
      default:
        cross = crossNear + nearM;
        break;
    }
    at += horizontal ? m.left : m.top;
    RECT rc = horizontal ? RECT{at, cross, at + mainLen, cross + crossSize[i]}
                         : RECT{cross, at, cross + crossSize[i], at + mainLen};
    c.Move(rc);
    at += mainLen + (horizontal ? m.right : m.bottom) + gap;
  }
}

// Fills rows of cols cells from left to right. Cell width is the area width less the gaps, split
// evenly and truncated: 310 px, 3 columns and a gap of 5 give (310 - 10) / 3 = 100. Each row is as
// tall as its tallest child including margins. Fill heights stretch to the row height, and the
// next row starts one gap below.
void LayoutEngine::ArrangeGrid(SWindow& w, const RECT& area) {
  int scale = w.GetScale();
  int gap = w.interval.ToPx(scale);
  int cols = std::max<int>(w.columnCount, 1);
  int cellW = std::max<int>((area.right - area.left - gap * (cols - 1)) / cols, 0);
  std::vector<SWindow*> kids = RoomTakers(w, area);
  int y = area.top;
  for (size_t rowStart = 0; rowStart < kids.size(); rowStart += cols) {
    size_t rowEnd = std::min<int>(kids.size(), rowStart + cols);
    int rowH = 0;
    std::vector<int> heights;
    for (size_t i = rowStart; i < rowEnd; ++i) {
      SWindow& c = *kids[i];
      RECT m = c.margin.ToPx(scale);
      int h = c.height && c.height->kind == Length::Fixed
                  ? c.height->ToPx(scale)
                  : c.GetDesiredSize(cellW - m.left - m.right).cy;
      heights.push_back(h);
      rowH = std::max<int>(rowH, h + m.top + m.bottom);
    }
    for (size_t i = rowStart; i < rowEnd; ++i) {
      SWindow& c = *kids[i];
      RECT m = c.margin.ToPx(scale);
      int x = area.left + static_cast<int>(i - rowStart) * (cellW + gap) + m.left;
      // A Fixed width is kept even when it is wider than the cell.
      int cw = c.width && c.width->kind == Length::Fixed ? c.width->ToPx(scale)
                                                         : cellW - m.left - m.right;
      int ch = c.height && c.height->kind == Length::Fill ? rowH - m.top - m.bottom
                                                          : heights[i - rowStart];
      c.Move({x, y + m.top, x + cw, y + m.top + ch});
    }
    y += rowH + gap;
  }
}

}  // namespace tk
