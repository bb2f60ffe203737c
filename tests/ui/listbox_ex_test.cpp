/*
 * Tests SListBoxEx, a list box whose items can have padding that shrinks their hit and paint area,
 * and which fires its own hover-changed and click events carrying item indices. ListTree builds a
 * bare window tree with one 100 x 100 list and records each event in order. The tests call the
 * list's mouse handlers directly with list points. Hit tests, hover changes and clicks follow the
 * padded item, while the toolkit's hot item and the tooltip rectangle cover the whole item. The
 * tooltip test alone uses a real host window, where the host shows the tip.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "program_app.h"
#include "toolkit/host.h"
#include "ui/listbox_ex.h"

namespace {

using Changes = std::vector<std::pair<int, int>>;

// A list 100 x 100 at `scale` with `count` items of 32 dp (data 100 + index).
struct ListTree {
  // The scale is set before the children are created, and the dp sizes follow it: at 150 %, 4 dp
  // becomes 6 px and an item becomes 48 px.
  ListTree(const std::wstring& attrs, int count = 3, int scale = 100) {
    ProgramApp();
    root.SetScale(scale);
    created = root.CreateChildren(
        L"<listboxex name='ls' pos='0,0' size='100,100' "
        L"itemHeight='32dp' hotTrack='1' " +
        attrs + L"/>");
    list = root.FindChildByName2<SListBoxEx>(L"ls");
    // The item data 100 + index comes back as the tooltip cookie.
    for (int i = 0; list && i < count; ++i)
      list->AddString(L"item", -1, 100 + i);
    // Lays the tree out, so the list gets its 100 x 100 rectangle at the origin.
    root.Move({0, 0, 200, 200});
    if (list) {
      // Each hover change is stored as (old index, new index).
      list->Subscribe(EventLBItemHoverChanged::kId, [this](tk::EventArgs* e) {
        auto* h = static_cast<EventLBItemHoverChanged*>(e);
        hovers.emplace_back(h->oldIndex, h->newIndex);
        return false;
      });
      list->Subscribe(EventLBItemClick::kId, [this](tk::EventArgs* e) {
        clicks.push_back(static_cast<EventLBItemClick*>(e)->index);
        return false;
      });
    }
  }
  void Click(POINT down, POINT up) {
    list->OnLButtonDown(down);
    list->OnLButtonUp(up);
    list->OnClick();  // the host calls it for a release inside the list
  }
  tk::SWindow root;
  SListBoxEx* list = nullptr;
  bool created = false;
  Changes hovers;
  std::vector<int> clicks;
};

TEST(ListBoxEx, RegisteredUnderItsName) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  auto w = app->CreateWindowByName(L"listboxex");
  ASSERT_NE(dynamic_cast<SListBoxEx*>(w.get()), nullptr);
  EXPECT_TRUE(w->IsClass(L"listboxex"));
  EXPECT_TRUE(w->IsClass(L"listbox"));
  EXPECT_TRUE(w->IsClass(L"window"));
  EXPECT_EQ(std::wstring(w->GetObjectClass()), L"listboxex");
  EventLBItemHoverChanged hover(w.get(), -1, 2);
  EventLBItemClick click(w.get(), 1);
  // The event ids are fixed numbers.
  EXPECT_EQ(hover.id, 10000001);
  EXPECT_EQ(click.id, 10000002);
  EXPECT_TRUE(hover.IsClass(L"on_listboxex_item_hover_changed"));
  EXPECT_TRUE(hover.IsClass(L"eventargs"));
  EXPECT_FALSE(hover.IsClass(L"on_listboxex_item_click"));
  EXPECT_TRUE(click.IsClass(L"on_listboxex_item_click"));
  EXPECT_TRUE(click.IsClass(L"eventargs"));
  EXPECT_EQ(click.sender, w.get());
}

// With 4 dp all round, item 0 (y 0..32) is hit only at x 4..96 and y 4..28, so (5,10) maps to
// (1,6). Item 1 (y 32..64) maps (50,37) to (46,1). With the right padding only, x 96..100 misses.
// Scrolled by 20, y 50 lies at 70 in item 2 (64..96), giving y 6. A padding of two or three parts,
// or one that is no size, is ignored.
TEST(ListBoxEx, PaddedHitTest) {
  struct Row {
    const char* name;
    const wchar_t* padding;
    int scale, scroll;
    POINT pt;
    int index;
    POINT rel;  // the point relative to the padded item on a hit
  } rows[] = {
      {"all sides: left padding", L"4dp", 100, 0, {2, 10}, -1, {}},
      {"all sides: inside", L"4dp", 100, 0, {5, 10}, 0, {1, 6}},
      {"all sides: bottom padding", L"4dp", 100, 0, {50, 30}, -1, {}},
      {"all sides: second item", L"4dp", 100, 0, {50, 37}, 1, {46, 1}},
      {"right only: its last 4 dp", L"0dp,0,4dp,0", 100, 0, {97, 10}, -1, {}},
      {"right only: just before", L"0dp,0,4dp,0", 100, 0, {95, 10}, 0, {95, 10}},
      {"right only: scrolled", L"0dp,0,4dp,0", 100, 20, {10, 50}, 2, {10, 6}},
      {"dp scale at 150", L"4dp", 150, 0, {5, 10}, -1, {}},
      {"dp scale at 150: inside", L"4dp", 150, 0, {6, 10}, 0, {0, 4}},
      {"two parts change nothing", L"1,2", 100, 0, {99, 0}, 0, {99, 0}},
      {"three parts change nothing", L"1,2,3", 100, 0, {0, 31}, 0, {0, 31}},
      {"no size changes nothing", L"wide", 100, 0, {0, 0}, 0, {0, 0}},
      {"below the last item", L"0", 100, 0, {50, 99}, -1, {}},
      {"outside the list", L"0", 100, 0, {150, 10}, -1, {}},
  };
  for (auto& r : rows) {
    // Five items scroll (160 in 100); three fit.
    ListTree tree(std::wstring(L"itemPadding='") + r.padding + L"'", r.scroll ? 5 : 3, r.scale);
    ASSERT_TRUE(tree.created) << r.name;  // itemPadding is always accepted
    tree.list->SetScrollPos(r.scroll, false);
    POINT pt = r.pt;
    // On a hit, HitTest rewrites pt to be relative to the padded item.
    EXPECT_EQ(tree.list->HitTest(pt), r.index) << r.name;
    if (r.index >= 0) {
      EXPECT_EQ(pt.x, r.rel.x) << r.name;
      EXPECT_EQ(pt.y, r.rel.y) << r.name;
    }
  }
}

// An event fires only when the hovered index changes. Leaving twice fires once, and moving below
// the last item while nothing is hovered fires nothing.
TEST(ListBoxEx, HoverChangesFollowThePaddedItems) {
  ListTree tree(L"itemPadding='0dp,0,4dp,0'");
  ASSERT_TRUE(tree.created);
  struct Step {
    const char* name;
    POINT pt;  // {-1,-1}: the mouse leaves the list
    Changes changes;
  } steps[] = {
      {"onto the first item", {10, 10}, {{-1, 0}}},
      {"within the same item", {20, 15}, {}},
      {"onto its padding", {97, 10}, {{0, -1}}},
      {"back onto it", {90, 10}, {{-1, 0}}},
      {"onto the second", {10, 40}, {{0, 1}}},
      {"leaving the list", {-1, -1}, {{1, -1}}},
      {"leaving again", {-1, -1}, {}},
      {"below the last item", {10, 99}, {}},
  };
  for (auto& s : steps) {
    tree.hovers.clear();
    if (s.pt.x < 0)
      tree.list->OnMouseLeave();
    else
      tree.list->OnMouseMove(s.pt);
    EXPECT_EQ(tree.hovers, s.changes) << s.name;
  }
  // The toolkit's hot item ignores the padding.
  tree.list->OnMouseMove({97, 10});
  // Over the padding the base list still marks item 0 as hot, while the padded hover index stays
  // -1.
  EXPECT_EQ(tree.list->GetHotItem(), 0);
  EXPECT_EQ(tree.list->GetHoverIndex(), -1);
}

// The index comes from the release point: a press on item 0 released on item 1 reports 1. Padding
// and empty space report nothing.
TEST(ListBoxEx, ClickEventsCarryTheIndex) {
  struct Row {
    const char* name;
    POINT down, up;
    std::vector<int> clicks;
  } rows[] = {
      {"on the second item", {10, 40}, {10, 40}, {1}},
      {"released on another item", {10, 10}, {10, 40}, {1}},
      {"on the right padding", {98, 10}, {98, 10}, {}},
      {"below the last item", {10, 99}, {10, 99}, {}},
  };
  for (auto& r : rows) {
    ListTree tree(L"itemPadding='0dp,0,4dp,0'");
    ASSERT_TRUE(tree.created) << r.name;
    tree.Click(r.down, r.up);
    EXPECT_EQ(tree.clicks, r.clicks) << r.name;
  }
  ListTree tree(L"");
  tree.Click({10, 40}, {10, 40});
  // Without padding, the click also selects through the base list.
  EXPECT_EQ(tree.list->GetCurSel(), 1);  // the list's own selection
  // Scrolling is no choice: a thumb dragged off the bar and released over an
  // item fires nothing.
  ListTree scrolled(L"sbWid='4'", 10);
  ASSERT_TRUE(scrolled.created);
  ASSERT_TRUE(scrolled.list->IsScrollBarShown());
  // The press at x 98 lands on the 4 px scroll bar (x 96..100), so the release over item 1 must
  // not count as a click.
  scrolled.Click({98, 5}, {10, 40});
  EXPECT_TRUE(scrolled.clicks.empty());
  scrolled.Click({10, 40}, {10, 40});
  EXPECT_EQ(scrolled.clicks, std::vector<int>{1});
}

TEST(ListBoxEx, PaddingShrinksTheDrawnItem) {
  ListTree tree(L"itemPadding='0dp,0,4dp,0' colorItemSelBkgnd='#0000FF'");
  ASSERT_TRUE(tree.created);
  tree.list->SetCurSel(0);
  tk::RenderTarget rt(100, 100);
  rt.Clear();
  tree.root.PaintTree(rt);
  // x 50 lies in the selected item and is drawn in its background colour; x 98 lies in the right
  // padding and stays unpainted.
  EXPECT_EQ(rt.PixelAt(50, 16), 0xFF0000FFu);
  EXPECT_EQ(rt.PixelAt(98, 16), 0u);
}

// The host asks the hovered list for the tooltip; the owner sets its text
// when the hover changes, and the host shows it at once.
struct TipHost : tk::SHostWnd {
  TipHost() : tk::SHostWnd(L"LAYOUT:WND_LOADING") {}
};

TEST(ListBoxEx, TooltipFollowsTheHoveredItem) {
  ASSERT_NE(ProgramApp(), nullptr);
  TipHost host;
  HWND hwnd = host.Create(nullptr, 0, 0, 200, 130);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(host.GetRoot()->CreateChildren(
      L"<listboxex name='ls' pos='0,0' size='100,100' itemHeight='32dp' "
      L"itemPadding='0dp,0,4dp,0'/>"));
  host.UpdateNow();
  auto* list = host.GetRoot()->FindChildByName2<SListBoxEx>(L"ls");
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 3; ++i)
    list->AddString(L"item", -1, 100 + i);
  // The tip is cleared on every change and then set again for items 0 and 1 only, so a hover over
  // the padding or item 2 leaves no tip.
  list->Subscribe(EventLBItemHoverChanged::kId, [list](tk::EventArgs* e) {
    int item = static_cast<EventLBItemHoverChanged*>(e)->newIndex;
    list->SetHoverTip(L"");
    if (item >= 0 && item != 2)  // the third item has no tip
      list->SetHoverTip(L"tip " + std::to_wstring(item));
    return true;
  });
  struct Step {
    const char* name;
    POINT pt;
    const wchar_t* text;
    LPARAM cookie;
    RECT rect;
  } steps[] = {
      {"first item", {10, 10}, L"tip 0", 100, {0, 0, 100, 32}},
      {"second item", {10, 40}, L"tip 1", 101, {0, 32, 100, 64}},
      {"its padding", {98, 40}, L"", 0, {}},
      {"third item, no tip", {10, 70}, L"", 0, {}},
      {"first again", {10, 10}, L"tip 0", 100, {0, 0, 100, 32}},
  };
  for (auto& s : steps) {
    // Sent through the host window, so the host's hit test, the list's hover event and the tip all
    // run. The cookie is the item's data, and the rect is the whole unpadded item.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(s.pt.x, s.pt.y));
    const tk::ToolTipInfo& tip = host.GetToolTip();
    EXPECT_EQ(tip.text, s.text) << s.name;
    if (*s.text) {
      EXPECT_EQ(tip.owner, list) << s.name;
      EXPECT_EQ(tip.cookie, s.cookie) << s.name;
      EXPECT_TRUE(EqualRect(&tip.rect, &s.rect)) << s.name;
    } else {
      EXPECT_EQ(tip.owner, nullptr) << s.name;
    }
  }
  list->SetHoverTip(L"changed while hovering");
  // A tip set while an item is hovered replaces the shown text at once.
  EXPECT_EQ(host.GetToolTip().text, L"changed while hovering");
  list->DeleteAll();  // the hovered item is gone
  // Deleting all items clears the tip and resets the hover index.
  EXPECT_EQ(host.GetToolTip().text, L"");
  EXPECT_EQ(list->GetHoverIndex(), -1);
  host.DestroyWindow();
}

}  // namespace
