// The search box of the main window, on the real layout with the shipped
// catalogue: matching, the drop-down list, keys, hover texts and choosing.
#include <gtest/gtest.h>

#include <memory>

#include "message_pump.h"
#include "program_app.h"
#include "run_later.h"
#include "toolkit/richedit.h"
#include "toolkit/scrollview.h"
#include "ui/listbox_ex.h"
#include "ui/main_window.h"
#include "ui_named_ids.h"

namespace {

// Each row says whether ContainsNoCase should find the needle in the text. Only the text's case is
// folded: the lower-case needle "cet" matches "CET", but the upper-case needle "CET" does not. An
// empty needle matches any text, even an empty one. "cb" is not found in "abcab", because only a
// contiguous run counts.
TEST(Search, ContainsNoCase) {
  struct Row {
    const wchar_t* text;
    const wchar_t* needle;
    bool expected;
  } rows[] = {
      {L"英语四六级CET", L"cet", true},
      {L"英语四六级CET", L"", true},
      {L"", L"", true},
      {L"CE", L"cet", false},
      {L"英语四六级CET", L"CET", false},  // the needle is taken
                                          // as it is
      {L"美国签证", L"签证", true},
      {L"abcab", L"cab", true},
      {L"abcab", L"cb", false},
  };
  // The failure message names the row by both of its strings.
  for (const Row& r : rows)
    EXPECT_EQ(ux::ContainsNoCase(r.text, r.needle), r.expected)
        << testing::PrintToString(std::wstring(r.text)) << " / "
        << testing::PrintToString(std::wstring(r.needle));
}

// SearchItemData packs a hit into one list item value, with the category in the top eight bits and
// the spec in the low 24. For example, {3, 7} gives (3 << 24) | 7, and {255, 0xFFFFFE} gives
// 0xFFFFFFFE, which is -2 as a signed value. Category 256 needs a ninth bit, so it gives -1, and
// so does spec 0xFFFFFF.
TEST(Search, ItemDataOfAHit) {
  struct Row {
    std::uint32_t category, spec;
    std::int32_t expected;
  } rows[] = {
      {0, 0, 0},    {3, 7, (3 << 24) | 7}, {255, 0xFFFFFE, static_cast<std::int32_t>(0xFFFFFFFE)},
      {256, 0, -1}, {0, 0xFFFFFF, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ux::SearchItemData({r.category, r.spec}), r.expected) << r.category << "/" << r.spec;
}

// Builds a fully initialised main window for each test and keeps the search edit and its result
// list at hand.
class SearchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal ASSERT in SetUp skips the test body, but TearDown still runs, so window_ may be null
    // there.
    ASSERT_NE(ProgramApp(), nullptr);
    window_ = std::make_unique<ux::Main>();
    ASSERT_NE(window_->Create(nullptr), nullptr);
    // Sending WM_INITDIALOG by hand runs the window's initialisation synchronously; `initialised`
    // confirms that it finished.
    SendMessageW(window_->GetHwnd(), WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(window_->initialised);
    edit_ = window_->Get(ux::id::ed_search);
    list_ = window_->Get<SListBoxEx>(ux::id::ls_search_result);
    // Type, Key and the list checks dereference both pointers, so a missing control stops the test
    // here instead.
    ASSERT_TRUE(edit_ && list_);
  }
  void TearDown() override {
    if (window_ != nullptr)  // null when set-up stopped before making it
      window_->OnClose();
    // Pumping lets the close finish. The loop then removes every WM_QUIT left in the queue, so
    // later pumps in this process are not ended by it.
    PumpMessages(50);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // The edit gets focus first because focus is what widens the search box. The tests read the list
  // right after Type without pumping, so setting the text is expected to run the search at once.
  void Type(const std::wstring& text) {
    window_->SetFocus(edit_);
    edit_->SetWindowText(text);
  }
  // Fires a key-down event straight at the edit's handlers instead of through the Win32 queue, so
  // the key has taken effect when Key returns.
  void Key(UINT key) {
    tk::EventKeyDown evt(edit_, key, 0);
    edit_->FireEvent(evt);
  }
  // Goes through window_->Get, which returns only cached controls, so only ids that initialisation
  // caches can be passed here.
  bool Visible(int id) { return window_->Get(id)->IsVisible(); }
  // Resolves each hit by indexing catalogue[category].specs[spec], so the hits must come from this
  // window's current catalogue.
  std::vector<std::wstring> Names(const std::vector<ux::SearchHit>& hits) {
    std::vector<std::wstring> names;
    for (auto& h : hits)
      names.push_back(window_->catalogue[h.category].specs[h.spec].name);
    return names;
  }

  std::unique_ptr<ux::Main> window_;
  tk::SWindow* edit_ = nullptr;
  SListBoxEx* list_ = nullptr;
};

TEST_F(SearchWindow, FindsByNameInCatalogueOrderIgnoringCase) {
  EXPECT_TRUE(window_->FindSpecs(L"").empty());
  EXPECT_TRUE(window_->FindSpecs(L" \t\r\n").empty());
  auto cet = window_->FindSpecs(L"cet");
  ASSERT_FALSE(cet.empty());
  // Unlike ContainsNoCase, FindSpecs accepts an upper-case query and trims surrounding whitespace,
  // so both of these give the same count as "cet".
  EXPECT_EQ(window_->FindSpecs(L"CET").size(), cet.size());
  EXPECT_EQ(window_->FindSpecs(L" Cet\t").size(), cet.size());
  auto visas = window_->FindSpecs(L"签证");
  ASSERT_GT(visas.size(), 2u);
  // Compares neighbours in strict (category, spec) order, which also rules out the same hit
  // appearing twice.
  for (size_t i = 1; i < visas.size(); ++i)
    EXPECT_TRUE(visas[i - 1].category < visas[i].category ||
                (visas[i - 1].category == visas[i].category && visas[i - 1].spec < visas[i].spec));
  EXPECT_TRUE(window_->FindSpecs(L"美国 签证").empty()) << "a blank inside counts";
  // The catalogue belongs to this test's own window, so the change ends with the test. The loop
  // checks that a spec with an empty name is never a hit.
  window_->catalogue[0].specs[0].name.clear();  // never listed
  for (const auto& hit : window_->FindSpecs(L"一寸"))
    EXPECT_FALSE(hit.category == 0 && hit.spec == 0);
}

// Box widths are compared in dp, computed as pixels × 100 / scale; for example, 96 px at scale 150
// gives 64 dp.
TEST_F(SearchWindow, FocusWidensAndLeavingCollapsesAndClears) {
  window_->UpdateNow();
  tk::SWindow* box = window_->Get(ux::id::box_search);
  auto widthDp = [&] {
    // Layout runs before the rect is read, so the width reflects the latest focus change.
    window_->UpdateNow();
    const RECT& rc = box->GetWindowRect();
    return (rc.right - rc.left) * 100 / window_->GetScale();
  };
  EXPECT_EQ(widthDp(), 64);
  Type(L"签证");
  // The width changes over pumped messages, not at once. If PumpUntil gives up, the EXPECT below
  // reports the width it last saw.
  PumpUntil([&] { return widthDp() == 178; });
  EXPECT_EQ(widthDp(), 178);
  EXPECT_TRUE(Visible(ux::id::box_search_dropdown));
  EXPECT_GT(list_->GetCount(), 2);
  // Losing focus both collapses the box and empties it: the text is cleared and the drop-down
  // hidden.
  window_->SetFocus(nullptr);
  PumpUntil([&] { return widthDp() == 64; });
  EXPECT_EQ(widthDp(), 64);
  EXPECT_EQ(edit_->GetWindowText(), L"");
  EXPECT_FALSE(Visible(ux::id::box_search_dropdown));
}

TEST_F(SearchWindow, NoHitsShowTheBlankPanel) {
  Type(L"签证");
  ASSERT_GT(list_->GetCount(), 0);
  // The blank panel is hidden while there are hits and shown when a search finds none.
  EXPECT_FALSE(Visible(ux::id::blank_search_result));
  Type(L"zzzz");
  EXPECT_EQ(list_->GetCount(), 0);
  EXPECT_TRUE(Visible(ux::id::blank_search_result));
}

TEST_F(SearchWindow, UpAndDownWrapAround) {
  Type(L"签证");
  int count = list_->GetCount();
  ASSERT_GT(count, 2);
  // With no selection, Enter leaves the selection at -1.
  Key(VK_RETURN);  // no selection: nothing
  EXPECT_EQ(list_->GetCurSel(), -1);
  // From no selection, Up goes to the last row; from the last row, Down wraps to row 0. Two Ups
  // from row 1 pass row 0 and wrap back to the last row.
  Key(VK_UP);
  EXPECT_EQ(list_->GetCurSel(), count - 1);
  Key(VK_DOWN);
  EXPECT_EQ(list_->GetCurSel(), 0);
  Key(VK_DOWN);
  EXPECT_EQ(list_->GetCurSel(), 1);
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(list_->GetCurSel(), count - 1);
  // The trailing blank trims to the same query, but the changed text starts a new search, and that
  // resets the selection.
  Type(L"签证 ");  // a new search clears the selection
  EXPECT_EQ(list_->GetCurSel(), -1);
}

TEST_F(SearchWindow, HoverTextOfAHit) {
  Type(L"CET");
  ASSERT_EQ(list_->GetCount(), 1);
  window_->UpdateNow();
  const RECT rc = list_->GetItemRect(0);
  // The hover event has to fire before OnUpdateToolTip has a hit to describe; the point is 10 px
  // in at the row's vertical middle.
  list_->OnMouseMove({rc.left + 10, (rc.top + rc.bottom) / 2});  // fires the hover event
  auto hit = window_->FindSpecs(L"CET")[0];
  const Spec& spec = window_->catalogue[hit.category].specs[hit.spec];
  tk::ToolTipInfo info;
  // The tooltip point, 5 px below the row top, lies in the same row as the move.
  ASSERT_TRUE(list_->OnUpdateToolTip({rc.left + 10, rc.top + 5}, info));
  std::wstring expected =
      L"分类：" + window_->catalogue[hit.category].name + L"\n规格：" + spec.name;
  // Only the prefix is compared, since the text after it holds the sizes. The find below checks
  // only where the pixel line joins the next labelled line.
  EXPECT_EQ(info.text.substr(0, expected.size()), expected);
  EXPECT_NE(info.text.find(L"px\n毫米："), std::wstring::npos);
}

TEST_F(SearchWindow, EnterChoosesTheSpecificationAndCollapses) {
  // A specification of the ninth category: its tab row opens first.
  window_->SetCategoriesExpanded(false, window_->perRow);
  ASSERT_FALSE(window_->categoriesExpanded);
  Type(L"简历照片");
  ASSERT_EQ(list_->GetCount(), 1);
  // Down selects the only row, index 0, and Enter chooses it. Choosing opens the category row,
  // checks "rb_category_<category>" and "rb_spec_<category>_<spec>", and drops the focus.
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_TRUE(window_->categoriesExpanded);
  EXPECT_EQ(window_->categoryRadio.checkedKey, L"rb_category_8");
  EXPECT_EQ(window_->specRadio.checkedKey, L"rb_spec_8_0");
  EXPECT_EQ(window_->GetFocus(), nullptr);
  EXPECT_EQ(edit_->GetWindowText(), L"");
}

// With the mouse, as a click comes: the press takes the focus from the box
// before the release. A press beside the hits keeps the box open; a click on
// a hit chooses it, and then the box collapses.
TEST_F(SearchWindow, AClickOnAHitChoosesIt) {
  // The letters arrive as WM_CHAR messages after a real click, so they travel the normal input
  // path into the focused edit.
  const HWND hwnd = window_->GetHwnd();
  window_->UpdateNow();
  ClickAt(hwnd, edit_->GetWindowRect());
  ASSERT_EQ(window_->GetFocus(), edit_);
  for (wchar_t c : std::wstring(L"TOEFL"))
    SendMessageW(hwnd, WM_CHAR, c, 0);
  ASSERT_EQ(list_->GetCount(), 1);
  const ux::SearchHit hit = window_->FindSpecs(L"TOEFL")[0];
  PumpUntil([&] {  // the box widens
    window_->UpdateNow();
    const RECT& rc = window_->Get(ux::id::box_search)->GetWindowRect();
    return (rc.right - rc.left) * 100 / window_->GetScale() == 178;
  });

  // The 16 px strip at the bottom of the list lies below its only row. A click there is on the
  // list but not on a hit, so focus, text and drop-down all stay and nothing is chosen.
  RECT beside = list_->GetWindowRect();
  beside.top = beside.bottom - 16;
  ClickAt(hwnd, beside);
  EXPECT_EQ(window_->GetFocus(), edit_);
  EXPECT_EQ(edit_->GetWindowText(), L"TOEFL");
  EXPECT_TRUE(Visible(ux::id::box_search_dropdown));
  EXPECT_TRUE(window_->specRadio.checkedKey.empty());

  // Clicking inside row 0 chooses the hit; the radio keys follow the same "_<category>_<spec>"
  // pattern as with Enter.
  ClickAt(hwnd, list_->GetItemRect(0));
  EXPECT_EQ(window_->specRadio.checkedKey,
            L"rb_spec_" + std::to_wstring(hit.category) + L"_" + std::to_wstring(hit.spec));
  EXPECT_EQ(window_->categoryRadio.checkedKey, L"rb_category_" + std::to_wstring(hit.category));
  EXPECT_NE(window_->GetFocus(), edit_);
  EXPECT_EQ(edit_->GetWindowText(), L"");
  EXPECT_FALSE(Visible(ux::id::box_search_dropdown));
}

// Chooses the last "回执" hit, so the tile is likely far down the grid, then checks that the tile
// ends up inside box_spec's rect.
TEST_F(SearchWindow, ChosenTileIsScrolledIntoView) {
  auto hits = window_->FindSpecs(L"回执");
  ASSERT_FALSE(hits.empty());
  const auto last = hits.back();
  window_->SelectSpec(last.category, last.spec);
  window_->UpdateNow();
  tk::SWindow* tile = window_->GetRoot()->FindChildByName(
      L"rb_spec_" + std::to_wstring(last.category) + L"_" + std::to_wstring(last.spec));
  ASSERT_NE(tile, nullptr);
  // Both rects come from GetWindowRect in the same coordinates, so containment means the tile is
  // fully visible vertically.
  RECT view = window_->Get(ux::id::box_spec)->GetWindowRect(), t = tile->GetWindowRect();
  EXPECT_GE(t.top, view.top);
  EXPECT_LE(t.bottom, view.bottom);
}

}  // namespace
