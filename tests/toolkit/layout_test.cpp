/*
 * Checks the layout arithmetic in a table. Each Case gives markup, a scale percent, the name of
 * the window to measure and the rectangle expected in a 200 x 100 root. The cases cover dp
 * scaling, negative and far-edge positions, fill sizes, margins and padding, hbox and vbox weights
 * and gravity, hidden children, fit-content sizing and grids. Further tests check ShareByWeight on
 * its own, attribute and visibility changes made after creation, and children added and removed
 * from a markup fragment. Each of these tests calls UpdateChildrenPosition before it reads a
 * rectangle.
 */
#include <gtest/gtest.h>

#include "test_app.h"
#include "toolkit/layout.h"

namespace {

// scale is a percentage where 100 leaves dp equal to pixels, and control names the window whose
// rectangle is compared.
struct Case {
  const char* name;
  const wchar_t* xml;
  int scale;
  const wchar_t* control;
  RECT expected;
};

// Formats a RECT as {left,top,right,bottom} for failure messages.
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

// Every case lays out a 200 x 100 root.
const Case kCases[] = {
    {"dp at 100",
     L"<window name='a' pos='10dp,10dp' size='20dp,10dp'/>",
     100,
     L"a",
     {10, 10, 30, 20}},
    {"dp at 125",
     L"<window name='a' pos='10dp,10dp' size='20dp,10dp'/>",
     125,
     L"a",
     {13, 13, 38, 26}},
    {"dp at 150",
     L"<window name='a' pos='10dp,10dp' size='20dp,10dp'/>",
     150,
     L"a",
     {15, 15, 45, 30}},
    {"dp at 200",
     L"<window name='a' pos='10dp,10dp' size='20dp,10dp'/>",
     200,
     L"a",
     {20, 20, 60, 40}},
    {"dp at 300",
     L"<window name='a' pos='10dp,10dp' size='20dp,10dp'/>",
     300,
     L"a",
     {30, 30, 90, 60}},
    {"px ignore scale",
     L"<window name='a' pos='10,10' size='20,10'/>",
     200,
     L"a",
     {10, 10, 30, 20}},
    {"pos 4 negatives", L"<window name='a' pos='5,6,-10,-20'/>", 100, L"a", {5, 6, 190, 80}},
    {"pos -0 is the far edge",
     L"<window name='a' pos='-30,0,-0,-0'/>",
     100,
     L"a",
     {170, 0, 200, 100}},
    {"pos 2 with fill",
     L"<window name='a' pos='50,40' size='-2,-2'/>",
     100,
     L"a",
     {50, 40, 200, 100}},
    {"pos after previous",
     L"<window pos='0,0' size='30,10'/><window name='b' pos='[5,{2' size='10,10'/>",
     100,
     L"b",
     {35, 2, 45, 12}},
    {"fill without pos with margin",
     L"<window name='a' size='-2,-2' margin='4'/>",
     100,
     L"a",
     {4, 4, 196, 96}},
    {"padding of parent",
     L"<window size='-2,-2' padding='10,5'><window name='a' size='-2,-2'/></window>",
     100,
     L"a",
     {10, 5, 190, 95}},
    {"hbox fixed and weights",
     L"<window size='-2,-2' layout='hbox'><window size='40,-2'/><window name='a' weight='1' "
     L"height='-2'/><window name='b' weight='3' height='-2'/></window>",
     100,
     L"b",
     {80, 0, 200, 100}},
    {"hbox weight share",
     L"<window size='-2,-2' layout='hbox'><window size='40,-2'/><window name='a' weight='1' "
     L"height='-2'/><window weight='3' height='-2'/></window>",
     100,
     L"a",
     {40, 0, 80, 100}},
    {"hbox interval and margins",
     L"<window size='-2,-2' layout='hbox' interval='6'><window size='10,10'/><window name='a' "
     L"size='10,10' extend_left='4' extend_top='3'/></window>",
     100,
     L"a",
     {20, 3, 30, 13}},
    {"hbox gravity center",
     L"<window size='-2,-2' layout='hbox' gravity='center'><window name='a' "
     L"size='10,20'/></window>",
     100,
     L"a",
     {0, 40, 10, 60}},
    {"vbox gravity right",
     L"<window size='-2,-2' layout='vbox' gravity='right'><window name='a' size='10,20'/></window>",
     100,
     L"a",
     {190, 0, 200, 20}},
    {"vbox fill takes the parent's height, later ones overflow",
     L"<window size='-2,-2' layout='vbox'><window size='-2,30'/><window name='a' size='-2,-2'/>"
     L"<window size='-2,10'/></window>",
     100,
     L"a",
     {0, 30, 200, 130}},
    {"vbox hidden takes no room",
     L"<window size='-2,-2' layout='vbox'><window size='-2,30' show='0'/><window name='a' "
     L"size='-2,10'/></window>",
     100,
     L"a",
     {0, 0, 200, 10}},
    {"vbox hidden keeps its place with display 1",
     L"<window size='-2,-2' layout='vbox'><window size='-2,30' show='0' display='1'/><window "
     L"name='a' size='-2,10'/></window>",
     100,
     L"a",
     {0, 30, 200, 40}},
    {"vbox weights at 150",
     L"<window size='-2,-2' layout='vbox'><window size='-2,20dp'/><window name='a' weight='1' "
     L"width='-2'/></window>",
     150,
     L"a",
     {0, 30, 200, 100}},
    {"fit content of children",
     L"<window name='a' layout='hbox' interval='5'><window size='10,8'/><window size='20,12'/>"
     L"</window>",
     100,
     L"a",
     {0, 0, 35, 12}},
    {"fit content with padding",
     L"<window name='a' layout='vbox' padding='3'><window size='10,8'/></window>",
     100,
     L"a",
     {0, 0, 16, 14}},
    {"grid second row",
     L"<window size='-2,-2' layout='gridLayout' columnCount='3' interval='10'><window "
     L"size='-2,20'/>"
     L"<window size='-2,20'/><window size='-2,20'/><window name='a' size='-2,20'/></window>",
     100,
     L"a",
     {0, 30, 60, 50}},
    {"grid third cell",
     L"<window size='-2,-2' layout='gridLayout' columnCount='3' interval='10'><window "
     L"size='-2,20'/>"
     L"<window size='-2,20'/><window name='a' size='-2,20'/></window>",
     100,
     L"a",
     {140, 0, 200, 20}},
    {"grid hidden takes no cell",
     L"<window size='-2,-2' layout='gridLayout' columnCount='2'><window size='-2,20' show='0'/>"
     L"<window size='-2,20'/><window name='a' size='-2,20'/></window>",
     100,
     L"a",
     {100, 0, 200, 20}},
};

// Some traced cases. At 125, 10dp is 12.5 and becomes 13, and 20dp becomes 25, so right is 13 + 25
// = 38. A negative pos counts in from the far edge, so -10 gives 190. With '[5' the left edge
// lands 5 past the previous window's right edge of 30, at 35. In an hbox, 200 - 40 leaves 160, and
// weights 1:3 split it into 40 and 120. A grid of 3 columns with an interval of 10 makes cells
// (200 - 20) / 3 = 60 wide, so the third cell starts at 140 and the second row at 30.
TEST(Layout, Arithmetic) {
  for (const Case& c : kCases) {
    // Builds a fresh 200 x 100 tree at the case's scale, so no case sees another's windows.
    TestTree tree(c.xml, 200, 100, c.scale);
    ASSERT_TRUE(tree.created) << c.name;
    RECT got = tree.Rect(c.control);
    EXPECT_TRUE(EqualRect(&got, &c.expected))
        << c.name << ": got " << Str(got) << ", expected " << Str(c.expected);
  }
}

// The remainder is split in proportion to the weights and truncated, and the last weighted entry
// takes what truncation left: 100 over three equal weights gives 33, 33 and 34. A weight of 0 gets
// nothing. A negative remainder, or weights that are all zero, give all zeros.
TEST(Layout, ShareByWeight) {
  struct Row {
    const char* name;
    int remain;
    std::vector<double> weights;
    std::vector<int> shares;
  } rows[] = {{"even", 100, {1, 1}, {50, 50}},
              {"rest to the last", 100, {1, 1, 1}, {33, 33, 34}},
              {"unweighted gets none", 90, {0, 1, 2}, {0, 30, 60}},
              {"nothing left", -5, {1, 1}, {0, 0}},
              {"no weights", 50, {0, 0}, {0, 0}}};
  for (auto& r : rows)
    EXPECT_EQ(tk::ShareByWeight(r.remain, r.weights), r.shares) << r.name;
}

TEST(Layout, LiveChanges) {
  TestTree tree(
      L"<window size='-2,-2' layout='vbox'><window name='top' size='-2,30'/>"
      L"<window name='a' size='-2,10'/></window>",
      200, 100);
  tk::SWindow* top = tree.root.FindChildByName(L"top");
  // Raising top's height to 50 pushes a down to 50 in the vbox once positions are recomputed;
  // hiding top then brings a back to 0.
  ASSERT_TRUE(top->SetAttribute(L"height", L"50"));
  tree.root.UpdateChildrenPosition();
  EXPECT_EQ(tree.Rect(L"a").top, 50);
  top->SetVisible(false);
  tree.root.UpdateChildrenPosition();
  EXPECT_EQ(tree.Rect(L"a").top, 0);
  // A value that does not parse and an unknown attribute name are both refused.
  EXPECT_FALSE(top->SetAttribute(L"height", L"tall"));
  EXPECT_FALSE(top->SetAttribute(L"nosuch", L"1"));
}

TEST(Layout, ChildrenFromFragment) {
  TestTree tree(L"<window name='box' size='-2,-2' layout='hbox'/>", 200, 100);
  tk::SWindow* box = tree.root.FindChildByName(L"box");
  ASSERT_TRUE(
      box->CreateChildren(L"<text name='x1' size='50,-2'>一</text><text name='x2' "
                          L"size='50,-2'>二</text>"));
  tree.root.UpdateChildrenPosition();
  EXPECT_EQ(box->GetChildrenCount(), 2u);
  // GetChild counts from 1 here: with two children, 2 is x2 and 3 is null.
  EXPECT_EQ(box->GetChild(2)->GetName(), L"x2");
  EXPECT_EQ(tree.Rect(L"x2").left, 50);
  EXPECT_EQ(box->GetChild(3), nullptr);
  // Removing x1 leaves x2 first in the hbox, so after relayout it starts at 0.
  EXPECT_TRUE(box->DestroyChild(box->GetChild(1)));
  tree.root.UpdateChildrenPosition();
  EXPECT_EQ(tree.Rect(L"x2").left, 0);
  // A fragment that does not parse is refused.
  EXPECT_FALSE(box->CreateChildren(L"<text name='broken'"));
}

}  // namespace
