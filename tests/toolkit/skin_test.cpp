/*
 * Tests skins and resource providers over the shared TestApp: picking an image variant by scale,
 * resizing skin-sized windows, state cells, strict loading of skin XML, and how providers lend or
 * copy bytes. Every test in the process shares one application, so recorded errors are cleared
 * before and after the tests that count them. Two local IResProvider types feed the provider
 * manager and the system-skin loader.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_app.h"
#include "toolkit/resources.h"
#include "toolkit/skin.h"

namespace {

TEST(Skins, ScaleVariantPicked) {
  // Variants at 100, 150 and 200: exact, else the next larger, else the largest.
  struct Row {
    // 125 has no variant of its own and takes the next larger, 150, which is 60 wide. 175 takes
    // 200. 250 and 300 are above every variant and take the largest, 200.
    int scale, width;
  } rows[] = {{100, 40}, {125, 60}, {150, 60}, {175, 80}, {200, 80}, {250, 80}, {300, 80}};
  for (auto& r : rows) {
    auto* skin = dynamic_cast<tk::SSkinImgList*>(TestApp().Skins().Get(L"#cells", r.scale));
    ASSERT_NE(skin, nullptr) << r.scale;
    ASSERT_NE(skin->GetImage(), nullptr) << r.scale;
    EXPECT_EQ(skin->GetImage()->Width(), r.width) << "scale " << r.scale;
  }
  EXPECT_EQ(TestApp().Skins().Get(L"#nosuch", 100), nullptr);
}

TEST(Skins, SkinSizedWindowsFollowTheScale) {
  // The cells are 10 px at 100 %, 15 at 150 and 20 at 200: a variant made for
  // another scale is resized to the window's.
  struct Row {
    // At 125 the 150 variant's 15-pixel cell is resized to 12.5, which rounds to 13. At 250 and
    // 300 the 200 variant's 20 pixels become 25 and 30.
    int scale, side;
  } rows[] = {{100, 10}, {125, 13}, {150, 15}, {200, 20}, {250, 25}, {300, 30}};
  for (auto& r : rows) {
    TestTree tree(L"<img name='i' skin='#cells'/><check name='c' skin='#cells'/>", 200, 200,
                  r.scale);
    ASSERT_TRUE(tree.created);
    RECT img = tree.Rect(L"i"), check = tree.Rect(L"c");
    EXPECT_EQ(img.right - img.left, r.side) << "scale " << r.scale;
    EXPECT_EQ(img.bottom - img.top, r.side) << "scale " << r.scale;
    EXPECT_EQ(check.right - check.left, r.side) << "check box at scale " << r.scale;
  }
}

TEST(Skins, StateCells) {
  // At 150 % each cell is 15 pixels square and state n starts at 15 × n. The checked states 4 and
  // 5 fall back to cells 0 and 1, and state 9 is expected on cell 1.
  auto* skin = dynamic_cast<tk::SSkinImgList*>(TestApp().Skins().Get(L"cells", 150));
  ASSERT_NE(skin, nullptr);
  struct Row {
    const char* name;
    int state;
    LONG left;
  } rows[] = {{"normal", 0, 0},       {"hover", 1, 15},         {"pushed", 2, 30},
              {"disabled", 3, 45},    {"checked normal", 4, 0}, {"checked hover", 5, 15},
              {"out of range", 9, 15}};
  for (auto& r : rows) {
    RECT cell = skin->StateRect(r.state);
    EXPECT_EQ(cell.left, r.left) << r.name;
    EXPECT_EQ(cell.right - cell.left, 15) << r.name;
    EXPECT_EQ(cell.bottom, 15) << r.name;
  }
}

TEST(Skins, ClampState) {
  EXPECT_EQ(tk::ClampState(2, 3), 2);
  EXPECT_EQ(tk::ClampState(3, 3), 0);  // disabled without a disabled cell
  EXPECT_EQ(tk::ClampState(6, 4), 2);  // checked pushed without checked cells
  // With eight cells, the checked-pushed state 6 keeps a cell of its own.
  EXPECT_EQ(tk::ClampState(6, 8), 6);
  // A negative state gives the normal cell, 0.
  EXPECT_EQ(tk::ClampState(-1, 4), 0);
}

TEST(Skins, StrictAttributesAndCount) {
  TestApp().ClearErrors();
  // Five definitions, one of them good. r2's "red" is not a colour the parser takes, r3's image is
  // missing, <fancy> is no skin class and wobble is no attribute of gradation. Each failure
  // records an error and its skin is left out, so only r1 loads.
  int loaded = TestApp().LoadSkins(
      "<skin><colorrect name='r1' normal='#FF0000'/><colorrect name='r2' normal='red'/>"
      "<imglist name='r3' src='png:nosuch'/><fancy name='r4'/><gradation name='r5' "
      "colorFrom='#000000' colorTo='#FFFFFF' wobble='1'/></skin>",
      L"test skins");
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(TestApp().Errors().size(), 4u);
  EXPECT_NE(TestApp().Skins().Get(L"#r1", 100), nullptr);
  EXPECT_EQ(TestApp().Skins().Get(L"#r2", 100), nullptr);
  // Cleared so that later tests counting errors start from none.
  TestApp().ClearErrors();
}

// System skins from a provider of their own; images come from the same provider.
struct SystemResources final : tk::IResProvider {
  // Answers the system-skin XML from the string and passes every other name, images included, to
  // the module provider.
  bool Load(const std::wstring& typeAndName, std::vector<char>& out) const override {
    if (typeAndName != L"XML:SYS_XML_SKIN")
      return pe.Load(typeAndName, out);
    // The caller receives its own copy of the bytes.
    out.assign(xml.begin(), xml.end());
    return true;
  }
  HICON LoadIcon(const std::wstring&, int) const override { return nullptr; }
  std::string xml;
  tk::SResProviderPE pe;
};

// Resources held in memory: copied out, never lent.
struct MemoryResources final : tk::IResProvider {
  // An exact map lookup, so names here must match in case. An absent name returns false and leaves
  // out untouched.
  bool Load(const std::wstring& typeAndName, std::vector<char>& out) const override {
    auto it = files.find(typeAndName);
    if (it == files.end())
      return false;
    out.assign(it->second.begin(), it->second.end());
    return true;
  }
  HICON LoadIcon(const std::wstring&, int) const override { return nullptr; }
  std::map<std::wstring, std::string> files;
};

TEST(Resources, ModuleLendsTheBytesItLoads) {
  tk::SResProviderPE pe;
  ASSERT_TRUE(pe.Init(GetModuleHandleW(nullptr)));
  std::string_view lent, again;
  std::vector<char> copy;
  // View lends the bytes where they lie in the module. Type and name match without regard to case,
  // as the three spellings of png:cells show.
  ASSERT_TRUE(pe.View(L"png:cells", lent));
  ASSERT_TRUE(pe.Load(L"PNG:Cells", copy));
  EXPECT_EQ(std::string_view(copy.data(), copy.size()), lent);
  ASSERT_TRUE(pe.View(L"Png:CELLS", again));
  EXPECT_EQ(again.data(), lent.data());  // where it lies, not a copy
  EXPECT_FALSE(pe.View(L"png:nosuch", lent));
  // A name without its type is not found.
  EXPECT_FALSE(pe.View(L"cells", lent));
  EXPECT_FALSE(pe.Load(L"png:nosuch", copy));
}

TEST(Resources, FirstProviderThatHasItLendsOrCopies) {
  auto memory = std::make_unique<MemoryResources>();
  memory->files[L"png:cells"] = "shadowed";
  memory->files[L"txt:only"] = "in memory";
  auto pe = std::make_unique<tk::SResProviderPE>();
  pe->Init(GetModuleHandleW(nullptr));
  tk::ResProviderMgr mgr;
  // Providers are asked in the order they were added. Memory comes first, so its "png:cells" hides
  // the module's.
  mgr.Add(std::move(memory));
  mgr.Add(std::move(pe));
  struct Row {
    const wchar_t* name;
    bool found;
    const char* copied;  // null: lent
  } rows[] = {{L"png:cells", true, "shadowed"},
              {L"txt:only", true, "in memory"},
              {L"png:cells_150", true, nullptr},
              {L"png:nosuch", false, nullptr}};
  for (const auto& r : rows) {
    std::string_view lent;
    std::vector<char> copy;
    // For a found name only one of the outputs is filled: a copy from memory leaves lent null, and
    // a view from the module leaves copy empty.
    ASSERT_EQ(mgr.Find(r.name, lent, copy), r.found) << testing::PrintToString(r.name);
    if (!r.found)
      continue;
    if (r.copied) {
      EXPECT_EQ(lent.data(), nullptr) << testing::PrintToString(r.name);
      EXPECT_EQ(std::string(copy.begin(), copy.end()), r.copied);
    } else {
      EXPECT_GT(lent.size(), 8u) << testing::PrintToString(r.name);
      EXPECT_TRUE(copy.empty());
    }
  }
}

TEST(Skins, SystemSkinsAreLoadedAsStrictlyAsOthers) {
  SystemResources provider;
  provider.pe.Init(GetModuleHandleW(nullptr));
  provider.xml =
      "<skin>\n<imglist name='_sys_cells' src='png:cells' states='4'/>\n"
      "<colorrect name='_sys_bad' normal='#FF0000' wobble='1'/>\n<fancy name='_sys_x'/>\n</skin>";
  TestApp().ClearErrors();
  // It returns false because two definitions fail, yet the good _sys_cells still loads.
  EXPECT_FALSE(TestApp().LoadSystemNamedResource(&provider));
  EXPECT_NE(TestApp().Skins().Get(L"#_sys_cells", 100), nullptr);
  EXPECT_EQ(TestApp().Skins().Get(L"#_sys_bad", 100), nullptr);
  std::vector<std::wstring> expected = {
      L"XML:SYS_XML_SKIN line 3: unknown attribute \"wobble\" on <colorrect>",
      L"XML:SYS_XML_SKIN line 4: unknown skin class <fancy>"};
  EXPECT_EQ(TestApp().Errors(), expected);
  TestApp().ClearErrors();
}

TEST(Skins, ColorRectBorderByStateAndPill) {
  auto* skin = TestApp().Skins().Get(L"#ring", 100);
  ASSERT_NE(skin, nullptr);
  struct Row {
    const char* name;
    int state;
    unsigned edge;
  } rows[] = {{"normal border", 0, 0xFFFF0000},
              {"hover border", 1, 0xFF0000FF},
              {"pushed falls back to normal", 2, 0xFFFF0000}};
  for (auto& r : rows) {
    tk::RenderTarget rt(40, 20);
    skin->Draw(rt, {0, 0, 40, 20}, r.state, 100);
    // #ring draws a red border when normal and a blue one on hover, and pushed falls back to
    // normal. Inside it is white, and the rounded corner is left transparent (alpha 0).
    EXPECT_EQ(rt.PixelAt(20, 0), r.edge) << r.name;  // top edge, middle
    EXPECT_EQ(rt.PixelAt(20, 10), 0xFFFFFFFFu) << r.name;
    EXPECT_EQ(rt.PixelAt(0, 0) >> 24, 0u) << r.name;  // rounded away: a pill
  }
}

// A border is drawn inside the skin's rectangle: what lies outside it is
// not repainted when the window moves or changes state.
TEST(Skins, ColorRectBorderStaysInsideItsRectangle) {
  auto* skin = TestApp().Skins().Get(L"#ring", 100);
  ASSERT_NE(skin, nullptr);
  const RECT rc{5, 5, 45, 25};
  for (int state : {0, 1}) {
    tk::RenderTarget rt(50, 30);
    skin->Draw(rt, rc, state, 100);
    // Counts every nonzero pixel outside rc in a freshly made target, for the normal and hover
    // states.
    int outside = 0;
    for (int y = 0; y < rt.Height(); ++y)
      for (int x = 0; x < rt.Width(); ++x)
        if (!PtInRect(&rc, POINT{x, y}) && rt.PixelAt(x, y) != 0)
          ++outside;
    EXPECT_EQ(outside, 0) << "state " << state;
  }
}

}  // namespace
