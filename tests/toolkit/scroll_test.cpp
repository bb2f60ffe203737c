/*
 * Tests the vertical scroll bar and the scroll view built on it. The bar's static ThumbRect makes
 * the thumb page / total of the track, at least twice the bar's width, and slides it over the
 * track that is left in proportion to pos / (total - page). SetRange and SetPos keep the position
 * within 0..Max. The scroll view lays out its shown children, takes the bar's width from them when
 * they overflow, and moves them up by the position that the wheel, thumb drags and track clicks
 * change. Trees come from TestTree over the shared test application, and the last test drives a
 * real host window with mouse messages.
 */
#include <gtest/gtest.h>

#include "test_app.h"
#include "toolkit/host.h"
#include "toolkit/scrollbar.h"
#include "toolkit/scrollview.h"

namespace {

// Prints a RECT as "{left,top,right,bottom}" so that a failed comparison shows all four edges at
// once.
std::string Str(const RECT& rc) {
  return "{" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom) + "}";
}

TEST(ScrollBar, ThumbGeometry) {
  const RECT track{0, 0, 6, 100};
  // Each row gives a track, a total content length, a page length and a position, with the thumb
  // expected. Total 200 and page 100 give a 50-pixel thumb, and at pos 50 it has moved 50 * (100 -
  // 50) / (200 - 100) = 25. With total 10000 the proportional length of 1 is raised to 12, and pos
  // 9900 puts its top at 100 - 12 = 88. A track of 8 is shorter than that minimum, so the thumb
  // fills it. No page, or content that fits, gives an empty rectangle.
  struct Row {
    const char* name;
    RECT track;
    int total, page, pos;
    RECT thumb;
  } rows[] = {
      {"content fits: no thumb", track, 80, 100, 0, {0, 0, 0, 0}},
      {"content as long as the page", track, 100, 100, 0, {0, 0, 0, 0}},
      {"half the content at the top", track, 200, 100, 0, {0, 0, 6, 50}},
      {"half the content midway", track, 200, 100, 50, {0, 25, 6, 75}},
      {"half the content at the end", track, 200, 100, 100, {0, 50, 6, 100}},
      {"a position past the end stays at the end", track, 200, 100, 500, {0, 50, 6, 100}},
      {"a negative position stays at the top", track, 200, 100, -20, {0, 0, 6, 50}},
      {"long content: twice the bar's width", track, 10000, 100, 0, {0, 0, 6, 12}},
      {"long content at the end", track, 10000, 100, 9900, {0, 88, 6, 100}},
      {"track shorter than the minimum", {0, 0, 6, 8}, 200, 100, 0, {0, 0, 6, 8}},
      {"no page", track, 200, 0, 0, {0, 0, 0, 0}},
  };
  for (auto& r : rows) {
    // ThumbRect is static, so the geometry is checked without a bar object.
    RECT got = tk::VScrollBar::ThumbRect(r.track, r.total, r.page, r.pos);
    EXPECT_EQ(Str(got), Str(r.thumb)) << r.name;
  }
}

TEST(ScrollBar, PositionIsClampedToTheRange) {
  struct Row {
    const char* name;
    // Max is total minus page and never below 0: 300 and 100 give 200, so 250 stops at 200.
    // Content of 80 in a page of 100 leaves an empty range where every position is 0. SetPos
    // returns false when the clamped position equals the current one, as with -5 from 0.
    int total, page, start, set, pos;
    bool moved;
  } rows[] = {
      {"inside the range", 300, 100, 0, 50, 50, true},
      {"past the end", 300, 100, 0, 250, 200, true},
      {"before the start", 300, 100, 100, -5, 0, true},
      {"already at the start", 300, 100, 0, -5, 0, false},
      {"same position", 300, 100, 120, 120, 120, false},
      {"content fits", 80, 100, 0, 10, 0, false},
  };
  for (auto& r : rows) {
    tk::VScrollBar bar;
    bar.SetRange(r.total, r.page);
    // The start position is clamped in the same way, so the "content fits" row starts at 0 too.
    bar.SetPos(r.start);
    EXPECT_EQ(bar.SetPos(r.set), r.moved) << r.name;
    EXPECT_EQ(bar.Pos(), r.pos) << r.name;
    EXPECT_EQ(bar.Max(), std::max(r.total - r.page, 0)) << r.name;
  }
  tk::VScrollBar bar;
  bar.SetRange(300, 100);
  bar.SetPos(200);
  bar.SetRange(150, 100);  // the content shrank
  // A new range clamps the held position again: Max falls to 150 - 100 = 50, so 200 becomes 50.
  EXPECT_EQ(bar.Pos(), 50);
}

TEST(ScrollBar, ThumbDragAndTrackClicks) {
  tk::VScrollBar bar;
  bar.SetRect({0, 0, 6, 100});
  bar.SetRange(400, 100);  // thumb 25 long, 75 to travel over 300
  // At position 0 the 25-pixel thumb covers y 0..25. So y 10 hits it, y 60 is below it, and x 8
  // lies outside the 6-wide bar.
  EXPECT_EQ(bar.HitTest({3, 10}), tk::VScrollBar::kThumb);
  EXPECT_EQ(bar.HitTest({3, 60}), tk::VScrollBar::kTrackBelow);
  EXPECT_EQ(bar.HitTest({8, 10}), tk::VScrollBar::kNone);
  ASSERT_TRUE(bar.OnLButtonDown({3, 10}));
  EXPECT_TRUE(bar.Dragging());
  EXPECT_TRUE(bar.OnMouseMove({40, 35}));  // 25 down, wherever across
  // The drag maps pixels to positions at 300 / 75 = 4 each, so 25 pixels down from the grab point
  // give 100.
  EXPECT_EQ(bar.Pos(), 100);
  // A point far below the track stops at the maximum, 300, and does not leave the range.
  bar.OnMouseMove({3, 500});
  EXPECT_EQ(bar.Pos(), 300);
  EXPECT_TRUE(bar.OnLButtonUp());
  EXPECT_FALSE(bar.Dragging());
  bar.SetPos(100);  // thumb at 25..50
  // A press on the track is not a drag: it moves one page (100) toward the press.
  ASSERT_TRUE(bar.OnLButtonDown({3, 90}));
  EXPECT_EQ(bar.Pos(), 200);  // a page down
  // With the thumb now at 50..75, y 5 lies above it, so a page is taken back off.
  ASSERT_TRUE(bar.OnLButtonDown({3, 5}));
  EXPECT_EQ(bar.Pos(), 100);  // a page up
  // A press outside the bar's x range is not taken.
  EXPECT_FALSE(bar.OnLButtonDown({20, 5}));
}

// A scroll view 100 x 100 with a 4-pixel bar and two 80-pixel rows.
constexpr wchar_t kView[] =
    LR"(<scrollview name="view" pos="0,0" size="100,100" layout="vbox" sbSkin="#button"
                    sbWid="4" scrollSpeed="30">
          <window name="a" size="-2,80"/>
          <window name="b" size="-2,80"/>
        </scrollview>)";

TEST(ScrollView, ChildrenLieInTheScrolledView) {
  TestTree tree(kView, 200, 200);
  ASSERT_TRUE(tree.created);
  auto* view = tree.root.FindChildByName2<tk::SScrollView>(L"view");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsClass(L"scrollview"));
  EXPECT_TRUE(view->IsScrollBarShown());
  // Two 80-pixel rows make 160 pixels of content in a 100-pixel view, so Max is 60.
  EXPECT_EQ(view->GetScrollMax(), 60);
  EXPECT_EQ(Str(tree.Rect(L"a")), Str({0, 0, 96, 80}));  // the bar keeps its room
  EXPECT_EQ(Str(view->ScrollBar().Rect()), Str({96, 0, 100, 100}));

  // Row b is laid out at 80 and should sit at 80 minus the clamped position. So 25 gives 55, 1000
  // clamps to 60 and gives 20, and -3 clamps to 0 and gives 80.
  struct Row {
    const char* name;
    int set, pos, bTop;
  } rows[] = {{"inside", 25, 25, 55}, {"past the end", 1000, 60, 20}, {"before", -3, 0, 80}};
  for (auto& r : rows) {
    view->SetScrollPos(r.set, false);
    EXPECT_EQ(view->GetScrollPos(), r.pos) << r.name;
    EXPECT_EQ(tree.Rect(L"b").top, r.bTop) << r.name;
  }

  // Hiding a row: everything fits, no bar, the whole width, back at the top.
  view->SetScrollPos(60, false);
  // After the visibility change, moving the root runs the layout again. The 80 pixels left then
  // fit, so the bar goes away and the position falls to 0.
  tree.root.FindChildByName(L"b")->SetVisible(false);
  tree.root.Move({0, 0, 200, 200});
  EXPECT_FALSE(view->IsScrollBarShown());
  EXPECT_EQ(view->GetScrollMax(), 0);
  EXPECT_EQ(Str(tree.Rect(L"a")), Str({0, 0, 100, 80}));
  EXPECT_FALSE(view->OnMouseWheel(-WHEEL_DELTA));  // nothing to scroll: goes up
}

TEST(ScrollView, WheelStepsByTheScrollSpeed) {
  struct Row {
    const char* name;
    // Each row builds a fresh tree at a scale, scrolls to a start position and applies one wheel
    // delta. scrollSpeed 30 is pixels per WHEEL_DELTA notch, and the step is proportional: half a
    // notch moves 15. Two notches ask for 60 and stop there at Max. Up from 45 lands at 15, and up
    // from 0 stays at 0. A plain number is not scaled, so at 150 % one notch is still 30.
    int scale, start, delta, pos;
  } rows[] = {
      {"one notch down", 100, 0, -WHEEL_DELTA, 30},
      {"two notches down stop at the end", 100, 0, -2 * WHEEL_DELTA, 60},
      {"one notch up", 100, 45, WHEEL_DELTA, 15},
      {"up at the top", 100, 0, WHEEL_DELTA, 0},
      {"half a notch", 100, 0, -WHEEL_DELTA / 2, 15},
      {"pixels do not scale", 150, 0, -WHEEL_DELTA, 30},
  };
  for (auto& r : rows) {
    TestTree tree(kView, 200, 200, r.scale);
    auto* view = tree.root.FindChildByName2<tk::SScrollView>(L"view");
    ASSERT_NE(view, nullptr) << r.name;
    view->SetScrollPos(r.start, false);
    // OnMouseWheel returns true in every row, even where the position cannot change, as at the
    // top.
    EXPECT_TRUE(view->OnMouseWheel(r.delta)) << r.name;
    EXPECT_EQ(view->GetScrollPos(), r.pos) << r.name;
  }
  // A scrollSpeed in dp is scaled: 20dp at 150 % is 30 pixels a notch. The 400 pixels of content
  // in 100 leave room for that step.
  TestTree dp(
      LR"(<scrollview name="view" pos="0,0" size="100,100" scrollSpeed="20dp">
                    <window size="-2,400"/></scrollview>)",
      200, 200, 150);
  auto* view = dp.root.FindChildByName2<tk::SScrollView>(L"view");
  ASSERT_NE(view, nullptr);
  view->OnMouseWheel(-WHEEL_DELTA);
  EXPECT_EQ(view->GetScrollPos(), 30);
}

TEST(ScrollView, DraggingTheThumbMovesTheChildren) {
  TestTree tree(kView, 200, 200);
  auto* view = tree.root.FindChildByName2<tk::SScrollView>(L"view");
  ASSERT_NE(view, nullptr);
  RECT thumb = view->ScrollBar().ThumbRect();  // 63 long, 37 to travel over 60
  EXPECT_EQ(Str(thumb), Str({96, 0, 100, 63}));
  // The press at y 10 falls inside the thumb, which covers 0..63, so it starts a drag.
  view->OnLButtonDown({98, 10});
  // 37 pixels of travel cover all 60 positions, so moving 37 down reaches the end and the rows
  // move up by 60.
  view->OnMouseMove({98, 47});
  EXPECT_EQ(view->GetScrollPos(), 60);
  EXPECT_EQ(tree.Rect(L"a").top, -60);
  view->OnLButtonUp({98, 47});
  view->OnMouseMove({98, 10});  // no longer dragging
  EXPECT_EQ(view->GetScrollPos(), 60);
  view->OnLButtonDown({98, 5});  // the track above the thumb: a page up
  // At position 60 the thumb lies at 37..100. A page of 100 back from 60 stops at 0, and row a
  // returns to the top.
  EXPECT_EQ(view->GetScrollPos(), 0);
  EXPECT_EQ(tree.Rect(L"a").top, 0);
  view->OnLButtonDown({98, 10});  // a drag whose release never comes
  // Losing the capture ends the drag just as a release does, so later moves no longer scroll.
  view->OnCaptureLost();
  EXPECT_FALSE(view->ScrollBar().Dragging());
  view->OnMouseMove({98, 47});
  EXPECT_EQ(view->GetScrollPos(), 0);
}

// Several grids of which one shows, as the specification grids: the range
// follows the shown grid, and a tile is brought into view by comparing its
// rectangle with the view's.
TEST(ScrollView, OnlyShownChildrenCountAndATileScrollsIntoView) {
  // viewSize -1,-1 wraps the content to its children, so the range follows whichever grid is
  // shown.
  TestTree tree(
      LR"(<scrollview name="view" pos="0,0" size="200,100" viewSize="-1,-1" sbWid="4">
        <window name="g0" layout="gridLayout" columnCount="2" interval="10">
          <window size="50,40"/><window size="50,40"/><window size="50,40"/>
        </window>
        <window name="g1" layout="gridLayout" columnCount="2" interval="10" show="0">
          <window size="50,40"/><window size="50,40"/><window size="50,40"/>
          <window size="50,40"/><window size="50,40"/><window name="t5" size="50,40"/>
        </window>
      </scrollview>)",
      200, 200);
  ASSERT_TRUE(tree.created);
  auto* view = tree.root.FindChildByName2<tk::SScrollView>(L"view");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetScrollMax(), 0);  // g0: two rows, 90 high
  tree.root.FindChildByName(L"g0")->SetVisible(false);
  tree.root.FindChildByName(L"g1")->SetVisible(true);
  // Only shown grids count. After the swap, moving the root lays the tree out again.
  tree.root.Move({0, 0, 200, 200});
  EXPECT_EQ(view->GetScrollMax(), 40);  // g1: three rows, 140 high
  RECT tile = tree.Rect(L"t5"), box = view->GetWindowRect();
  ASSERT_GT(tile.bottom, box.bottom);
  // Scrolling by the distance the tile's bottom lies below the view's bottom puts that bottom
  // exactly on the view's.
  view->SetScrollPos(view->GetScrollPos() + tile.bottom - box.bottom, true);
  EXPECT_EQ(tree.Rect(L"t5").bottom, box.bottom);
  // This tile sits in the first row, so scrolling by its top minus the view's top brings the
  // position back to 0.
  RECT first = tree.root.FindChildByName(L"g1")->GetChild(1)->GetWindowRect();
  view->SetScrollPos(view->GetScrollPos() + first.top - box.top, true);
  EXPECT_EQ(view->GetScrollPos(), 0);
}

// At 200 % the 300dp height is 600 pixels, so Max is 600 - 100 = 500. The plain 150 stays 150
// wide, and the -2,-2 child fills that content.
TEST(ScrollView, FixedViewSizeAndBadValues) {
  TestTree tree(
      LR"(<scrollview name="view" pos="0,0" size="100,100" viewSize="150,300dp">
                      <window name="all" size="-2,-2"/></scrollview>)",
      200, 200, 200);
  auto* view = tree.root.FindChildByName2<tk::SScrollView>(L"view");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetScrollMax(), 500);
  EXPECT_EQ(Str(tree.Rect(L"all")), Str({0, 0, 150, 600}));
  // A pair that begins with Fill (-2), a single value and non-numbers are each refused, and
  // SetAttribute returns false.
  for (const wchar_t* bad : {L"-2,-1", L"10", L"a,b"})
    EXPECT_FALSE(view->SetAttribute(L"viewSize", bad)) << bad;
  // A negative sbWid and an sbSkin of "bar" are refused, while sbShow takes "0".
  EXPECT_FALSE(view->SetAttribute(L"sbWid", L"-1"));
  EXPECT_FALSE(view->SetAttribute(L"sbSkin", L"bar"));
  EXPECT_TRUE(view->SetAttribute(L"sbShow", L"0"));
}

// The 40 x 40 view at 10,10 holds a red child 100 high scrolled by 20, so the child spans y -10 to
// 90. Only clipping keeps it off the points above and below the view.
TEST(ScrollView, ChildrenAreClippedToTheClientArea) {
  TestTree tree(
      LR"(<scrollview name="view" pos="10,10" size="40,40">
                      <window size="-2,100" colorBkgnd="#FF0000"/></scrollview>)",
      60, 60);
  auto* view = tree.root.FindChildByName2<tk::SScrollView>(L"view");
  ASSERT_NE(view, nullptr);
  view->SetScrollPos(20, false);
  tk::RenderTarget rt(60, 60);
  rt.Clear();
  tree.root.PaintTree(rt);
  // Colours are ARGB, so 0xFFFF0000 is opaque red.
  EXPECT_EQ(rt.PixelAt(30, 30), 0xFFFF0000u);
  EXPECT_EQ(rt.PixelAt(30, 5), 0u);   // above the view
  EXPECT_EQ(rt.PixelAt(30, 55), 0u);  // below it
}

// The wheel over a child goes up to the scroll view around it.
TEST(ScrollView, WheelOverAChildScrollsTheView) {
  // The shared application has to exist before the host loads its layout from the resources.
  TestApp();
  tk::SHostWnd host(L"LAYOUT:T_LISTS");
  HWND hwnd = host.Create(nullptr, 0, 0, 300, 200);
  ASSERT_NE(hwnd, nullptr);
  host.UpdateNow();
  auto* view = host.GetRoot()->FindChildByName2<tk::SScrollView>(L"view");
  tk::SWindow* leaf = host.GetRoot()->FindChildByName(L"leaf");
  ASSERT_NE(view, nullptr);
  // The move makes the leaf the hovered window, so the wheel is delivered at the leaf.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(50, 90));
  ASSERT_EQ(host.GetHover(), leaf);
  // The wheel goes up from the leaf to the scroll view around it, which scrolls by 10 and moves
  // the leaf up by the same 10 pixels.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(50, 90));
  EXPECT_EQ(view->GetScrollPos(), 10);
  EXPECT_EQ(leaf->GetWindowRect().top, 70);
  host.DestroyWindow();
}

}  // namespace
