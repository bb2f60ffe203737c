/*
 * Tests SRichEdit in trees built by TestTree: nested markup applied as formatted runs, selection
 * and replacement rules, a plain-text control, wrapping and scrolling seen through the caret
 * rectangle, and drawing runs in their colours. Node and AppendRuns walk markup the way the
 * program does. Each node's text is inserted at the caret, selected, and given the node's format
 * over the one it inherited. Its children follow, and then the inherited format is set back at the
 * caret so later text does not keep the node's format. AppendMsg starts that walk at the end of
 * the existing text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_app.h"
#include "toolkit/richedit.h"

namespace {

// A markup element: its own text (text nodes) or a tag with children, run
// onto the control the way the program's markup control does it.
struct Node {
  std::wstring text;
  // mask names the properties this node sets; effects are ORed onto the inherited effects, so a
  // child can add bold but not remove it.
  DWORD mask = 0, effects = 0;
  COLORREF color = 0;
  std::vector<Node> children;
};

long AppendRuns(tk::SRichEdit& re, long start, const CHARFORMATW& inherited, const Node& node) {
  CHARFORMATW own = inherited;
  // The mask is replaced, not merged, so SetCharFormat below changes only what this node names.
  own.dwMask = node.mask;
  own.dwEffects |= node.effects;
  if (node.mask & CFM_COLOR)
    own.crTextColor = node.color;
  // Inserts at the caret, which the caller or the previous step left at start.
  re.ReplaceSel(node.text);
  long end = start + static_cast<long>(node.text.size());
  re.SetSel(start, end);
  re.SetCharFormat(own);
  // Collapses the selection to the end so the next insertion follows this text.
  re.SetSel(end, end);
  // count is every character inserted by this node and its descendants, so the caller can move
  // past all of them.
  long count = static_cast<long>(node.text.size()), at = end;
  for (const Node& child : node.children) {
    long n = AppendRuns(re, at, own, child);
    at += n;
    count += n;
  }
  // A node that set anything restores the inherited format over all run properties, so a later
  // sibling does not pick up its bold or colour; this is why d is plain.
  if (own.dwMask) {
    CHARFORMATW back = inherited;
    back.dwMask = tk::kRunFormatMask;
    re.SetCharFormat(back);
  }
  return count;
}

void AppendMsg(tk::SRichEdit& re, const Node& root) {
  long pos = re.GetTextLength();
  re.SetSel(pos, pos);
  CHARFORMATW base = re.GetCharFormat();
  // Cleared so the format carried down, and restored after each node, does not hold the
  // auto-colour effect.
  base.dwEffects &= ~CFE_AUTOCOLOR;
  AppendRuns(re, pos, base, root);
  re.ScrollToBottom();
}

// Selects the range and reads its format; the selection stays changed afterwards.
CHARFORMATW FormatOf(tk::SRichEdit& re, long start, long end) {
  re.SetSel(start, end);
  return re.GetCharFormat();
}

TEST(RichEdit, MarkupStepsNestFormats) {
  TestTree tree(L"<richedit name='re' pos='0,0' size='200,40' colorText='#444444'/>", 200, 40);
  auto* re = tree.root.FindChildByName2<tk::SRichEdit>(L"re");
  ASSERT_NE(re, nullptr);
  EXPECT_TRUE(re->IsClass(L"richedit"));
  // <bold>a<color value="#FF9100">b</color>c</bold>d
  Node bold{L"", CFM_BOLD, CFE_BOLD};
  // The walk inserts a at 0, b at 1, c at 2 and d at 3, which the rows below probe one character
  // each.
  bold.children = {Node{L"a"}, Node{L"", CFM_COLOR, 0, RGB(0xFF, 0x91, 0)}, Node{L"c"}};
  bold.children[1].children = {Node{L"b"}};
  Node root;
  root.children = {bold, Node{L"d"}};
  re->SetWindowText(L"");
  AppendMsg(*re, root);
  EXPECT_EQ(re->GetWindowText(), L"abcd");
  EXPECT_EQ(re->GetTextLength(), 4);
  struct Row {
    const char* name;
    long at;
    bool bold;
    COLORREF color;
  } rows[] = {
      {"a", 0, true, RGB(0x44, 0x44, 0x44)},
      {"b", 1, true, RGB(0xFF, 0x91, 0)},
      {"c", 2, true, RGB(0x44, 0x44, 0x44)},
      {"d", 3, false, RGB(0x44, 0x44, 0x44)},
  };
  for (auto& r : rows) {
    CHARFORMATW cf = FormatOf(*re, r.at, r.at + 1);
    EXPECT_EQ(cf.dwMask & (CFM_BOLD | CFM_COLOR), DWORD{CFM_BOLD | CFM_COLOR}) << r.name;
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, r.bold) << r.name;
    EXPECT_EQ(cf.crTextColor, r.color) << r.name;
  }
  // Over a mixed range the differing properties leave the mask.
  CHARFORMATW mixed = FormatOf(*re, 0, 4);
  EXPECT_EQ(mixed.dwMask & (CFM_BOLD | CFM_COLOR), 0u);
  // The size is the same everywhere, so it stays known.
  EXPECT_NE(mixed.dwMask & CFM_SIZE, 0u);

  // A second call appends after the first, in the format at the end.
  AppendMsg(*re, Node{L"e"});
  EXPECT_EQ(re->GetWindowText(), L"abcde");
  EXPECT_EQ(FormatOf(*re, 4, 5).dwEffects & CFE_BOLD, 0u);
}

TEST(RichEdit, SelectionAndReplaceFollowTheRichEditRules) {
  TestTree tree(L"<richedit name='re' pos='0,0' size='200,40' colorText='#000000'/>", 200, 40);
  auto* re = tree.root.FindChildByName2<tk::SRichEdit>(L"re");
  ASSERT_NE(re, nullptr);
  struct Row {
    const char* name;
    long selStart, selEnd;
    std::wstring insert;
    std::wstring text;
    long caret;
  } rows[] = {
      {"insert at the caret", 2, 2, L"XY", L"heXYllo", 4},
      {"replace a selection", 1, 4, L"-", L"h-o", 2},
      {"end -1 selects to the end", 2, -1, L"!", L"he!", 3},
      {"positions past the end are clamped", 9, 12, L"?", L"hello?", 6},
      {"reversed selection", 4, 1, L"", L"ho", 1},
      {"start -1 drops the selection", -1, 0, L"_", L"_hello", 1},
  };
  // Each row starts from "hello"; afterwards the caret sits just after the inserted text with an
  // empty selection, e.g. 1..4 replaced by "-" gives "h-o" with the caret at 1 + 1 = 2.
  for (auto& r : rows) {
    re->SetWindowText(L"hello");
    re->SetSel(r.selStart, r.selEnd);
    re->ReplaceSel(r.insert);
    EXPECT_EQ(re->GetWindowText(), r.text) << r.name;
    EXPECT_EQ(re->GetTextLength(), static_cast<long>(r.text.size())) << r.name;
    long s, e;
    re->GetSel(s, e);
    EXPECT_EQ(s, r.caret) << r.name;
    EXPECT_EQ(e, r.caret) << r.name;
  }
  // SetWindowText through the base class reaches the text model.
  tk::SWindow* w = re;
  w->SetWindowText(L"abc");
  EXPECT_EQ(re->GetTextLength(), 3);
  EXPECT_EQ(w->GetWindowText(), L"abc");
}

TEST(RichEdit, PlainTextHasOneFormat) {
  // rich='0' makes the control plain text, so formatting characters 1..2 formats all four, as the
  // check over 0..4 shows.
  TestTree tree(L"<richedit name='re' rich='0' pos='0,0' size='200,40'/>", 200, 40);
  auto* re = tree.root.FindChildByName2<tk::SRichEdit>(L"re");
  ASSERT_NE(re, nullptr);
  re->SetWindowText(L"abcd");
  re->SetSel(1, 2);
  CHARFORMATW bold{};
  bold.cbSize = sizeof(bold);
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  re->SetCharFormat(bold);
  EXPECT_NE(FormatOf(*re, 0, 4).dwEffects & CFE_BOLD, 0u);
}

TEST(RichEdit, WrapsLinesAndScrollsToTheBottom) {
  TestTree tree(
      L"<richedit name='re' pos='0,0' size='80,60' multiLines='1' wordWrap='1' readOnly='1'/>", 100,
      60);
  auto* re = tree.root.FindChildByName2<tk::SRichEdit>(L"re");
  ASSERT_NE(re, nullptr);
  re->SetWindowText(L"很抱歉，更换背景色失败，建议您重试或者联系客服帮您处理。");
  // With the caret at 0, its rectangle gives the first line's top in control coordinates.
  RECT first = re->GetCaretRect();
  EXPECT_EQ(first.top, 0);
  // Moving the caret to the end scrolls it into view, keeping it within the 60-pixel height and
  // the 80-pixel width checked below.
  re->SetSel(re->GetTextLength(), re->GetTextLength());
  RECT last = re->GetCaretRect();
  EXPECT_GT(last.top, first.top);  // wrapped onto further lines
  EXPECT_LE(last.bottom, 60);      // scrolled to show the caret
  EXPECT_GE(last.right, 0);
  EXPECT_LE(last.right, 80);

  re->SetSel(0, 0);
  EXPECT_EQ(re->GetCaretRect().top, 0);
  re->ScrollToBottom();
  // ScrollToBottom moves the view without moving the caret, so the caret at 0 now lies above the
  // top.
  EXPECT_LT(re->GetCaretRect().top, 0);  // the first line scrolled out above
}

// A box narrower than one character outside the BMP: each goes on a line of
// its own, never split between its two halves.
TEST(RichEdit, WrappingKeepsSurrogatePairsWhole) {
  TestTree tree(
      L"<richedit name='re' pos='0,0' size='4,200' multiLines='1' wordWrap='1' readOnly='1'/>", 10,
      200);
  auto* re = tree.root.FindChildByName2<tk::SRichEdit>(L"re");
  ASSERT_NE(re, nullptr);
  // Each character is two UTF-16 units, so positions 0, 2 and 4 are the first's start, the
  // second's start and the end.
  re->SetWindowText(L"\U0001F600\U0001F600");
  auto topAt = [&](long pos) {
    re->SetSel(pos, pos);
    return re->GetCaretRect().top;
  };
  EXPECT_EQ(topAt(0), 0);
  EXPECT_GT(topAt(2), 0);         // the second character starts the second line
  EXPECT_EQ(topAt(4), topAt(2));  // and ends it
}

TEST(RichEdit, DrawsRunsInTheirColours) {
  TestTree tree(
      L"<richedit name='re' pos='0,0' size='200,40' colorText='#000000' "
      L"colorBkgnd='#FFFFFF'/>",
      200, 40);
  auto* re = tree.root.FindChildByName2<tk::SRichEdit>(L"re");
  ASSERT_NE(re, nullptr);
  re->SetWindowText(L"黑黑黑");
  // The caret goes after the three default characters; a format set with an empty selection
  // applies to the text inserted next.
  re->SetSel(3, 3);
  CHARFORMATW red{};
  red.cbSize = sizeof(red);
  red.dwMask = CFM_COLOR | CFM_SIZE;
  red.crTextColor = RGB(255, 0, 0);
  red.yHeight = 20 * 15;  // 20 px at 96 dpi
  re->SetCharFormat(red);
  re->ReplaceSel(L"红红红");
  tk::RenderTarget rt(200, 40);
  tree.root.PaintTree(rt);
  int redLeft = 200, darkRight = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      unsigned px = rt.PixelAt(x, y);
      int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
      // Red and dark are picked by channel thresholds that tolerate anti-aliased edges.
      if (r > 200 && g < 80 && b < 80)
        redLeft = std::min(redLeft, x);
      if (r < 80 && g < 80 && b < 80)
        darkRight = std::max(darkRight, x);
    }
  }
  EXPECT_LT(redLeft, 200);            // the red run is drawn
  EXPECT_GT(darkRight, 0);            // and the default one
  // The red run starts where the black one ends, with a small overlap allowed at the edge.
  EXPECT_GT(redLeft, darkRight - 2);  // red after black
}

}  // namespace
