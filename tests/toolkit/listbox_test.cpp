/*
 * Checks the list box in a 100 x 100 window with rows of 20 and a 6-pixel scroll bar. It covers
 * item storage, selection and per-item data, the scroll range, and how EnsureVisible scrolls.
 * Mouse handling is checked for hit testing, the hot item, click commands and paging by the bar.
 * Painted row backgrounds are checked by state, and icons are taken from a skin. Filled adds items
 * whose data is 100 plus their index, so a lookup shows which item was reached.
 */
#include <gtest/gtest.h>

#include "test_app.h"
#include "toolkit/listbox.h"

namespace {

// 100 x 100 with a 6-pixel bar: five rows of 20 in view.
constexpr wchar_t kList[] =
    LR"(<listbox name="list" pos="0,0" size="100,100" itemHeight="20" sbWid="6"
                 sbSkin="#button"/>)";

// Each item is added with image -1 and data 100 + i. The loop stops at once, and null is returned,
// if no list box named list exists.
tk::SListBox* Filled(TestTree& tree, int count) {
  auto* list = tree.root.FindChildByName2<tk::SListBox>(L"list");
  for (int i = 0; list && i < count; ++i)
    list->AddString(L"item " + std::to_wstring(i), -1, 100 + i);
  return list;
}

TEST(ListBox, ItemsSelectionAndData) {
  TestTree tree(kList, 200, 200);
  ASSERT_TRUE(tree.created);
  tk::SListBox* list = Filled(tree, 20);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsClass(L"listbox"));
  EXPECT_EQ(list->GetCount(), 20);
  EXPECT_EQ(list->GetItemData(7), 107);
  // An index outside 0 to count - 1 gives data 0.
  EXPECT_EQ(list->GetItemData(20), 0);
  EXPECT_EQ(list->GetItemData(-1), 0);
  EXPECT_EQ(list->GetCurSel(), -1);
  // Twenty rows of 20 are 400 pixels against a 100-pixel view, so the largest scroll position is
  // 300.
  EXPECT_EQ(list->GetScrollMax(), 300);
  struct Row {
    const char* name;
    int set;
    bool ok;
    int sel;
  } rows[] = {{"select", 3, true, 3}, {"past the end", 20, false, 3}, {"below -1", -2, false, 3},
              {"last", 19, true, 19}, {"clear", -1, true, -1},        {"first", 0, true, 0}};
  // A refused index leaves the selection as it was, and -1 clears it.
  for (auto& r : rows) {
    EXPECT_EQ(list->SetCurSel(r.set), r.ok) << r.name;
    EXPECT_EQ(list->GetCurSel(), r.sel) << r.name;
  }
  // An item put before the selected one leaves the same item selected.
  list->SetCurSel(3);
  // The arguments are text, image, data and index, and the return value is the index where the
  // item landed. An index of 99 is past the end, so that item is appended at 21.
  EXPECT_EQ(list->AddString(L"first", 2, 7, 0), 0);
  EXPECT_EQ(list->GetCurSel(), 4);
  EXPECT_EQ(list->GetItem(0)->text, L"first");
  EXPECT_EQ(list->GetItem(0)->image, 2);
  EXPECT_EQ(list->AddString(L"last", -1, 9, 99), 21);
  list->SetScrollPos(200, false);
  // DeleteAll also resets the selection to -1 and the scroll range and position to 0.
  list->DeleteAll();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(list->GetScrollMax(), 0);
  EXPECT_EQ(list->GetScrollPos(), 0);
  EXPECT_EQ(list->GetItem(0), nullptr);
}

// An item above the view scrolls to its top, and one below scrolls so its bottom meets the view's.
// Index 7 ends at 160, giving 60, and from 100, index 3 starts at 60, giving 60. Item 4 spans 80
// to 100, so it already fits at 0. An index outside the list leaves the position alone.
TEST(ListBox, EnsureVisibleScrollsAsLittleAsNeeded) {
  struct Row {
    const char* name;
    int start, index, pos;
  } rows[] = {
      {"already in view", 0, 2, 0},     {"below the view", 0, 7, 60},
      {"above the view", 100, 3, 60},   {"the last", 0, 19, 300},
      {"partly above", 50, 2, 40},      {"partly below", 0, 4, 0},
      {"before the first", 40, -1, 40}, {"past the last", 40, 20, 40},
  };
  for (auto& r : rows) {
    TestTree tree(kList, 200, 200);
    tk::SListBox* list = Filled(tree, 20);
    ASSERT_NE(list, nullptr);
    list->SetScrollPos(r.start, false);
    list->EnsureVisible(r.index);
    EXPECT_EQ(list->GetScrollPos(), r.pos) << r.name;
  }
}

TEST(ListBox, MouseTracksTheHotItemSelectsAndClicks) {
  TestTree tree(kList, 200, 200);
  tk::SListBox* list = Filled(tree, 20);
  ASSERT_NE(list, nullptr);
  int commands = 0;
  list->Subscribe(tk::EVT_CMD, [&](tk::EventArgs*) {
    ++commands;
    return true;
  });
  // A y of 25 falls in row 1. An x of 97 lies in the 6-pixel bar from 94 to 100, so no item is
  // hit.
  EXPECT_EQ(list->HitItem({10, 25}), 1);
  EXPECT_EQ(list->HitItem({97, 25}), -1);  // the bar
  list->OnMouseMove({10, 45});
  EXPECT_EQ(list->GetHotItem(), 2);
  list->OnMouseLeave();
  EXPECT_EQ(list->GetHotItem(), -1);

  auto click = [&](POINT down, POINT up) {
    list->OnLButtonDown(down);
    list->OnLButtonUp(up);
    list->OnClick();  // the host calls it for a release inside the window
  };
  // Pressing and releasing on row 0 selects it and raises one EVT_CMD.
  click({10, 5}, {10, 8});
  EXPECT_EQ(list->GetCurSel(), 0);
  EXPECT_EQ(commands, 1);
  click({10, 25}, {10, 45});  // released on another item: selected, no command
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(commands, 1);
  // A press on the track below the thumb scrolls one view height of 100. Afterwards y 25 hits row
  // (100 + 25) / 20 = 6.
  click({97, 90}, {97, 90});  // the track: a page down, no selection
  EXPECT_EQ(list->GetScrollPos(), 100);
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(list->HitItem({10, 25}), 6);  // scrolled

  TestTree few(kList, 200, 200);
  tk::SListBox* short3 = Filled(few, 3);
  // Three items fill only 0 to 60, so a press at 90 selects nothing.
  short3->OnLButtonDown({10, 90});  // below the last item
  short3->OnLButtonUp({10, 90});
  EXPECT_EQ(short3->GetCurSel(), -1);
}

TEST(ListBox, ItemLooksByState) {
  struct Row {
    const char* name;
    const wchar_t* attrs;
    // Row 0 takes colorItemBkgnd and row 3 takes colorItemBkgnd2. Row 2 shows the hot colour only
    // with hotTrack. Under itemSkin, the skin's state images replace these colours.
    unsigned looks[4];  // rows 0 to 3: row 1 selected, row 2 under the mouse
  } rows[] = {
      {"colours with hot tracking",
       L"hotTrack='1' colorItemBkgnd='#FFFFFF' colorItemBkgnd2='#EEEEEE' "
       L"colorItemSelBkgnd='#0000FF' colorItemHotBkgnd='#00FF00'",
       {0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFEEEEEE}},
      {"colours without hot tracking",
       L"colorItemBkgnd='#FFFFFF' colorItemBkgnd2='#EEEEEE' colorItemSelBkgnd='#0000FF' "
       L"colorItemHotBkgnd='#00FF00'",
       {0xFFFFFFFF, 0xFF0000FF, 0xFFFFFFFF, 0xFFEEEEEE}},
      {"item skin states",
       L"hotTrack='1' itemSkin='#button' colorItemSelBkgnd='#FFFFFF'",
       {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
  };
  for (auto& r : rows) {
    TestTree tree(std::wstring(L"<listbox name='list' pos='0,0' size='100,100' itemHeight='20' ") +
                      r.attrs + L"/>",
                  100, 100);
    auto* list = tree.root.FindChildByName2<tk::SListBox>(L"list");
    ASSERT_NE(list, nullptr) << r.name;
    for (int i = 0; i < 4; ++i)
      list->AddString(L"");
    list->SetCurSel(1);
    // y 50 lies in row 2, which makes it the hot item.
    list->OnMouseMove({50, 50});
    tk::RenderTarget rt(100, 100);
    rt.Clear();
    tree.root.PaintTree(rt);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(rt.PixelAt(50, i * 20 + 10), r.looks[i]) << r.name << " row " << i;
    // Four rows end at 80, so y 90 stays cleared.
    EXPECT_EQ(rt.PixelAt(50, 90), 0u) << r.name;  // no item there
  }
}

TEST(ListBox, ItemIconsFromTheIconSkin) {
  struct Row {
    const char* name;
    const wchar_t* attrs;
    int image;
    POINT probe;
    unsigned pixel;
  } rows[] = {
      // 10-pixel cells: by default a sixth of the row in, centred.
      {"image 2 at the default place", L"", 2, {5, 30}, 0xFF0000FF},
      {"image 1", L"", 1, {12, 34}, 0xFF00FF00},
      {"no image", L"", -1, {5, 30}, 0u},
      {"placed by icon-x and icon-y", L"icon-x='20' icon-y='2'", 3, {25, 23}, 0xFFFFFF00},
      {"icon-x leaves the default place", L"icon-x='20' icon-y='2'", 3, {5, 30}, 0u},
  };
  for (auto& r : rows) {
    TestTree tree(std::wstring(L"<listbox name='list' pos='0,0' size='100,100' itemHeight='20' "
                               L"iconSkin='#cells' ") +
                      r.attrs + L"/>",
                  100, 100);
    auto* list = tree.root.FindChildByName2<tk::SListBox>(L"list");
    ASSERT_NE(list, nullptr) << r.name;
    list->AddString(L"");
    // The image index picks a 10 x 10 cell of #cells, and -1 draws no icon.
    list->AddString(L"", r.image);  // the second row: 20 to 40
    tk::RenderTarget rt(100, 100);
    rt.Clear();
    tree.root.PaintTree(rt);
    EXPECT_EQ(rt.PixelAt(r.probe.x, r.probe.y), r.pixel) << r.name;
  }
}

}  // namespace
