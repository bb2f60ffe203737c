/*
 * Tests SRichEdit2, the program's read-only rich edit, through a Field fixture that lays out the
 * tips dialog's message field from markup after making the program's application. SetMsgText
 * parses a small tag language. The tests read back per-character formats for colour, effects,
 * pixel size and face, and check the plain text it appends. Malformed markup must leave the
 * existing text alone, and successive calls append and keep the caret in view. A last test checks
 * that an edit created from layout takes the application's "#edit" skin.
 */
#include <gtest/gtest.h>

#include <memory>

#include "program_app.h"
#include "toolkit/edit.h"
#include "ui/richedit2.h"

namespace {

// Matches the field's colorText, which is the colour of text outside any colour tag.
constexpr COLORREF kGrey = RGB(0x44, 0x44, 0x44);
constexpr COLORREF kOrange = RGB(0xFF, 0x91, 0x00);

// The tips dialog's message field, laid out on its own.
struct Field {
  Field() {
    // Makes the program's application before any markup is parsed into children.
    ProgramApp();
    ok = root.CreateChildren(
        L"<richedit2 name='tx_1' pos='0,0' size='282,44' font='size:14dp' colorText='#444444' "
        L"multiLines='1' readOnly='1' rich='1' wordWrap='1'/>");
    root.Move({0, 0, 300, 60});
    re = root.FindChildByName2<SRichEdit2>(L"tx_1");
  }
  // Selects the single character at pos and reads its format. This moves the selection, so call it
  // only after the text is in place.
  CHARFORMATW At(long pos) {
    re->SetSel(pos, pos + 1);
    return re->GetCharFormat();
  }
  tk::SWindow root;
  bool ok = false;
  SRichEdit2* re = nullptr;
};

TEST(RichEdit2, IsTheProgramsRichEdit) {
  Field f;
  ASSERT_TRUE(f.ok);
  ASSERT_NE(f.re, nullptr);
  EXPECT_STREQ(f.re->GetObjectClass(), L"richedit2");
  EXPECT_TRUE(f.re->IsClass(L"richedit2"));
  EXPECT_TRUE(f.re->IsClass(L"richedit"));
  EXPECT_TRUE(f.re->IsReadOnly());
}

TEST(RichEdit2, MarkupSetsTheFormatsOfWhatItEncloses) {
  // LOGPIXELSY of the screen, used to turn pixel sizes into twips.
  int dpi = [] {
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v;
  }();
  struct Check {
    long at;
    DWORD effects;  // CFE_ bits expected set among bold, italic, underline, strike, link
    COLORREF color;
    LONG heightPx = 0;  // 0: not checked
    std::wstring face;  // empty: not checked
  };
  struct Row {
    const char* name;
    std::wstring markup, text;
    std::vector<Check> checks;
  } rows[] = {
      {"plain text in the colour at the end", L"abc", L"abc", {{0, 0, kGrey}, {2, 0, kGrey}}},
      {"color then the colour before",
       L"<color value=\"#FF9100\">x</color>y",
       L"xy",
       {{0, 0, kOrange}, {1, 0, kGrey}}},
      {"bold with a colour inside",
       L"<bold>a<color value=\"#FF9100\">b</color>c</bold>d",
       L"abcd",
       {{0, CFE_BOLD, kGrey}, {1, CFE_BOLD, kOrange}, {2, CFE_BOLD, kGrey}, {3, 0, kGrey}}},
      {"effects",
       L"<italic>i</italic><underline>u</underline><strike>s</strike>",
       L"ius",
       {{0, CFE_ITALIC, kGrey}, {1, CFE_UNDERLINE, kGrey}, {2, CFE_STRIKEOUT, kGrey}}},
      {"link with a colour",
       L"<link color=\"#3388FF\">k</link>.",
       L"k.",
       {{0, CFE_LINK, RGB(0x33, 0x88, 0xFF)}, {1, 0, kGrey}}},
      {"unreadable colours change nothing",
       L"<color value=\"nope\">a</color><color value=\"rgba(255,255,255,0)\">b</color>",
       L"ab",
       {{0, 0, kGrey}, {1, 0, kGrey}}},
      {"size in screen pixels, 12 without a value",
       L"<size value=\"20\">a</size><size>b</size>",
       L"ab",
       {{0, 0, kGrey, 20}, {1, 0, kGrey, 12}}},
      {"font face, cut to 30 characters",
       L"<font value=\"Arial\">a</font><font value=\"0123456789012345678901234567890123\">b</font>",
       L"ab",
       {{0, 0, kGrey, 0, L"Arial"}, {1, 0, kGrey, 0, L"012345678901234567890123456789"}}},
      {"other elements only pass the format on",
       L"<bold><msg>a</msg><smiley>b</smiley><x>c</x></bold>",
       L"abc",
       {{0, CFE_BOLD, kGrey}, {1, CFE_BOLD, kGrey}, {2, CFE_BOLD, kGrey}}},
      {"entities are text", L"&lt;b&gt;&amp;", L"<b>&", {{0, 0, kGrey}}},
      {"CDATA is text", L"<bold><![CDATA[<x>]]></bold>", L"<x>", {{1, CFE_BOLD, kGrey}}},
      {"blank lines between tags make no characters",
       L"\n\t<color value=\"#444444\">保存成功</color>\n\t<color value=\"#FF9100\">查看</color>\n",
       L"保存成功查看",
       {{0, 0, kGrey}, {4, 0, kOrange}}},
  };
  // Only these five effect bits are compared, so other bits the control reports cannot fail a row.
  const DWORD kEffects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_LINK;
  for (auto& r : rows) {
    Field f;
    ASSERT_NE(f.re, nullptr);
    // Cleared first because SetMsgText appends, as the last test shows.
    f.re->SetWindowText(L"");
    EXPECT_TRUE(f.re->SetMsgText(r.markup)) << r.name;
    EXPECT_EQ(f.re->GetWindowText(), r.text) << r.name;
    for (auto& c : r.checks) {
      CHARFORMATW cf = f.At(c.at);
      EXPECT_EQ(cf.dwEffects & kEffects, c.effects) << r.name << " at " << c.at;
      // With CFE_AUTOCOLOR set, the control draws in the system text colour instead of
      // crTextColor, so the colour check would mean nothing.
      EXPECT_EQ(cf.dwEffects & CFE_AUTOCOLOR, 0u) << r.name << " at " << c.at;
      EXPECT_EQ(cf.crTextColor, c.color) << r.name << " at " << c.at;
      if (c.heightPx) {
        // yHeight is in twips: at 96 dpi, 20 px gives 20 × 1440 / 96 = 300, and the default 12 px
        // gives 180.
        EXPECT_EQ(cf.yHeight, MulDiv(c.heightPx, 1440, dpi)) << r.name << " at " << c.at;
      }
      if (!c.face.empty()) {
        EXPECT_EQ(std::wstring(cf.szFaceName), c.face) << r.name << " at " << c.at;
      }
    }
  }
}

TEST(RichEdit2, MalformedMarkupAppendsNothing) {
  struct Row {
    const char* name;
    std::wstring markup;
  } rows[] = {
      {"unclosed element", L"<bold>a"},
      {"lone less-than sign", L"a < b"},
      {"stray end tag", L"a</bold>"},
  };
  for (auto& r : rows) {
    Field f;
    ASSERT_NE(f.re, nullptr);
    f.re->SetWindowText(L"before");
    // A parse failure must reject the whole string, not append the text that came before the bad
    // tag.
    EXPECT_FALSE(f.re->SetMsgText(r.markup)) << r.name;
    EXPECT_EQ(f.re->GetWindowText(), L"before") << r.name;
  }
}

TEST(RichEdit2, CallsAppendAndScrollToTheBottom) {
  Field f;
  ASSERT_NE(f.re, nullptr);
  f.re->SetWindowText(L"");
  ASSERT_TRUE(f.re->SetMsgText(L"<color value=\"#FF9100\">one</color>"));
  ASSERT_TRUE(f.re->SetMsgText(L"two"));
  EXPECT_EQ(f.re->GetWindowText(), L"onetwo");
  EXPECT_EQ(f.At(3).crTextColor, kGrey);  // the second text does not take the first's colour

  // Many lines in a field two lines high: the end is shown.
  std::wstring lines;
  // Eight long lines wrapped at 282 pixels run far past the 44-pixel height, so the end is visible
  // only if the view scrolled.
  for (int i = 0; i < 8; ++i)
    lines += L"很抱歉，更换背景色失败，建议您重试或者联系客服帮您处理。\n";
  ASSERT_TRUE(f.re->SetMsgText(lines + L"<bold>end</bold>"));
  RECT caret = f.re->GetCaretRect();  // the caret stays at the end of the text
  // A caret inside 0 to 44 after that much text means the last line is within the visible field.
  EXPECT_GT(caret.top, 0);
  EXPECT_LE(caret.bottom, 44);
}

TEST(ProgramEdit, TakesTheEditSkinOfTheUiDefinition) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  tk::SWindow root;
  ASSERT_TRUE(root.CreateChildren(L"<edit name='ed'/>"));
  auto* edit = root.FindChildByName2<tk::SEdit>(L"ed");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetSkin(), nullptr);
  // The same skin object the application holds under "#edit", so the edit got its skin from the UI
  // definition and not from a default of its own.
  EXPECT_EQ(edit->GetSkin(), app->Skins().Get(L"#edit", 100));
}

}  // namespace
