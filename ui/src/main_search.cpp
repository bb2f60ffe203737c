// The search box over the settings column: it widens on focus, lists the
// specifications whose names contain the query and selects the one chosen.

#include <cwctype>

#include "core/format.h"
#include "engine/units.h"
#include "toolkit/richedit.h"
#include "toolkit/scrollview.h"
#include "ui/catalog_view.h"
#include "ui/helper_ease_out.h"
#include "ui/listbox_ex.h"
#include "ui/main_window.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

// The box animates between these two widths; the expanded one also sizes the drop-down in
// InitSearchBox, so the list lines up under the widened box.
constexpr int kCollapsedWidth = 64;  // dp
constexpr int kExpandedWidth = 178;  // dp
// The rich-edit notification on which the result list is rebuilt; OnSearchChanged ignores every
// other notification code.
constexpr unsigned kEnChange = 0x300;

// Only these four characters are trimmed from the ends of a query in FindSpecs; other whitespace
// stays part of the needle.
bool IsBlank(wchar_t c) {
  return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

// A null sender gives false, so every handler that checks it returns before touching the sender.
bool SentBy(const tk::EventArgs& evt, const wchar_t* className) {
  return evt.sender && evt.sender->IsClass(className);
}

// `w` is `box` or lies inside it.
bool Within(const tk::SWindow* w, const tk::SWindow* box) {
  // Walks up the parent chain from `w`; a null `w` or `box` gives false.
  for (; w && box; w = w->GetParent())
    if (w == box)
      return true;
  return false;
}

}  // namespace

// Packs the category into the top 8 bits and the spec into the low 24, e.g. category 2, spec 5
// gives 0x02000005. Specs above 0xFFFFFE are refused so that category 255 with spec 0xFFFFFF
// cannot pack to -1, the value that marks an item without an index.
std::int32_t SearchItemData(const SearchHit& hit) {
  if (hit.category > 255 || hit.spec > 0xFFFFFE)
    return -1;
  return static_cast<std::int32_t>(hit.category << 24 | hit.spec);
}

// Only `text` is lowered, one character at a time, so the caller must pass a needle that is
// already lower case; an empty needle matches anything.
bool ContainsNoCase(const std::wstring& text, const std::wstring& lowerNeedle) {
  if (lowerNeedle.empty())
    return true;
  if (lowerNeedle.size() > text.size())
    return false;
  // Tries every start position whose window still fits inside `text`.
  for (size_t at = 0; at + lowerNeedle.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < lowerNeedle.size() &&
           static_cast<wchar_t>(std::towlower(text[at + i])) == lowerNeedle[i])
      ++i;
    if (i == lowerNeedle.size())
      return true;
  }
  return false;
}

bool Main::InitSearchBox() {
  // Lays out the search box and its drop-down, then starts it collapsed.
  SetAttribute(id::ref_box_first, L"pos", FormatString(L"[-{}dp,{{}dp", 198, 15), false);
  SetAttribute(id::ref_box_first, L"margin", FormatString(L"0,0,{}dp,0", 20), true);
  SetAttribute(id::box_search_dropdown, L"size", FormatString(L"{}dp,-1", kExpandedWidth), true);
  SetAttribute(id::ls_search_result, L"size", FormatString(L"-2,{}dp", 192), true);
  SetSearchExpanded(false);
  // The animation is created only when absent, so a later call keeps the existing one.
  if (!searchAnimation)
    searchAnimation = new soui::helper::EaseOutWidth(Get(id::box_search));
  return true;
}

void Main::SetSearchExpanded(bool expanded) {
  SetAttribute(id::ed_search, L"skin", FormatString(L"#ed_search{}", expanded), true);
  // Collapsing also clears the query and hides the drop-down, so the next expansion starts empty.
  if (!expanded) {
    SetText(id::ed_search, L"");
    SetVisible(id::box_search_dropdown, false);
  }
  // Expanding takes 200 and collapsing 150 in the animation; without one, the width is set at
  // once.
  int width = expanded ? kExpandedWidth : kCollapsedWidth;
  if (searchAnimation)
    searchAnimation->Start(width, expanded ? 200 : 150);
  else
    SetAttribute(id::box_search, L"size", FormatString(L"{}dp,-1", width), true);
}

// A query that trims to nothing yields no hits. Otherwise hits come in catalogue order, category
// by category, and unnamed specs are skipped.
std::vector<SearchHit> Main::FindSpecs(const std::wstring& query) const {
  std::vector<SearchHit> hits;
  size_t first = 0, last = query.size();
  while (first < last && IsBlank(query[first]))
    ++first;
  while (last > first && IsBlank(query[last - 1]))
    --last;
  if (first == last)
    return hits;
  std::wstring needle = query.substr(first, last - first);
  for (wchar_t& c : needle)
    c = static_cast<wchar_t>(std::towlower(c));
  hits.reserve(catalogue.size() * 2);
  for (std::uint32_t c = 0; c < catalogue.size(); ++c) {
    const auto& specs = catalogue[c].specs;
    for (std::uint32_t s = 0; s < specs.size(); ++s)
      if (!specs[s].name.empty() && ContainsNoCase(specs[s].name, needle))
        hits.push_back({c, s});
  }
  return hits;
}

bool Main::IsValidSpecIndex(std::uint32_t category, std::uint32_t spec) const {
  return category < catalogue.size() && spec < catalogue[category].specs.size();
}

// The drop-down opens even for empty text; the blank placeholder then stands in for the list.
void Main::ShowSearchResults(const std::wstring& text) {
  SetVisible(id::box_search_dropdown, true);
  auto* list = Get<SListBoxEx>(id::ls_search_result);
  std::vector<SearchHit> hits = text.empty() ? std::vector<SearchHit>() : FindSpecs(text);
  if (hits.empty()) {
    if (list)
      list->DeleteAll();
    SetVisible(id::blank_search_result, true);
    return;
  }
  if (!list)
    return;
  list->DeleteAll();
  SetVisible(id::blank_search_result, false);
  // Hits that no longer index the catalogue are left out of the list.
  for (const SearchHit& hit : hits)
    if (IsValidSpecIndex(hit.category, hit.spec))
      list->AddString(catalogue[hit.category].specs[hit.spec].name, -1, SearchItemData(hit));
}

void Main::SelectSpec(std::uint32_t category, std::uint32_t spec) {
  // Both radio groups must be wired up, since their group names build the window names looked up
  // below, e.g. group "g" and category 3 give "g_3".
  if (!categoryRadio.onChecked || categoryRadio.group.empty() || !specRadio.onChecked ||
      specRadio.group.empty())
    return;
  tk::SWindow* tab = root->FindChildByName(FormatString(L"{}_{}", categoryRadio.group, category));
  tk::SWindow* grid = root->FindChildByName(FormatString(L"{}_{}", specRadio.group, category));
  tk::SWindow* tile =
      grid ? grid->FindChildByName(FormatString(L"{}_{}_{}", specRadio.group, category, spec))
           : nullptr;
  if (!tab || !tile)
    return;
  // Tabs from index 7 on sit in the collapsed part of the category list, so that list is expanded
  // before its tab is clicked.
  if (category >= 7 && !categoriesExpanded)
    OnToggleCategories(nullptr);
  tk::EventArgs tabClick(tk::EVT_CMD, tab);
  categoryRadio.Check(&tabClick);
  if (auto* view = Get<tk::SScrollView>(id::box_spec)) {
    // The tile's rectangle is read only after layout. If its top is 40 px above the view's top,
    // the scroll position drops by 40.
    UpdateNow();  // the grid just shown gets its layout
    RECT t = tile->GetWindowRect(), v = view->GetWindowRect();
    int pos = view->GetScrollPos();
    if (t.top < v.top)
      pos += t.top - v.top;
    else if (t.bottom > v.bottom)
      pos += t.bottom - v.bottom;
    view->SetScrollPos(pos, true);
  }
  tk::EventArgs tileClick(tk::EVT_CMD, tile);
  OnSpecClick(&tileClick);
}

void Main::OnSearchSetFocus(tk::EventArgs& evt) {
  if (SentBy(evt, L"edit") && initialised)
    SetSearchExpanded(true);
}

void Main::OnSearchKillFocus(tk::EventArgs& evt) {
  if (!SentBy(evt, L"edit") || !initialised)
    return;
  // A press on the drop-down takes the focus from the box before its click
  // arrives: the box keeps the focus, so that the click finds its hit.
  if (Within(GetCaptureWindow(), Get(id::box_search_dropdown))) {
    SetFocus(evt.sender);
    return;
  }
  SetSearchExpanded(false);
}

void Main::OnSearchChanged(tk::EventArgs& evt) {
  if (!SentBy(evt, L"edit"))
    return;
  // The cast holds because SentBy above has confirmed the sender is the edit.
  auto& notify = static_cast<tk::EventRENotify&>(evt);
  if (notify.iNotify == kEnChange)
    ShowSearchResults(evt.sender->GetWindowText());
}

void Main::OnSearchItemHover(tk::EventArgs& evt) {
  if (!SentBy(evt, L"listboxex"))
    return;
  auto& hover = static_cast<EventLBItemHoverChanged&>(evt);
  auto* list = static_cast<SListBoxEx*>(evt.sender);
  list->SetHoverTip(L"");
  if (hover.newIndex < 0)
    return;
  auto data = static_cast<std::int32_t>(list->GetItemData(hover.newIndex));
  if (data == -1)
    return;
  // Unpacks the value packed by SearchItemData and checks it against the current catalogue before
  // indexing.
  auto c = static_cast<std::uint32_t>(data) >> 24, s = static_cast<std::uint32_t>(data) & 0xFFFFFF;
  if (!IsValidSpecIndex(c, s))
    return;
  const Category& category = catalogue[c];
  const Spec& spec = category.specs[s];
  std::wstring tip =
      FormatString(L"分类：{}\n规格：{}\n像素：{}*{}px\n毫米：{}*{}mm", category.name, spec.name,
                   spec.width, spec.height, PxToMm(spec.width, 300), PxToMm(spec.height, 300));
  list->SetHoverTip(tip + StampTooltipLines(spec));
}

void Main::OnSearchItemClick(tk::EventArgs& evt) {
  if (!SentBy(evt, L"listboxex"))
    return;
  auto& click = static_cast<EventLBItemClick&>(evt);
  auto* list = static_cast<SListBoxEx*>(evt.sender);
  if (click.index < 0)
    return;
  auto data = static_cast<std::int32_t>(list->GetItemData(click.index));
  if (data == -1)
    return;
  list->SetCurSel(click.index);
  SelectSpec(static_cast<std::uint32_t>(data) >> 24, static_cast<std::uint32_t>(data) & 0xFFFFFF);
  // Taking the focus away fires OnSearchKillFocus, which collapses the box.
  if (GetFocus() == Get(id::ed_search))
    SetFocus(nullptr);  // the box collapses
}

void Main::OnSearchKeyDown(tk::EventArgs& evt) {
  if (!SentBy(evt, L"edit"))
    return;
  UINT key = static_cast<tk::EventKeyDown&>(evt).key;
  auto* list = Get<SListBoxEx>(id::ls_search_result);
  if (!list || !list->IsVisible(true))
    return;
  int sel = list->GetCurSel(), count = list->GetCount();
  // Enter replays the click path for the highlighted item; with nothing highlighted it does
  // nothing.
  if (key == VK_RETURN) {
    if (sel < 0)
      return;
    EventLBItemClick click(list, sel);
    OnSearchItemClick(click);
  } else if ((key == VK_UP || key == VK_DOWN) && count > 0) {
    // Selection wraps around: with 3 items, Down from 2 goes to 0, Up from 0 goes to 2, and Down
    // from no selection (-1) goes to 0.
    int next =
        key == VK_DOWN ? (sel + 1 >= count ? 0 : sel + 1) : (sel - 1 < 0 ? count - 1 : sel - 1);
    if (next != sel) {
      list->SetCurSel(next);
      list->EnsureVisible(next);
    }
  }
}

}  // namespace ux
