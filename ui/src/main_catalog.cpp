// The main window's catalogue browser: colour swatches, category tabs with
// their overflow buttons, and one grid of specification tiles per category.
// Every control here is generated at run time: markup is built with
// FormatString from a fixed template, created as children of its box, and
// found again by a name made of the set's group and indexes. The catalogue's
// texts (it may come from the content server) never enter the markup: they
// are set on the controls afterwards, so they reach the window as they are.
// Three radio sets keep which swatch, tab and tile is checked.
#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "core/format.h"
#include "core/paths.h"
#include "core/text.h"
#include "engine/catalog.h"
#include "engine/units.h"
#include "telemetry/events.h"
#include "ui/catalog_view.h"
#include "ui/file_dialogs.h"
#include "ui/global_message.h"
#include "ui/main_window.h"
#include "ui/singleton.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

// Categories whose group equals this value get two-column grids of wider tiles whose second line
// may wrap.
constexpr unsigned kWideTileGroup = 11;
// On wide tiles, a second line longer than this takes two lines.
constexpr size_t kOneLineChars = 24;
constexpr size_t kTabsBeforeMore = 8;  // "更多" takes the eighth cell
constexpr unsigned kTabRowDp = 44;     // a 36 dp row and the 8 dp gap below it

// The swatches' frames, "{}" the group: grey, dark grey on hover, blue pressed;
// the checked one blue.
constexpr wchar_t kSwatchSkins[] =
    L"<skin>"
    L"<colorrect name=\"{}0\" normal=\"rgba(0,0,0,0)\" border=\"#BBBBBB\" "
    L"hover=\"rgba(0,0,0,0)\" borderHover=\"#444444\" pushdown=\"rgba(0,0,0,0)\" "
    L"borderPushdown=\"#3388FF\" borderWidth=\"1dp\" cornerPercent=\"0.5\"/>"
    L"<colorrect name=\"{}1\" border=\"#3388FF\" borderWidth=\"1dp\" cornerPercent=\"0.5\"/>"
    L"</skin>";
// One skin per plain swatch, named circle_ plus its key and filled with the key as a colour.
constexpr wchar_t kCircleSkin[] =
    L"<skin><colorrect name=\"circle_{}\" normal=\"#{}\" cornerPercent=\"0.5\"/></skin>";
// Name, group, extend_left, image prefix, key.
constexpr wchar_t kSwatchMarkup[] =
    L"<window name=\"{}\" skin=\"#{}0\" extend_left=\"{}\" size=\"24dp,24dp\" cursor=\"hand\" "
    L"padding=\"2dp\"><img size=\"-2,-2\" skin=\"#{}{}\" msgTransparent=\"1\"/></window>";

// Name, group.
constexpr wchar_t kTabMarkup[] = L"<imgbtn name=\"{}\" class=\".{}0\"/>";
// Name, group. Hidden overflow buttons take no cell.
constexpr wchar_t kMoreMarkup[] =
    L"<imgbtn name=\"{}\" class=\".{}_expand\" text=\"更多\" display=\"0\"/>";
// Both overflow buttons start without a cell; SetCategoriesExpanded decides which one shows.
constexpr wchar_t kHideMarkup[] =
    L"<imgbtn name=\"{}\" class=\".{}_expand\" text=\"收起\" display=\"0\" show=\"0\"/>";

// The tiles' looks, "{}" the group.
constexpr wchar_t kTileSkins[] =
    L"<skin>"
    L"<colorrect name=\"{}0\" normal=\"rgba(0,0,0,0)\" border=\"#BBBBBB\" hover=\"#E5F0FF\" "
    L"borderHover=\"#3388FF\" pushdown=\"#E5F0FF\" borderPushdown=\"#3388FF\" "
    L"borderWidth=\"1dp\" cornerRadius=\"4dp\"/>"
    L"<colorrect name=\"{}1\" normal=\"#E5F0FF\" border=\"#3388FF\" borderWidth=\"1dp\" "
    L"cornerRadius=\"4dp\"/>"
    L"</skin>";
// Name, columns, show. Hidden grids take no room.
constexpr wchar_t kGridMarkup[] =
    L"<window name=\"{}\" layout=\"gridLayout\" columnCount=\"{}\" interval=\"8dp\" "
    L"display=\"0\" show=\"{}\"/>";
// Tile name, group, width, height; line width, text attributes; line width,
// second-line height, gap, multiLines, extra attribute, text attributes;
// bottom filler. The texts are set afterwards. The parts inside let clicks
// through to the tile.
constexpr wchar_t kTileMarkup[] =
    L"<window name=\"{}\" skin=\"#{}0\" size=\"{}dp,{}dp\" layout=\"vbox\" gravity=\"center\" "
    L"cursor=\"hand\">"
    L"<window weight=\"1\" msgTransparent=\"1\"/>"
    L"<text id=\"1\" size=\"{}dp,16dp\" font=\"bold:1\" colorText=\"#444444\" multiLines=\"0\" "
    L"{} msgTransparent=\"1\"/>"
    L"<text id=\"2\" size=\"{}dp,{}dp\" extend_top=\"{}dp\" colorText=\"#888888\" "
    L"multiLines=\"{}\" {} {} msgTransparent=\"1\"/>"
    L"{}"
    L"</window>";
constexpr wchar_t kTextAttributes[] = L"dotted=\"1\" align=\"center\" colorTextDisable=\"#CCCCCC\"";
// Balances the top filler so a single second line sits centred; two-line tiles leave it out.
constexpr wchar_t kBottomFiller[] = L"<window weight=\"1\" msgTransparent=\"1\"/>";

// The colour dialog's state, kept while the program runs.
COLORREF customColors[16];
// The custom palette is filled with white on first use only, so colours chosen later persist
// between dialogs.
bool customColorsFilled = false;
// Seeds each colour dialog with the last colour chosen.
COLORREF lastCustomColor = 0;

// Serves as keyOf for all three radio sets, so a set's checked key is the control's name.
std::wstring NameOf(tk::SWindow* window) {
  return window ? window->GetName() : std::wstring();
}

// Finds a named window below `box`; null for an empty name.
std::function<tk::SWindow*(const std::wstring&)> FinderBelow(tk::SWindow* box) {
  // A cleared checkedKey therefore finds nothing.
  return
      [box](const std::wstring& key) { return key.empty() ? nullptr : box->FindChildByName(key); };
}

// Two skins of a set; false unless the pool takes exactly both.
bool LoadSetSkins(const wchar_t* templ, const std::wstring& group) {
  tk::SApplication* app = tk::SApplication::Get();
  // Both the format arguments are the group, so the skins are named group0 and group1.
  return app &&
         app->LoadSkins(WStringToMultiByte(FormatString(templ, group, group), CP_UTF8), group) == 2;
}

// Creates one control in `parent` from markup: the child the markup added,
// when it has the name. A search by name would walk every control made
// before it, quadratic over a catalogue's tiles.
tk::SWindow* CreateNamed(tk::SWindow* parent, const std::wstring& markup,
                         const std::wstring& name) {
  // Children are counted from 1, so the one the markup appended sits at before + 1.
  const size_t before = parent->GetChildrenCount();
  if (!parent->CreateChildren(markup) || parent->GetChildrenCount() != before + 1)
    return nullptr;
  tk::SWindow* child = parent->GetChild(before + 1);
  return child->GetName() == name ? child : nullptr;
}

// Example: RGB(51, 136, 255) gives "#3388FF".
std::wstring ColorText(COLORREF color) {
  std::wostringstream text;
  text << L'#' << std::uppercase << std::hex << std::setfill(L'0');
  for (int channel : {GetRValue(color), GetGValue(color), GetBValue(color)})
    text << std::setw(2) << channel;
  return text.str();
}

// The tile's checked or unchecked look; drawn again once.
void SetTileLook(tk::SWindow* tile, bool checked) {
  // The skin names are fixed, so they must match the spec set's group, "rb_spec".
  if (tk::SWindow* first = tile->FindChildByID(1))
    first->SetAttribute(L"colorText", checked ? L"#3388FF" : L"#444444", true);
  if (tk::SWindow* second = tile->FindChildByID(2))
    second->SetAttribute(L"colorText", checked ? L"#3388FF" : L"#888888", true);
  tile->SetAttribute(L"skin", checked ? L"#rb_spec1" : L"#rb_spec0", true);
  tile->Invalidate();
}

}  // namespace

bool Main::BuildColorSwatches(tk::SWindow* box) {
  if (!box)
    return false;
  if (colorRadio.built != 0)
    return true;
  colorRadio.group = L"rb_bgc";
  colorRadio.keyOf = NameOf;
  colorRadio.find = FinderBelow(box);
  // Checking swaps a swatch to the group's "1" skin; unchecking restores "0" and clears the
  // checked key.
  colorRadio.onChecked = [this](tk::SWindow* swatch) {
    if (!swatch)
      return false;
    swatch->SetAttribute(L"skin", FormatString(L"#{}1", colorRadio.group));
    return true;
  };
  colorRadio.onUnchecked = [this](tk::SWindow* swatch) {
    if (!swatch)
      return;
    swatch->SetAttribute(L"skin", FormatString(L"#{}0", colorRadio.group));
    colorRadio.checkedKey.clear();
  };
  colorRadio.built = 1;
  if (!LoadSetSkins(kSwatchSkins, colorRadio.group))
    return false;
  for (size_t i = 0; i < std::size(kSwatchColors); ++i) {
    const std::wstring key = kSwatchColors[i].key;
    // The first and last swatches draw image skins named img_color_ plus the key; the others get a
    // circle skin made from their key.
    const bool image = i == 0 || i + 1 == std::size(kSwatchColors);
    if (!image) {
      tk::SApplication::Get()->LoadSkins(
          WStringToMultiByte(FormatString(kCircleSkin, key, key), CP_UTF8), key);
    }
    // Names take the form rb_bgc_key, so OnColorClick splits at underscores and takes the third
    // piece as the key.
    const std::wstring name = FormatString(L"{}_{}", colorRadio.group, key);
    // Every swatch except the first is set 4 dp from its neighbour.
    const std::wstring markup =
        FormatString(kSwatchMarkup, name, colorRadio.group, i == 0 ? L"0" : L"4dp",
                     image ? L"img_color_" : L"circle_", key);
    tk::SWindow* swatch = CreateNamed(box, markup, name);
    if (!swatch)
      return false;
    swatch->Subscribe(tk::EVT_CMD, [this](tk::EventArgs* e) { return OnColorClick(e); });
  }
  return true;
}

bool Main::OnColorClick(tk::EventArgs* event) {
  tk::SWindow* swatch = event ? event->sender : nullptr;
  if (!swatch || !swatch->IsClass(tk::SWindow::kClassName) || swatch->GetName().empty())
    return false;
  const std::vector<std::wstring> pieces = SplitAtUnderscore(swatch->GetName());
  if (pieces.size() < 3)
    return false;
  std::wstring key = pieces[2];
  // The palette swatch replaces its key with the chosen colour's hex text; a cancelled dialog
  // clears its tip and changes neither the check nor the settings.
  if (key == L"palette") {
    if (!customColorsFilled) {
      std::fill(std::begin(customColors), std::end(customColors), RGB(255, 255, 255));
      customColorsFilled = true;
    }
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = GetHwnd();
    cc.rgbResult = lastCustomColor;
    cc.lpCustColors = customColors;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK | CC_SOLIDCOLOR;
    cc.lpfnHook = ChooseColorHookProc;
    if (!ShowColorDialog(cc)) {
      swatch->SetAttribute(L"tips", L"", true);
      return false;
    }
    lastCustomColor = cc.rgbResult;
    key = ColorText(cc.rgbResult);
    swatch->SetAttribute(L"tips", key, true);
  }
  colorRadio.Check(event);
  // The check runs before this test, so an applied specification still moves the mark.
  if (event->idFrom == SPEC_COLOR_SOURCE_ID)
    return false;  // a specification being applied only moves the check mark
  RequestSet& settings = photoSession.engine.settings;
  settings.background.colour = key;
  // The stamp follows the colour the specification asks for: off for any
  // other, on again for its own while nothing else was changed.
  const Spec* spec = GetSelectedSpec();
  // Only a specification with a colour of its own touches the stamp selector.
  if (spec && !SpecColour(*spec).empty())
    settings.stamp.selector = IsSpecModified(spec) ? 0 : spec->method;
  settings.crop.cover = spec ? spec->cover_crop : true;
  Process(true);
  return false;
}

// The swatches are built first; the catalogue is read from the data folder beside the executable.
bool Main::LoadCatalogView() {
  if (!BuildColorSwatches(Get(id::box_color)))
    return false;
  std::wstring data = GetExeDir();
  if (data.empty())
    return false;
  JoinPath(data, L"data");
  return BuildCategoryTabs(Get(id::box_category), data);
}

// Tabs are named rb_category plus the index and carry that index as user data, which the check
// handlers use to show or hide the grid named rb_spec plus the same index. Once built is set,
// later calls return at once.
bool Main::BuildCategoryTabs(tk::SWindow* box, const std::wstring& dataDir) {
  if (!box)
    return false;
  if (categoryRadio.built != 0)
    return true;
  if (LoadCurrentCatalog(dataDir, catalogue).empty())
    return false;
  categoryRadio.group = L"rb_category";
  categoryRadio.keyOf = NameOf;
  categoryRadio.find = FinderBelow(box);
  categoryRadio.onUnchecked = [this](tk::SWindow* tab) {
    if (!tab)
      return;
    tab->SetAttribute(L"class", FormatString(L".{}0", categoryRadio.group));
    categoryRadio.checkedKey.clear();
    if (specRadio.group.empty())
      return;
    const std::wstring grid = FormatString(L"{}_{}", specRadio.group, tab->GetUserData());
    if (tk::SWindow* w = GetRoot()->FindChildByName(grid))
      w->SetVisible(false);
  };
  categoryRadio.onChecked = [this](tk::SWindow* tab) {
    if (!tab)
      return false;
    tab->SetAttribute(L"class", FormatString(L".{}1", categoryRadio.group));
    if (specRadio.group.empty())
      return false;
    const std::wstring grid = FormatString(L"{}_{}", specRadio.group, tab->GetUserData());
    if (tk::SWindow* w = GetRoot()->FindChildByName(grid))
      w->SetVisible(true);
    return true;
  };
  categoryRadio.built = 1;
  if (catalogue.empty())
    return true;

  const std::wstring& group = categoryRadio.group;
  auto toggle = [this](tk::EventArgs* e) { return OnToggleCategories(e); };
  tk::SWindow* eighth = nullptr;
  tk::SWindow* first = nullptr;
  bool moreMade = false;
  size_t made = 0;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    // Trace for 10 categories: tab 7 fills the eighth cell, and its grid is skipped. At i = 8 it
    // is destroyed, "更多" takes the cell, i steps back to 7, and tab 7 is made again after it with
    // its grid. The hide button follows the last tab.
    if (made == kTabsBeforeMore && !moreMade && eighth) {
      // The eighth cell becomes "更多"; that tab is made again after it.
      box->DestroyChild(eighth);
      eighth = nullptr;
      const std::wstring more = FormatString(L"{}_more", group);
      tk::SWindow* button = CreateNamed(box, FormatString(kMoreMarkup, more, group), more);
      if (!button)
        return false;
      button->Subscribe(tk::EVT_CMD, toggle);
      hasMore = true;
      moreMade = true;
      --i;
      made = kTabsBeforeMore - 1;
    }
    const Category& category = catalogue[i];
    const std::wstring name = FormatString(L"{}_{}", group, i);
    tk::SWindow* tab = CreateNamed(box, FormatString(kTabMarkup, name, group), name);
    if (!tab)
      return false;
    tab->SetWindowText(category.name);
    tab->SetUserData(i);
    tab->Subscribe(tk::EVT_CMD, [this](tk::EventArgs* e) { return OnCategoryClick(e); });
    ++made;
    // With exactly eight categories nothing is skipped and no overflow button is made.
    if (made == kTabsBeforeMore && !eighth) {
      eighth = tab;
      if (!moreMade && catalogue.size() > kTabsBeforeMore)
        continue;
    }
    if (!first)
      first = tab;
    if (!category.specs.empty() &&
        !BuildSpecGrid(Get(id::box_spec), category.specs, static_cast<int>(i), category.group))
      return false;
  }
  if (moreMade) {
    const std::wstring hide = FormatString(L"{}_hide", group);
    tk::SWindow* button = CreateNamed(box, FormatString(kHideMarkup, hide, group), hide);
    if (!button)
      return false;
    button->Subscribe(tk::EVT_CMD, toggle);
  }
  // A synthesised command on the first tab checks it and shows its grid.
  if (first) {
    tk::EventCmd evt(first);
    categoryRadio.Check(&evt);
  }
  return true;
}

// Set-up runs in stages: built 1 installs the handlers and the finder over the first box given,
// and built 2 means the tile skins are loaded. The grid is named rb_spec plus c, its tiles add the
// spec index, and the grid carries the category group as user data.
bool Main::BuildSpecGrid(tk::SWindow* box, const std::vector<Spec>& specs, int c, unsigned group) {
  if (!box)
    return false;
  if (specRadio.built == 0) {
    specRadio.built = 1;
    specRadio.group = L"rb_spec";
    specRadio.keyOf = NameOf;
    specRadio.find = FinderBelow(box);
    specRadio.onUnchecked = [this](tk::SWindow* tile) {
      if (!tile)
        return;
      SetTileLook(tile, false);
      specRadio.checkedKey.clear();
    };
    specRadio.onChecked = [](tk::SWindow* tile) {
      if (!tile)
        return false;
      SetTileLook(tile, true);
      return true;
    };
  }
  if (specRadio.built < 2) {
    if (!LoadSetSkins(kTileSkins, specRadio.group))
      return false;
    specRadio.built = 2;
  }
  if (specs.empty())
    return true;

  const bool wide = group == kWideTileGroup;
  const std::wstring gridName = FormatString(L"{}_{}", specRadio.group, c);
  tk::SWindow* grid =
      CreateNamed(box, FormatString(kGridMarkup, gridName, wide ? 2 : 3, c == 0 ? 1 : 0), gridName);
  if (!grid)
    return false;
  grid->SetUserData(group);

  const int tileWidth = wide ? 176 : 114, tileHeight = wide ? 64 : 60;
  const int lineWidth = wide ? 159 : 90, gap = wide ? 4 : 2;
  for (size_t k = 0; k < specs.size(); ++k) {
    const Spec& s = specs[k];
    std::wstring second = TruncateSpecText(group, s.desc);
    if (second.empty()) {
      const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
      // With no description, the second line shows the size: for example width 295 and height 413
      // give "295*413px".
      second = s.showmm ? FormatString(L"{}*{}{}", PxToMm(w, 300), PxToMm(h, 300), L"mm")
                        : FormatString(L"{}*{}{}", w, h, L"px");
    }
    // A two-line tile gets a 32 dp multi-line second line with 8 dp below it and no bottom filler.
    const bool twoLines = wide && second.size() > kOneLineChars;
    const std::wstring name = FormatString(L"{}_{}_{}", specRadio.group, c, k);
    const std::wstring markup = FormatString(
        kTileMarkup, name, specRadio.group, tileWidth, tileHeight, lineWidth, kTextAttributes,
        lineWidth, twoLines ? 32 : 16, gap, twoLines ? 1 : 0,
        twoLines ? L"extend_bottom=\"8dp\"" : L"", kTextAttributes, twoLines ? L"" : kBottomFiller);
    tk::SWindow* tile = CreateNamed(grid, markup, name);
    tk::SWindow* first = tile ? tile->FindChildByID(1) : nullptr;
    tk::SWindow* secondLine = tile ? tile->FindChildByID(2) : nullptr;
    if (!first || !secondLine)
      return false;
    first->SetWindowText(s.name);
    secondLine->SetWindowText(second);
    // The tile keeps a pointer into the specs vector, so the catalogue must stay unchanged while
    // the tiles exist.
    tile->SetUserData(reinterpret_cast<ULONG_PTR>(&s));
    tile->Subscribe(tk::EVT_CMD, [this](tk::EventArgs* e) { return OnSpecClick(e); });
    tile->SetToolTipText(SpecTooltipText(s));
    // When several specs are marked selected, the last one becomes the default.
    if (s.selected)
      defaultSpec = {true, c, static_cast<int>(k)};
  }
  return true;
}

// Example: 20 categories, 8 per row and an overflow button give 22 cells and 3 rows, so the
// collapsed height is 80 dp and the expanded height 124; the trailing 8 dp gap is dropped. The max
// keeps at least one row.
void Main::SetCategoriesExpanded(bool expanded, unsigned rowTabs) {
  const size_t count = catalogue.size();
  const bool collapsible = hasMore && count > 2 * rowTabs;
  const size_t cells = count + (collapsible ? 2 : 0);
  const unsigned rows =
      cells == 0 || rowTabs == 0
          ? 0
          : static_cast<unsigned>((std::max<size_t>(cells, rowTabs) + rowTabs - 1) / rowTabs);
  perRow = static_cast<unsigned char>(rowTabs);
  collapsedHeight = rows == 0 ? 0 : std::min(rows, 2u) * kTabRowDp - 8;
  expandedHeight = rows == 0 ? 0 : rows * kTabRowDp - 8;
  // A catalogue too short to collapse always shows expanded, with both overflow buttons hidden.
  const bool shown = collapsible ? expanded : true;
  categoriesExpanded = shown;
  tk::SWindow* box = Get(id::box_category);
  if (box)
    box->SetAttribute(L"height", FormatString(L"{}dp", shown ? expandedHeight : collapsedHeight));
  if (!hasMore || !box)
    return;
  tk::SWindow* more = box->FindChildByName(FormatString(L"{}_more", categoryRadio.group));
  tk::SWindow* hide = box->FindChildByName(FormatString(L"{}_hide", categoryRadio.group));
  if (more)
    more->SetVisible(collapsible && !shown);
  if (hide)
    hide->SetVisible(collapsible && shown);
}

bool Main::OnCategoryClick(tk::EventArgs* event) {
  categoryRadio.Check(event);
  return false;
}

bool Main::OnToggleCategories(tk::EventArgs*) {
  // Reuses the row width saved by the last call.
  SetCategoriesExpanded(!categoriesExpanded, perRow);
  return false;
}

// Null until the spec set is built, or while no tile is checked.
const Spec* Main::GetSelectedSpec() const {
  if (!specRadio.find)
    return nullptr;
  tk::SWindow* tile = specRadio.find(specRadio.checkedKey);
  return tile ? reinterpret_cast<const Spec*>(tile->GetUserData()) : nullptr;
}

bool Main::OnSpecClick(tk::EventArgs* event) {
  if (!initialised)
    return false;
  // The tile is checked even with no photo open; the prompt is shown, and the spec is still
  // applied.
  specRadio.Check(event);
  if (!event || !event->sender || !event->sender->IsClass(tk::SWindow::kClassName))
    return false;
  const bool photoOpen = !photoSession.results.sourcePath.empty();
  if (!photoOpen) {
    SingletonT<GlobalMessage>::self().Show(L"#img_dis", L"先打开照片再操作吧", GetHwnd(),
                                           Get(id::box_first));
  }
  const auto* spec = reinterpret_cast<const Spec*>(event->sender->GetUserData());
  // A report goes out only when a photo is open and the spec's id differs from the last one
  // reported.
  if (photoOpen && spec && spec->id > 0 && spec->id != g_lastReportedSpecId) {
    g_lastReportedSpecId = spec->id;
    ReportSpecSelected();
  }
  ApplySpec(spec);
  Process(false);
  return false;
}

}  // namespace ux
