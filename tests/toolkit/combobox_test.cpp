/*
 * Drives tk::SComboBox, as laid out in T_LISTS inside a hidden host window, by sending mouse and
 * key messages straight to the host and to the drop-down popup. ListsHost records each selection
 * change the host receives. OpenHost creates and lays out the window and opens the list with a
 * click. The tests cover items read from the layout, SetCurSel events, the popup's place, choosing
 * and closing, capture, owners destroyed during use, and layout errors.
 */
#include <gtest/gtest.h>

#include "message_pump.h"
#include "test_app.h"
#include "toolkit/combo_dropdown.h"
#include "toolkit/combobox.h"
#include "toolkit/host.h"

namespace {

LPARAM At(int x, int y) {
  return MAKELPARAM(x, y);
}

// Records the selection changes that reach the host.
struct ListsHost : tk::SHostWnd {
  ListsHost() : tk::SHostWnd(L"LAYOUT:T_LISTS") {}
  bool OnEvent(tk::EventArgs& evt) override {
    if (evt.id == tk::EVT_CB_SELCHANGE)
      changes.push_back(static_cast<tk::EventCBSelChange&>(evt).curSel);
    return true;
  }
  tk::SComboBox* Combo() { return GetRoot()->FindChildByName2<tk::SComboBox>(L"combo"); }
  std::vector<int> changes;
};

// A host window with its combo box laid out at {30,35,130,70}.
struct OpenHost {
  OpenHost() {
    TestApp();
    hwnd = host.Create(nullptr, 100, 100, 300, 200);
    host.UpdateNow();  // hidden: a shown window is slow to go under Xvfb
    combo = host.Combo();
  }
  ~OpenHost() { host.DestroyWindow(); }
  // Presses and releases on the combo box: drops the list down.
  HWND Drop() {
    // The point (60,50) lies inside the combo box's {30,35,130,70}.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, At(60, 50));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(60, 50));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, At(60, 50));
    tk::SComboDropDown* popup = combo->GetDropDown();
    return popup ? popup->GetHwnd() : nullptr;
  }
  ListsHost host;
  HWND hwnd = nullptr;
  tk::SComboBox* combo = nullptr;
};

TEST(ComboBox, ItemsAndSelectionFromTheLayout) {
  OpenHost open;
  ASSERT_NE(open.combo, nullptr);
  tk::SComboBox& combo = *open.combo;
  EXPECT_TRUE(combo.IsClass(L"combobox"));
  EXPECT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(combo.GetLBText(2), L"GB");
  // An index past the last item gives empty text instead of failing.
  EXPECT_EQ(combo.GetLBText(3), L"");
  RECT rc = combo.GetWindowRect();
  EXPECT_EQ(rc.top, 35);
  EXPECT_EQ(rc.bottom, 70);                // no height: the parent's height
  EXPECT_TRUE(open.host.changes.empty());  // loading fires nothing
}

TEST(ComboBox, SetCurSelFiresOnEachChange) {
  OpenHost open;
  ASSERT_NE(open.combo, nullptr);
  int subscribed = 0;
  open.combo->Subscribe(tk::EVT_CB_SELCHANGE, [&](tk::EventArgs*) {
    ++subscribed;
    return false;  // the host sees it too
  });
  // Only a different index fires an event: repeating 0 fires nothing, 3 and -2 are refused, and -1
  // clears the selection and fires -1.
  struct Row {
    const char* name;
    int set;
    bool ok;
    std::vector<int> changes;
  } rows[] = {
      {"another item", 0, true, {0}},   {"the same item", 0, true, {}},
      {"past the end", 3, false, {}},   {"below -1", -2, false, {}},
      {"no selection", -1, true, {-1}}, {"the last", 2, true, {2}},
  };
  // Each row clears the recorded changes first, so they show only that call's events. The
  // subscriber's count must end equal to their sum, 3.
  int fired = 0;
  for (auto& r : rows) {
    open.host.changes.clear();
    EXPECT_EQ(open.combo->SetCurSel(r.set), r.ok) << r.name;
    EXPECT_EQ(open.host.changes, r.changes) << r.name;
    fired += static_cast<int>(r.changes.size());
  }
  EXPECT_EQ(subscribed, fired);
  EXPECT_EQ(open.combo->GetCurSel(), 2);
}

TEST(ComboBox, ListDropsDownUnderTheBoxAndAChoiceClosesIt) {
  OpenHost open;
  ASSERT_NE(open.combo, nullptr);
  HWND popup = open.Drop();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  // The popup is a layered window owned by the host, not a child of it.
  EXPECT_NE(GetWindowLongW(popup, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), open.hwnd);
  RECT host, wr;
  GetWindowRect(open.hwnd, &host);
  GetWindowRect(popup, &wr);
  // Its left is at the box's left (30) and its top at the box's bottom (70), and it is as wide as
  // the box: 130 - 30 = 100.
  EXPECT_EQ(wr.left, host.left + 30);
  EXPECT_EQ(wr.top, host.top + 70);
  EXPECT_EQ(wr.right - wr.left, 100);
  EXPECT_EQ(wr.bottom - wr.top, 3 * 20 + 4);  // the rows and the root's padding
  tk::SListBox* list = open.combo->GetDropDown()->GetList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(list->GetItem(2)->text, L"GB");

  // The third row lies at 2 + 40 .. 2 + 60 in the popup.
  SendMessageW(popup, WM_MOUSEMOVE, 0, At(50, 52));
  // y 52 minus 2 of padding is 50, and 50 / 20 gives row 2.
  EXPECT_EQ(list->GetHotItem(), 2);
  SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 52));
  SendMessageW(popup, WM_LBUTTONUP, 0, At(50, 52));
  // A choice closes and destroys the popup, and the combo box drops its pointer to it.
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(open.combo->GetDropDown(), nullptr);
  EXPECT_EQ(open.combo->GetCurSel(), 2);
  EXPECT_EQ(open.host.changes, std::vector<int>{2});

  // Open again: the list is made afresh with the new selection.
  popup = open.Drop();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(open.combo->GetDropDown()->GetList()->GetCurSel(), 2);
  SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 52));  // the same item
  SendMessageW(popup, WM_LBUTTONUP, 0, At(50, 52));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(open.host.changes, std::vector<int>{2});  // no change, no event
}

TEST(ComboBox, ListClosesWithoutAChoice) {
  // Presses at x -20 and at y 90 both miss the popup, which is 64 pixels high.
  struct Row {
    const char* name;
    std::function<void(OpenHost&, HWND popup)> act;
  } rows[] = {
      {"press outside",
       [](OpenHost&, HWND popup) { SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(-20, 10)); }},
      {"press below the list",
       [](OpenHost&, HWND popup) { SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 90)); }},
      {"Escape to the focused box",
       [](OpenHost& o, HWND) { SendMessageW(o.hwnd, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"focus moved to another control",
       [](OpenHost& o, HWND) { o.host.SetFocus(o.host.GetRoot()->FindChildByName(L"field")); }},
      {"capture taken by another window", [](OpenHost& o, HWND) { SetCapture(o.hwnd); }},
  };
  // Each row gets its own host, since every action destroys the popup.
  for (auto& r : rows) {
    OpenHost open;
    ASSERT_NE(open.combo, nullptr) << r.name;
    HWND popup = open.Drop();
    ASSERT_NE(popup, nullptr) << r.name;
    // Opening the list hands the capture to the popup while focus stays on the combo box.
    EXPECT_EQ(GetCapture(), popup) << r.name;
    EXPECT_EQ(open.host.GetFocus(), open.combo) << r.name;
    r.act(open, popup);
    EXPECT_FALSE(IsWindow(popup)) << r.name;
    EXPECT_EQ(open.combo->GetDropDown(), nullptr) << r.name;
    EXPECT_EQ(open.combo->GetCurSel(), 1) << r.name;
    EXPECT_TRUE(open.host.changes.empty()) << r.name;
    // Clears any capture the row left, such as SetCapture on the host, before the next host is
    // made.
    ReleaseCapture();
  }
}

TEST(ComboBox, PressInsideKeepsTheCapture) {
  OpenHost open;
  ASSERT_NE(open.combo, nullptr);
  HWND popup = open.Drop();
  ASSERT_NE(popup, nullptr);
  // Pressed on one row and released on another: no choice, still open.
  SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 12));
  SendMessageW(popup, WM_LBUTTONUP, 0, At(50, 32));
  // Lets any posted message run, so a close that was only queued would show.
  PumpMessages(30);
  EXPECT_TRUE(IsWindow(popup));
  EXPECT_EQ(GetCapture(), popup);
  // CloseUp alone closes it, still without a selection event.
  open.combo->CloseUp();
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_TRUE(open.host.changes.empty());
}

TEST(ComboBox, ListGoesWithItsOwners) {
  {
    OpenHost open;
    HWND popup = open.Drop();
    ASSERT_NE(popup, nullptr);
    open.host.DestroyWindow();  // the owner window goes first
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(open.combo->GetDropDown(), nullptr);
  }
  {
    OpenHost open;
    HWND popup = open.Drop();
    ASSERT_NE(popup, nullptr);
    // Destroying the combo box also destroys its popup and gives up the popup's capture.
    ASSERT_TRUE(open.combo->GetParent()->DestroyChild(open.combo));
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_NE(GetCapture(), popup);
  }
  // A selection handler that removes the combo box, and so the popup whose
  // message is still being handled.
  OpenHost open;
  tk::SWindow* row = open.combo->GetParent();
  // The handler uses the sender and a parent captured beforehand, because open.combo must not be
  // used once it has run.
  open.combo->Subscribe(tk::EVT_CB_SELCHANGE, [row](tk::EventArgs* e) {
    row->DestroyChild(e->sender);
    return true;
  });
  HWND popup = open.Drop();
  ASSERT_NE(popup, nullptr);
  SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 12));
  SendMessageW(popup, WM_LBUTTONUP, 0, At(50, 12));
  EXPECT_FALSE(IsWindow(popup));
  // The combo box is gone from the tree even though its popup was still handling the release.
  EXPECT_EQ(open.host.GetRoot()->FindChildByName(L"combo"), nullptr);
}

TEST(ComboBox, LayoutFaultsAreReported) {
  // Clears errors logged by earlier tests, so each row counts exactly its own.
  TestApp().ClearErrors();
  struct Row {
    const char* name;
    const wchar_t* xml;
  } rows[] = {
      {"editable style", L"<combobox dropDown='0'/>"},
      {"unknown list attribute", L"<combobox><liststyle itemHight='20'/></combobox>"},
      {"bad list value", L"<combobox><liststyle itemHeight='tall'/></combobox>"},
      {"bad drop-down value", L"<combobox><dropdown padding='x'/></combobox>"},
      {"unknown item element", L"<combobox><items><entry/></items></combobox>"},
      {"unknown item attribute", L"<combobox><items><item txt='a'/></items></combobox>"},
      {"bad inset", L"<combobox inset='a,b,c'/>"},
  };
  for (auto& r : rows) {
    tk::SWindow root;
    // Each fault makes CreateChildren fail and logs exactly one error.
    EXPECT_FALSE(root.CreateChildren(r.xml)) << r.name;
    EXPECT_EQ(TestApp().Errors().size(), 1u) << r.name;
    TestApp().ClearErrors();
  }
}

}  // namespace
