// The main window's catalogue view on the real layout: swatches, category
// tabs with their overflow buttons, specification grids and tiles, built from
// small catalogue files written for each test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/format.h"
#include "dialog_finder.h"
#include "engine/catalog.h"
#include "engine/scramble.h"
#include "message_pump.h"
#include "program_app.h"
#include "screen_capture.h"
#include "ui/catalog_view.h"
#include "ui/main_window.h"
#include "ui_named_ids.h"

namespace {

// A catalogue data file in a fresh folder, removed afterwards.
class CatalogFolder {
 public:
  // The static counter and the process id make each folder name unique, even when several folders
  // are made in one run.
  explicit CatalogFolder(const std::string& json) {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = FormatString(L"{}lumidor_catalog_{}_{}", std::wstring(temp), GetCurrentProcessId(),
                         ++counter);
    std::filesystem::create_directories(path_);
    // The file starts with the four bytes of kCatalogMagic in memory order. The JSON follows after
    // being passed in place through DescrambleBuffer, so the file holds the transformed bytes
    // rather than the readable text.
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &kCatalogMagic, 4);
    std::string payload = json;
    DescrambleBuffer(payload.data(), static_cast<unsigned>(payload.size()));
    bytes += payload;
    // CREATE_ALWAYS replaces any older file. The folder path, not the file's, is what
    // BuildCategoryTabs takes.
    HANDLE file = CreateFileW((path_ + L"\\categories.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  // The error_code form keeps a failed removal from throwing out of the destructor.
  ~CatalogFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// `count` categories named C0, C1, ... with one 295 by 413 specification each.
std::string Categories(int count) {
  // For a count of 0 this gives {"categories":[]}, a valid catalogue with no tabs.
  std::string json = "{\"categories\":[";
  for (int i = 0; i < count; ++i) {
    json += (i ? "," : "") + std::string("{\"name\":\"C") + std::to_string(i) +
            "\",\"group\":1,\"specs\":[{\"name\":\"S\",\"width\":295,\"height\":413}]}";
  }
  return json + "]}";
}

// Category 0: three plain specifications; 1: group 11 with long and short
// descriptions; 2: no specifications; 3: one with a colour without a swatch.
const char kMixed[] = R"({"categories":[
  {"name":"证件照","group":1,"specs":[
    {"name":"一寸","width":295,"height":413,"bgc":"638cce","cover_crop":true},
    {"name":"二寸","width":413,"height":579,"showmm":true},
    {"name":"签证","width":354,"height":472,"bgc":"ffffff","method":105,"desc":"X","selected":true}]},
  {"name":"考试","group":11,"specs":[
    {"name":"长","width":300,"height":400,"desc":"一二三四五六七八九十一二三四五六七八九十一二三四五"},
    {"name":"短","width":300,"height":400,"desc":"一二三四五六七八九十一二三四五六七八九十一二三四"}]},
  {"name":"空","group":1,"specs":[]},
  {"name":"其他","group":1,"specs":[{"name":"abc","width":100,"height":200,"bgc":"abcdef"}]}
]})";

// Names of the direct children in their layout order, so a test compares both the set and the
// order.
std::vector<std::wstring> ChildNames(const tk::SWindow* box) {
  std::vector<std::wstring> names;
  for (const auto& child : box->Children())
    names.push_back(child->GetName());
  return names;
}

// Returns an empty name for a null window or one without a skin, so comparisons on missing
// controls fail instead of crashing.
std::wstring SkinOf(const tk::SWindow* w) {
  return w && w->GetSkin() ? w->GetSkin()->Name() : L"";
}

// Makes the window and its swatches, with the catalogue view's boxes cached
// and the panels enabled as initialisation does; the catalogue is the test's.
bool Prepare(ux::Main& window) {
  // Gives false when there is no application object or the window cannot be made; callers stop the
  // test there.
  if (!ProgramApp() || !window.Create(nullptr))
    return false;
  window.root = window.GetRoot();
  // These boxes are cached before any build, because the builders fetch them with Get. Without
  // box_spec, grid creation fails, as AFailedControlStopsTheBuild shows.
  for (int id : {ux::id::box_color, ux::id::box_category, ux::id::box_spec, ux::id::box_settings,
                 ux::id::box_search})
    window.Cache(id);
  window.EnablePanels();
  return window.BuildColorSwatches(window.Get(ux::id::box_color));
}

// Destroys the window and drops the quit message the application window posts.
void Close(ux::Main& window) {
  window.DestroyWindow();
  MSG msg;
  // Removes every pending WM_QUIT on this thread, so a later message loop in the same test run is
  // not ended by one that was left over.
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

class MainCatalog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Prepare(main));
    box = main.Get(ux::id::box_category);
    specs = main.Get(ux::id::box_spec);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(specs, nullptr);
  }
  void TearDown() override { Close(main); }
  bool Build(const std::string& json) {
    // The folder lives only for this call, so BuildCategoryTabs must read the file before it
    // returns.
    CatalogFolder folder(json);
    return main.BuildCategoryTabs(box, folder.Path());
  }
  tk::SWindow* Find(const std::wstring& name) { return main.GetRoot()->FindChildByName(name); }
  void Click(const std::wstring& name) {
    tk::SWindow* w = Find(name);
    ASSERT_NE(w, nullptr) << testing::PrintToString(name);
    // Fires the command directly, without mouse messages, so no layout or visible window is
    // needed.
    w->FireCommand();
  }

  ux::Main main;
  tk::SWindow* box = nullptr;
  tk::SWindow* specs = nullptr;
};

TEST_F(MainCatalog, SwatchesAreBuiltOnce) {
  tk::SWindow* colors = main.Get(ux::id::box_color);
  ASSERT_NE(colors, nullptr);
  const std::vector<std::wstring> names = {L"rb_bgc_transparent", L"rb_bgc_ffffff",
                                           L"rb_bgc_638cce", L"rb_bgc_d74532", L"rb_bgc_palette"};
  EXPECT_EQ(ChildNames(colors), names);
  const wchar_t* images[] = {L"img_color_transparent", L"circle_ffffff", L"circle_638cce",
                             L"circle_d74532", L"img_color_palette"};
  for (size_t i = 0; i < names.size(); ++i) {
    // GetChild is indexed from 1 here: child i + 1 is names[i]. Each swatch's own child 1 holds
    // its image skin.
    tk::SWindow* swatch = colors->GetChild(i + 1);
    EXPECT_EQ(SkinOf(swatch), L"rb_bgc0") << i;
    EXPECT_EQ(SkinOf(swatch->GetChild(1)), images[i]) << i;
    // Only the first swatch has no left margin; each later one is 4 from its neighbour.
    EXPECT_EQ(swatch->margin.left.value, i == 0 ? 0 : 4) << i;
  }
  EXPECT_EQ(main.colorRadio.group, L"rb_bgc");
  EXPECT_EQ(main.colorRadio.built, 1);
  EXPECT_TRUE(main.colorRadio.checkedKey.empty());
  // A second build returns true but adds nothing, so the count stays 5; a null box gives false.
  EXPECT_TRUE(main.BuildColorSwatches(colors));  // built once
  EXPECT_EQ(colors->GetChildrenCount(), 5u);
  EXPECT_FALSE(main.BuildColorSwatches(nullptr));
}

TEST_F(MainCatalog, TabsAndOverflowButtons) {
  struct Row {
    int categories;
    std::vector<std::wstring> children;
    bool hasMore;
  } rows[] = {
      {0, {}, false},
      {3, {L"rb_category_0", L"rb_category_1", L"rb_category_2"}, false},
      {8,
       {L"rb_category_0", L"rb_category_1", L"rb_category_2", L"rb_category_3", L"rb_category_4",
        L"rb_category_5", L"rb_category_6", L"rb_category_7"},
       false},
      {9,
       {L"rb_category_0", L"rb_category_1", L"rb_category_2", L"rb_category_3", L"rb_category_4",
        L"rb_category_5", L"rb_category_6", L"rb_category_more", L"rb_category_7", L"rb_category_8",
        L"rb_category_hide"},
       true},
  };
  for (auto& r : rows) {
    ux::Main window;
    ASSERT_TRUE(Prepare(window));
    tk::SWindow* tabs = window.Get(ux::id::box_category);
    CatalogFolder folder(Categories(r.categories));
    ASSERT_TRUE(window.BuildCategoryTabs(tabs, folder.Path())) << r.categories;
    EXPECT_EQ(ChildNames(tabs), r.children) << r.categories;
    EXPECT_EQ(window.hasMore, r.hasMore) << r.categories;
    EXPECT_EQ(window.catalogue.size(), static_cast<size_t>(r.categories));
    // Each tab knows its category; each category has its grid.
    for (const auto& child : tabs->Children()) {
      const std::wstring& name = child->GetName();
      if (name == L"rb_category_more" || name == L"rb_category_hide")
        continue;
      // A tab's user data is its category index, and its name and text are built from that index.
      EXPECT_EQ(name, FormatString(L"rb_category_{}", child->GetUserData()));
      EXPECT_EQ(child->GetWindowText(), FormatString(L"C{}", child->GetUserData()));
    }
    // box_spec gets one grid per category. These categories each have a specification, so the grid
    // count equals the category count.
    EXPECT_EQ(window.Get(ux::id::box_spec)->GetChildrenCount(), static_cast<size_t>(r.categories));
    if (r.categories > 0) {
      EXPECT_EQ(window.categoryRadio.checkedKey, L"rb_category_0") << r.categories;
      EXPECT_EQ(SkinOf(tabs->GetChild(1)), L"rb_category1");
      EXPECT_TRUE(window.GetRoot()->FindChildByName(L"rb_spec_0")->IsVisible());
    }
    Close(window);
  }
}

TEST_F(MainCatalog, RowsCollapseAndExpand) {
  struct Row {
    const char* name;
    int categories;
    unsigned perRow;
    bool expand;
    int height;  // dp
    // Each height is 36 dp for one row plus 44 dp for each further row. For example, 9 expanded at
    // 4 a row is 9 tabs and 2 buttons, 3 rows, 124 dp; 11 expanded is 13 items, 4 rows, 168 dp.
    // Ten in rows of 6 fit in 2 rows, so nothing collapses and neither button shows.
    bool expanded, moreShown, hideShown;
  } rows[] = {
      {"8 in rows of 4", 8, 4, false, 80, true, false, false},
      {"9 collapsed", 9, 4, false, 80, false, true, false},
      {"9 expanded", 9, 4, true, 124, true, false, true},
      {"11 expanded counts both buttons", 11, 4, true, 168, true, false, true},
      {"10 in rows of 6 cannot collapse", 10, 6, false, 80, true, false, false},
      {"3 in rows of 6", 3, 6, false, 36, true, false, false},
  };
  for (auto& r : rows) {
    ux::Main window;
    ASSERT_TRUE(Prepare(window));
    tk::SWindow* tabs = window.Get(ux::id::box_category);
    CatalogFolder folder(Categories(r.categories));
    ASSERT_TRUE(window.BuildCategoryTabs(tabs, folder.Path())) << r.name;
    window.SetCategoriesExpanded(r.expand, r.perRow);
    EXPECT_EQ(window.perRow, r.perRow) << r.name;
    EXPECT_EQ(window.categoriesExpanded, r.expanded) << r.name;
    ASSERT_TRUE(tabs->height.has_value());
    EXPECT_EQ(tabs->height->value, r.height) << r.name;
    EXPECT_TRUE(tabs->height->dp) << r.name;
    if (tk::SWindow* more = tabs->FindChildByName(L"rb_category_more")) {
      EXPECT_EQ(more->IsVisible(), r.moreShown) << r.name;
      EXPECT_EQ(tabs->FindChildByName(L"rb_category_hide")->IsVisible(), r.hideShown) << r.name;
    } else {
      EXPECT_FALSE(r.moreShown || r.hideShown) << r.name;
    }
    Close(window);
  }
}

TEST_F(MainCatalog, OverflowButtonsToggleTheRows) {
  ASSERT_TRUE(Build(Categories(9)));
  main.SetCategoriesExpanded(false, 4);
  // SetCategoriesExpanded stores both heights, 2 rows and 3 rows here. The buttons then only
  // switch between them.
  EXPECT_EQ(main.collapsedHeight, 80u);
  EXPECT_EQ(main.expandedHeight, 124u);
  Click(L"rb_category_more");
  EXPECT_TRUE(main.categoriesExpanded);
  EXPECT_EQ(box->height->value, 124);
  EXPECT_FALSE(Find(L"rb_category_more")->IsVisible());
  EXPECT_TRUE(Find(L"rb_category_hide")->IsVisible());
  Click(L"rb_category_hide");
  EXPECT_FALSE(main.categoriesExpanded);
  EXPECT_EQ(box->height->value, 80);
  EXPECT_TRUE(Find(L"rb_category_more")->IsVisible());
}

TEST_F(MainCatalog, GridsAndTiles) {
  ASSERT_TRUE(Build(kMixed));
  // No grid for the category without specifications.
  EXPECT_EQ(ChildNames(specs),
            (std::vector<std::wstring>{L"rb_spec_0", L"rb_spec_1", L"rb_spec_3"}));
  struct GridRow {
    const wchar_t* name;
    ULONG_PTR group;
    int columns;
    bool visible;
  } grids[] = {
      {L"rb_spec_0", 1, 3, true}, {L"rb_spec_1", 11, 2, false}, {L"rb_spec_3", 1, 3, false}};
  for (auto& g : grids) {
    tk::SWindow* grid = Find(g.name);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetUserData(), g.group) << testing::PrintToString(std::wstring(g.name));
    EXPECT_EQ(grid->columnCount, g.columns) << testing::PrintToString(std::wstring(g.name));
    EXPECT_EQ(grid->IsVisible(), g.visible) << testing::PrintToString(std::wstring(g.name));
  }

  // In these rows the millimetre figures equal pixels × 25.4 / 300 rounded to the nearest whole
  // number. For example, 295 gives 24.98, so 25, and 200 gives 16.93, so 17.
  const std::wstring head3 = L"规格：签证\n像素：354*472px\n毫米：30*40mm";
  struct TileRow {
    const wchar_t* name;
    int category, spec;
    int width, height;  // dp
    std::wstring first, second;
    int secondHeight;
    std::wstring tips;
  } tiles[] = {
      {L"rb_spec_0_0", 0, 0, 114, 60, L"一寸", L"295*413px", 16,
       L"规格：一寸\n像素：295*413px\n毫米：25*35mm\n颜色：蓝色"},
      {L"rb_spec_0_1", 0, 1, 114, 60, L"二寸", L"35*49mm", 16,
       L"规格：二寸\n像素：413*579px\n毫米：35*49mm"},
      {L"rb_spec_0_2", 0, 2, 114, 60, L"签证", L"X", 16,
       head3 + L"\n颜色：白色\n审核：是\n范围：X"},
      {L"rb_spec_1_0", 1, 0, 176, 64, L"长", L"一二三四五六七八九十一二三四五六七八九十一二三四...",
       32, L"规格：长\n像素：300*400px\n毫米：25*34mm"},
      {L"rb_spec_1_1", 1, 1, 176, 64, L"短", L"一二三四五六七八九十一二三四五六七八九十一二三四",
       16, L"规格：短\n像素：300*400px\n毫米：25*34mm"},
      {L"rb_spec_3_0", 3, 0, 114, 60, L"abc", L"100*200px", 16,
       L"规格：abc\n像素：100*200px\n毫米：8*17mm\n颜色：#abcdef"},
  };
  for (auto& t : tiles) {
    const std::string name = testing::PrintToString(std::wstring(t.name));
    tk::SWindow* tile = Find(t.name);
    ASSERT_NE(tile, nullptr) << name;
    // A tile's user data is the address of its specification inside main.catalogue, so that vector
    // must not move its elements while the tiles exist.
    EXPECT_EQ(tile->GetUserData(),
              reinterpret_cast<ULONG_PTR>(&main.catalogue[t.category].specs[t.spec]))
        << name;
    EXPECT_EQ(tile->width->value, t.width) << name;
    EXPECT_EQ(tile->height->value, t.height) << name;
    EXPECT_EQ(SkinOf(tile), L"rb_spec0") << name;
    EXPECT_EQ(tile->GetToolTipText(), t.tips) << name;
    tk::SWindow* first = tile->FindChildByID(1);
    tk::SWindow* second = tile->FindChildByID(2);
    ASSERT_TRUE(first && second) << name;
    EXPECT_EQ(first->GetWindowText(), t.first) << name;
    EXPECT_EQ(second->GetWindowText(), t.second) << name;
    EXPECT_EQ(second->height->value, t.secondHeight) << name;
    // Two lines end the tile without a bottom filler.
    EXPECT_EQ(tile->GetChildrenCount(), t.secondHeight == 32 ? 3u : 4u) << name;
  }
  // defaultSpec is the specification marked "selected" in the file, category 0 specification 2 of
  // kMixed.
  EXPECT_TRUE(main.defaultSpec.has);
  EXPECT_EQ(main.defaultSpec.category, 0);
  EXPECT_EQ(main.defaultSpec.spec, 2);
  EXPECT_EQ(main.specRadio.built, 2);
}

TEST_F(MainCatalog, TabClicksSwitchTheGrids) {
  ASSERT_TRUE(Build(kMixed));
  struct Row {
    const wchar_t* tab;
    const wchar_t* visibleGrid;  // null: none
  } rows[] = {
      {L"rb_category_1", L"rb_spec_1"}, {L"rb_category_1", L"rb_spec_1"},  // again: no change
      {L"rb_category_2", nullptr},      {L"rb_category_3", L"rb_spec_3"},
      {L"rb_category_0", L"rb_spec_0"},
  };
  for (auto& r : rows) {
    const std::string name = testing::PrintToString(std::wstring(r.tab));
    Click(r.tab);
    EXPECT_EQ(main.categoryRadio.checkedKey, r.tab) << name;
    for (const auto& child : box->Children()) {
      const bool checked = child->GetName() == r.tab;
      EXPECT_EQ(SkinOf(child.get()), checked ? L"rb_category1" : L"rb_category0")
          << name << " " << testing::PrintToString(child->GetName());
    }
    for (const auto& grid : specs->Children()) {
      const bool shown = r.visibleGrid && grid->GetName() == r.visibleGrid;
      EXPECT_EQ(grid->IsVisible(), shown) << name << " " << testing::PrintToString(grid->GetName());
    }
  }
}

// Without any specification the tile set never gets its group: a checked tab
// takes its look but is not remembered, so tabs pile up looking checked.
TEST_F(MainCatalog, TabsWithoutAnyGridAreNotRemembered) {
  // Neither category has a specs key, so no grid and no tile is made.
  ASSERT_TRUE(Build(R"({"categories":[{"name":"A","group":1},{"name":"B","group":1}]})"));
  EXPECT_EQ(specs->GetChildrenCount(), 0u);
  EXPECT_TRUE(main.specRadio.group.empty());
  Click(L"rb_category_1");
  EXPECT_TRUE(main.categoryRadio.checkedKey.empty());
  EXPECT_EQ(SkinOf(Find(L"rb_category_0")), L"rb_category1");
  EXPECT_EQ(SkinOf(Find(L"rb_category_1")), L"rb_category1");
}

TEST_F(MainCatalog, TileClicksMoveTheCheck) {
  ASSERT_TRUE(Build(kMixed));
  Click(L"rb_spec_0_0");
  // Tile clicks do nothing until initialised is set, so the first click is lost.
  EXPECT_TRUE(main.specRadio.checkedKey.empty());  // ignored before initialisation
  main.initialised = true;
  Click(L"rb_spec_0_0");
  Click(L"rb_spec_0_2");
  EXPECT_EQ(main.specRadio.checkedKey, L"rb_spec_0_2");
  EXPECT_EQ(main.GetSelectedSpec(), &main.catalogue[0].specs[2]);
  struct Row {
    const wchar_t* tile;
    const wchar_t* skin;
    tk::Color first, second;
  } rows[] = {
      {L"rb_spec_0_0", L"rb_spec0", 0xFF444444, 0xFF888888},
      {L"rb_spec_0_2", L"rb_spec1", 0xFF3388FF, 0xFF3388FF},
  };
  for (auto& r : rows) {
    tk::SWindow* tile = Find(r.tile);
    const std::string name = testing::PrintToString(std::wstring(r.tile));
    EXPECT_EQ(SkinOf(tile), r.skin) << name;
    EXPECT_EQ(tile->FindChildByID(1)->GetTextColor(), r.first) << name;
    EXPECT_EQ(tile->FindChildByID(2)->GetTextColor(), r.second) << name;
  }
  // Clearing the set as opening a photo does.
  main.specRadio.onUnchecked(main.specRadio.find(main.specRadio.checkedKey));
  EXPECT_TRUE(main.specRadio.checkedKey.empty());
  EXPECT_EQ(main.GetSelectedSpec(), nullptr);
}

TEST_F(MainCatalog, SwatchClicksSetTheColour) {
  ASSERT_TRUE(Build(kMixed));
  RequestSet& settings = main.photoSession.engine.settings;
  struct Row {
    const char* name;
    const wchar_t* selectTile;  // checked first; null: none
    const wchar_t* swatch;
    int sourceId;
    const wchar_t* colour;
    bool cover;
    std::uint32_t selector;
  } rows[] = {
      {"white without specification", nullptr, L"rb_bgc_ffffff", 0, L"ffffff", true, 7},
      {"white again", nullptr, L"rb_bgc_ffffff", 0, L"ffffff", true, 7},
      {"another colour than the specification's", L"rb_spec_0_0", L"rb_bgc_ffffff", 0, L"ffffff",
       true, 0},
      {"the specification's own colour brings its stamp", L"rb_spec_0_2", L"rb_bgc_ffffff", 0,
       L"ffffff", false, 105},
      {"specification without colour", L"rb_spec_0_1", L"rb_bgc_d74532", 0, L"d74532", false, 7},
      {"applied by a specification", L"rb_spec_0_0", L"rb_bgc_transparent", SPEC_COLOR_SOURCE_ID,
       L"unchanged", false, 7},
  };
  main.initialised = true;
  for (auto& r : rows) {
    if (r.selectTile)
      Click(r.selectTile);
    else if (!main.specRadio.checkedKey.empty())
      main.specRadio.onUnchecked(main.specRadio.find(main.specRadio.checkedKey));
    // After the tile, which applies its specification.
    settings.background.colour = L"unchanged";
    settings.crop.cover = false;
    settings.stamp.selector = 7;
    tk::SWindow* swatch = Find(r.swatch);
    ASSERT_NE(swatch, nullptr) << r.name;
    tk::EventCmd evt(swatch);
    if (r.sourceId)
      evt.idFrom = r.sourceId;
    // OnColorClick gives false in every row, checked or not.
    EXPECT_FALSE(main.OnColorClick(&evt)) << r.name;
    EXPECT_EQ(main.colorRadio.checkedKey, r.swatch) << r.name;
    for (const auto& other : main.Get(ux::id::box_color)->Children()) {
      EXPECT_EQ(SkinOf(other.get()), other.get() == swatch ? L"rb_bgc1" : L"rb_bgc0")
          << r.name << " " << testing::PrintToString(other->GetName());
    }
    EXPECT_EQ(settings.background.colour, r.colour) << r.name;
    EXPECT_EQ(settings.crop.cover, r.cover) << r.name;
    EXPECT_EQ(settings.stamp.selector, r.selector) << r.name;
  }
}

TEST_F(MainCatalog, SwatchClicksWithoutAUsableNameDoNothing) {
  tk::SWindow unnamed, oneUnderscore;
  oneUnderscore.SetAttribute(L"name", L"rb_bgc", true);
  RequestSet& settings = main.photoSession.engine.settings;
  settings.background.colour = L"unchanged";
  // A null sender, a window without a name, and one named only "rb_bgc", with nothing after the
  // group, all leave the colour and the check untouched.
  for (tk::SWindow* w : {static_cast<tk::SWindow*>(nullptr), &unnamed, &oneUnderscore}) {
    tk::EventCmd evt(w);
    EXPECT_FALSE(main.OnColorClick(&evt));
  }
  EXPECT_FALSE(main.OnColorClick(nullptr));
  EXPECT_EQ(settings.background.colour, L"unchanged");
  EXPECT_TRUE(main.colorRadio.checkedKey.empty());
}

// Catalogue texts are escaped into the markup: they show as they stand.
TEST_F(MainCatalog, MarkupCharactersInTextsShowAsTheyStand) {
  ASSERT_TRUE(Build(R"({"categories":[{"name":"A\"&<B>'","group":11,"specs":[
    {"name":"<S> & \"T\"","width":1,"height":1,"desc":"x<y>&amp;"},
    {"name":"U","width":1,"height":1,"desc":"&&&&&&&&&&&&&&&&&&&&&&&&&"}]}]})"));
  EXPECT_EQ(Find(L"rb_category_0")->GetWindowText(), L"A\"&<B>'");
  tk::SWindow* tile = Find(L"rb_spec_0_0");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->FindChildByID(1)->GetWindowText(), L"<S> & \"T\"");
  EXPECT_EQ(tile->FindChildByID(2)->GetWindowText(), L"x<y>&amp;");
  // The line rule counts the characters, not their escapes: 25 of them wrap.
  tk::SWindow* second = Find(L"rb_spec_0_1")->FindChildByID(2);
  // Twenty-five '&' are cut like 25 other characters, though each would be five characters once
  // escaped, so the limit counts the text itself.
  EXPECT_EQ(second->GetWindowText(), std::wstring(24, L'&') + L"...");
  EXPECT_EQ(second->height->value, 32);
}

// A control that cannot be made stops the build at once; what was made stays,
// and the tabs are not built a second time.
TEST_F(MainCatalog, AFailedControlStopsTheBuild) {
  ux::Main window;
  ASSERT_NE(window.Create(nullptr), nullptr);
  window.root = window.GetRoot();
  // There is no Prepare here, so there are no swatches and no panels. Only box_category is cached,
  // so the first tab is made and then its grid fails.
  window.Cache(ux::id::box_category);  // no box_spec: the first grid fails
  tk::SWindow* tabs = window.Get(ux::id::box_category);
  CatalogFolder folder(Categories(3));
  EXPECT_FALSE(window.BuildCategoryTabs(tabs, folder.Path()));
  EXPECT_EQ(ChildNames(tabs), std::vector<std::wstring>{L"rb_category_0"});
  // The second call returns true and adds nothing, because the tabs count as built after the first
  // attempt.
  EXPECT_TRUE(window.BuildCategoryTabs(tabs, folder.Path()));
  EXPECT_EQ(tabs->GetChildrenCount(), 1u);
  Close(window);
}

// One category of `specs` specifications: the largest grid a catalogue makes.
std::string OneCategory(size_t specs) {
  std::string json = "{\"categories\":[{\"name\":\"C\",\"group\":1,\"specs\":[";
  for (size_t s = 0; s < specs; ++s)
    json += (s ? "," : "") + std::string("{\"name\":\"S\",\"width\":295,\"height\":413}");
  return json + "]}]}";
}

// The work at start grows with the catalogue as a line does: the build of a
// quarter, a half and the whole of the largest catalogue in one grid, with the
// time per tile printed (a figure to compare, not a bound: timings under load
// vary).
TEST_F(MainCatalog, LargestCatalogueBuildsEveryTile) {
  // The three sizes come from integer division, so the quarter and the half round down when
  // kMaxCatalogSpecs is not a multiple of 4.
  for (size_t count : {kMaxCatalogSpecs / 4, kMaxCatalogSpecs / 2, kMaxCatalogSpecs}) {
    ux::Main window;
    ASSERT_TRUE(Prepare(window));
    CatalogFolder folder(OneCategory(count));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(window.BuildCategoryTabs(window.Get(ux::id::box_category), folder.Path()));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Tiles are counted across all grids; one category gives one grid holding them all.
    size_t tiles = 0;
    for (const auto& grid : window.Get(ux::id::box_spec)->Children())
      tiles += grid->GetChildrenCount();
    EXPECT_EQ(tiles, count);
    std::printf("catalogue of %zu specifications: %.0f ms, %.1f us a tile\n", count, ms,
                1000 * ms / static_cast<double>(count));
    Close(window);
  }
}

TEST_F(MainCatalog, MissingOrBrokenCatalogue) {
  CatalogFolder broken("not json");
  // Bad text, a missing folder and a null box all give false and add no child to the box.
  EXPECT_FALSE(main.BuildCategoryTabs(box, broken.Path()));
  EXPECT_FALSE(main.BuildCategoryTabs(box, L"Z:\\no\\such\\folder"));
  EXPECT_FALSE(main.BuildCategoryTabs(nullptr, broken.Path()));
  EXPECT_EQ(box->GetChildrenCount(), 0u);
}

TEST_F(MainCatalog, SizeClassesResizeTheGrids) {
  ASSERT_TRUE(Build(kMixed));
  struct Row {
    ux::SizeClass sizeClass;
    int columns0, width0, columns1, width1;
  } rows[] = {{2, 4, 123, 3, 168}, {1, 3, 114, 2, 176}, {3, 4, 123, 3, 168}};
  for (auto& r : rows) {
    main.ApplySizeClass(r.sizeClass);
    EXPECT_EQ(Find(L"rb_spec_0")->columnCount, r.columns0) << int(r.sizeClass);
    EXPECT_EQ(Find(L"rb_spec_0_2")->width->value, r.width0) << int(r.sizeClass);
    EXPECT_EQ(Find(L"rb_spec_1")->columnCount, r.columns1) << int(r.sizeClass);
    EXPECT_EQ(Find(L"rb_spec_1_0")->width->value, r.width1) << int(r.sizeClass);
    EXPECT_EQ(main.perRow, r.sizeClass == 1 ? 4 : 6) << int(r.sizeClass);
  }
}

// Initialisation loads the catalogue from the data folder beside the program:
// in the tests the shipped one. The first tab is checked and its grid shown.
TEST(MainCatalogStart, FirstTabIsCheckedAfterInitialisation) {
  ASSERT_NE(ProgramApp(), nullptr);
  ux::Main window;
  ASSERT_NE(window.Create(nullptr), nullptr);
  // WM_INITDIALOG is sent directly, which runs the initialisation without a modal loop.
  SendMessageW(window.GetHwnd(), WM_INITDIALOG, 0, 0);
  EXPECT_TRUE(window.initialised);
  ASSERT_FALSE(window.catalogue.empty());
  EXPECT_EQ(window.categoryRadio.checkedKey, L"rb_category_0");
  tk::SWindow* root = window.GetRoot();
  EXPECT_EQ(SkinOf(root->FindChildByName(L"rb_category_0")), L"rb_category1");
  ASSERT_NE(root->FindChildByName(L"rb_spec_0"), nullptr);
  EXPECT_TRUE(root->FindChildByName(L"rb_spec_0")->IsVisible());
  // After initialisation no colour and no specification is checked, even though the first tab is.
  EXPECT_TRUE(window.colorRadio.checkedKey.empty());
  EXPECT_TRUE(window.specRadio.checkedKey.empty());
  EXPECT_EQ(window.perRow, 4);
  Close(window);
}

// A press and release of the left button at a point of the window's client.
void ClickAt(HWND hwnd, POINT pt) {
  // The point is in the window's client coordinates, which is also what a toolkit control's
  // GetWindowRect gives in CentreOf. The messages are sent rather than posted, so the click is
  // handled before ClickAt returns.
  const LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

POINT CentreOf(const tk::SWindow* w) {
  const RECT& rc = w->GetWindowRect();
  return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Clicks with the mouse on the window shown: the texts inside a tile let the
// click through to the tile. A capture is saved for a look.
TEST_F(MainCatalog, MouseClicksReachTilesThroughTheirTexts) {
  ASSERT_TRUE(Build(kMixed));
  main.initialised = true;
  // The size class, the show and UpdateNow lay the controls out, so their rectangles hold real
  // positions before the clicks.
  main.ApplySizeClass(1);
  main.ShowWindow(SW_SHOWNORMAL);
  main.UpdateNow();
  tk::SWindow* tile = Find(L"rb_spec_0_1");
  // The click lands on the tile's second text, not the tile itself, yet the tile becomes checked.
  ClickAt(main.GetHwnd(), CentreOf(tile->FindChildByID(2)));
  EXPECT_EQ(main.specRadio.checkedKey, L"rb_spec_0_1");
  ClickAt(main.GetHwnd(), CentreOf(Find(L"rb_category_1")));
  EXPECT_EQ(main.categoryRadio.checkedKey, L"rb_category_1");
  ClickAt(main.GetHwnd(), CentreOf(Find(L"rb_spec_1_0")->FindChildByID(1)));
  EXPECT_EQ(main.specRadio.checkedKey, L"rb_spec_1_0");
  main.UpdateNow();
  // Lets the window paint before it is captured for the saved image.
  PumpMessages(300);
  RECT wr;
  GetWindowRect(main.GetHwnd(), &wr);
  ScreenCapture capture(wr);
  EXPECT_TRUE(capture.Save(std::wstring(L"" LUMIDOR_SCREENSHOT_DIR) + L"/wnd_main_catalog.png"));
}

// Catalogue texts reach the window as they are, also when they read like
// the toolkit's references to its value tables, or like markup.
TEST_F(MainCatalog, TextsThatLookLikeReferencesStayAsTheyAre) {
  ASSERT_TRUE(Build(R"({"categories":[{"name":"@string/title","group":1,"specs":[
    {"name":"@string/nope","width":295,"height":413,"desc":"@color/none"},
    {"name":"<b>&amp;\"","width":295,"height":413}]}]})"));
  EXPECT_EQ(Find(L"rb_category_0")->GetWindowText(), L"@string/title");
  tk::SWindow* tile = Find(L"rb_spec_0_0");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->FindChildByID(1)->GetWindowText(), L"@string/nope");
  EXPECT_EQ(tile->FindChildByID(2)->GetWindowText(), L"@color/none");
  // rfind from position 0 returning 0 tests that the tooltip starts with this line.
  EXPECT_EQ(tile->GetToolTipText().rfind(L"规格：@string/nope\n", 0), 0u);
  EXPECT_EQ(Find(L"rb_spec_0_1")->FindChildByID(1)->GetWindowText(), L"<b>&amp;\"");

  // Chosen with the mouse, it titles the preview.
  main.Cache(ux::id::tx_spec);
  main.initialised = true;
  main.ApplySizeClass(1);
  main.UpdateNow();
  ClickAt(main.GetHwnd(), CentreOf(tile));
  EXPECT_EQ(main.specRadio.checkedKey, L"rb_spec_0_0");
  tk::SWindow* title = main.Get(ux::id::tx_spec);
  // The title joins the specification's name and description with one space, each as it stands.
  EXPECT_EQ(title->GetWindowText(), L"@string/nope @color/none");
  EXPECT_EQ(title->GetParent()->GetToolTipText(), L"@string/nope @color/none");
}

// Types the red, green and blue values (when given) into the colour dialog
// and presses `button`.
std::function<void(HWND)> ColorAnswer(int button, const wchar_t* const* rgb) {
  // Captures by value, because the answer runs later, while the dialog is open. rgb points to the
  // caller's array, which must outlive the test row. The three values go, in order, to the
  // controls numbered from 706.
  return [=](HWND dialog) {
    for (int i = 0; rgb && i < 3; ++i)
      SendDlgItemMessageW(dialog, 706 + i, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rgb[i]));
    // Posting WM_COMMAND with the button's id as wParam acts as a press of that button.
    PostMessageW(dialog, WM_COMMAND, button, 0);
  };
}

TEST_F(MainCatalog, PaletteSwatchAsksForAColour) {
  RequestSet& settings = main.photoSession.engine.settings;
  tk::SWindow* palette = Find(L"rb_bgc_palette");
  ASSERT_NE(palette, nullptr);
  const wchar_t* custom[3] = {L"26", L"43", L"60"};
  struct Row {
    const char* name;
    int button;
    const wchar_t** rgb;
    const wchar_t* tips;
    const wchar_t* checked;
    const wchar_t* colour;
  } rows[] = {
      {"cancelled", IDCANCEL, nullptr, L"", L"", L"unchanged"},
      {"first time black", IDOK, nullptr, L"#000000", L"rb_bgc_palette", L"#000000"},
      {"a colour typed in", IDOK, custom, L"#1A2B3C", L"rb_bgc_palette", L"#1A2B3C"},
      {"starts on the last colour", IDOK, nullptr, L"#1A2B3C", L"rb_bgc_palette", L"#1A2B3C"},
      {"cancel keeps the check", IDCANCEL, nullptr, L"", L"rb_bgc_palette", L"unchanged"},
  };
  for (auto& r : rows) {
    settings.background.colour = L"unchanged";
    DialogAnswerer answer(ColorAnswer(r.button, r.rgb));
    palette->FireCommand();  // the dialog runs modally here, about 2 s under Wine
    // Finish is true only if a dialog appeared and was answered while FireCommand ran.
    EXPECT_TRUE(answer.Finish()) << r.name << ": the colour dialog showed";
    EXPECT_EQ(palette->GetToolTipText(), r.tips) << r.name;
    EXPECT_EQ(main.colorRadio.checkedKey, r.checked) << r.name;
    EXPECT_EQ(settings.background.colour, r.colour) << r.name;
  }
}

}  // namespace
