/*
 * Drives the search and width edits of the T_EDIT layout through an EditHost that sends raw window
 * messages (clicks, WM_CHAR, WM_KEYDOWN) to its own window and records each event it receives in
 * `seen`. The tests then check text, selection, focus, recorded events and rendered pixels. Table
 * tests reuse one host, so each row first resets the text and focus it depends on. HeldKeys fakes
 * Shift or Ctrl through the thread's keyboard state for one scripted operation. CountPixels
 * renders the whole host afresh before sampling a rectangle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "message_pump.h"
#include "test_app.h"
#include "toolkit/edit.h"
#include "toolkit/host.h"
#include "toolkit/skin.h"

namespace {

// Packs client coordinates into a mouse message's LPARAM. MAKELPARAM keeps only the low 16 bits of
// each value.
LPARAM At(int x, int y) {
  return MAKELPARAM(x, y);
}

// Keys held down for GetKeyState while it lives.
class HeldKeys {
 public:
  // Snapshots the thread's 256-byte keyboard state and sets the high bit 0x80, the down bit
  // GetKeyState reports, on each listed virtual key. It then installs the copy. An empty list
  // installs an unchanged copy.
  explicit HeldKeys(std::initializer_list<int> keys) {
    GetKeyboardState(saved_);
    BYTE state[256];
    std::memcpy(state, saved_, sizeof(state));
    for (int k : keys)
      state[k] = 0x80;
    SetKeyboardState(state);
  }
  // Restores the snapshot so held modifiers do not leak into later operations or tests.
  ~HeldKeys() { SetKeyboardState(saved_); }
  // Copying is deleted because two owners would each restore the same snapshot in their
  // destructors.
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  // The whole keyboard as it was before construction.
  BYTE saved_[256];
};

// One recorded event: its id, the sender's idFrom, and a detail. The detail is the key for
// EVT_KEYDOWN, the iNotify code for EVT_RE_NOTIFY, and 0 otherwise.
struct Seen {
  int id, idFrom, detail;
  bool operator==(const Seen& o) const {
    return id == o.id && idFrom == o.idFrom && detail == o.detail;
  }
};

// Lets gtest print Seen values in failure messages as {id,idFrom,detail}.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.id << "," << s.idFrom << "," << s.detail << "}";
}

// The edit layout: "search" (id 41, inset 28,0,12,0, maxbuf 10, change
// notices, an icon and a button inside) at 10,10 200x32; "width" (id 42,
// inset 8, digits only, maxbuf 4) at 10,50 114x32; a focusable panel below.
struct EditHost : tk::SHostWnd {
  // Calls TestApp() before Create, then runs UpdateNow so the typed lookups search a laid-out
  // tree. A pointer stays null if the name is missing or the type differs, which each test
  // ASSERTs.
  EditHost() : tk::SHostWnd(L"LAYOUT:T_EDIT") {
    TestApp();
    Create(nullptr);
    UpdateNow();
    search = GetRoot()->FindChildByName2<tk::SEdit>(L"search");
    width = GetRoot()->FindChildByName2<tk::SEdit>(L"width");
  }
  // Records the event before any onEvent hook runs, so the hook's own effects appear after it in
  // `seen`. Returns true for every event.
  bool OnEvent(tk::EventArgs& evt) override {
    int detail = 0;
    if (evt.id == tk::EVT_KEYDOWN)
      detail = static_cast<int>(static_cast<tk::EventKeyDown&>(evt).key);
    if (evt.id == tk::EVT_RE_NOTIFY)
      detail = static_cast<tk::EventRENotify&>(evt).iNotify;
    seen.push_back({evt.id, evt.idFrom, detail});
    if (onEvent)
      onEvent(evt);
    return true;
  }
  // A full click: down then up at the same client point. Both are sent synchronously, so the host
  // has handled them when Click returns.
  void Click(int x, int y) {
    SendMessageW(GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    SendMessageW(GetHwnd(), WM_LBUTTONUP, 0, At(x, y));
  }
  // Sends one WM_CHAR per UTF-16 unit, so a character outside the BMP arrives as two messages,
  // high surrogate first.
  void Type(const std::wstring& text) {
    for (wchar_t c : text)
      SendMessageW(GetHwnd(), WM_CHAR, c, 0);
  }
  // Modifier state comes only from HeldKeys, since lParam is 0.
  void Key(UINT key) { SendMessageW(GetHwnd(), WM_KEYDOWN, key, 0); }
  // Filters `seen` down to one event id, keeping arrival order.
  std::vector<Seen> Events(int id) const {
    std::vector<Seen> out;
    for (auto& s : seen)
      if (s.id == id)
        out.push_back(s);
    return out;
  }
  // Pixels of `argb` (opaque) inside `rc` of a fresh render.
  int CountPixels(const RECT& rc, bool (*match)(unsigned)) {
    // Lays out first so the render reflects text or focus set just before.
    UpdateNow();
    tk::RenderTarget rt(300, 120);
    Render(rt);
    int n = 0;
    // Counts over the half-open area, left to right-1 and top to bottom-1.
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        n += match(rt.PixelAt(x, y)) ? 1 : 0;
    return n;
  }

  tk::SEdit *search = nullptr, *width = nullptr;
  std::vector<Seen> seen;
  // Optional hook run while an event is being delivered, after it is recorded.
  std::function<void(tk::EventArgs&)> onEvent;
};

// Reads px as 0xAARRGGBB and wants red above 200 with green and blue below 120. For example,
// 0xFFE03030 has red 224 and green/blue 48, so it matches.
bool IsRed(unsigned px) {
  return ((px >> 16) & 255) > 200 && ((px >> 8) & 255) < 120 && (px & 255) < 120;
}
// All three channels below 128. Dark text and the caret match; a red pixel with red above 200 does
// not.
bool IsDark(unsigned px) {
  return ((px >> 16) & 255) < 128 && ((px >> 8) & 255) < 128 && (px & 255) < 128;
}

TEST(Edit, TypingIsFilteredAndLimited) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  ASSERT_NE(host.width, nullptr);
  // The search rows hit maxbuf 10. In the pair row, L"012345678" fills 9 units, leaving one unit
  // for a two-unit pair, so both halves are refused. Tab, escape and carriage return add nothing.
  struct Row {
    const char* name;
    bool numberBox;
    std::wstring typed, text;
  } rows[] = {
      {"letters and CJK", false, L"ab中文", L"ab中文"},
      {"maxbuf refuses the eleventh character", false, L"0123456789X", L"0123456789"},
      {"control characters are no text", false, L"a\tb\x1b\r", L"ab"},
      {"a surrogate pair arrives in two messages", false, L"a\U0001F600", L"a\U0001F600"},
      {"no room for a whole pair: neither half", false, L"012345678\U0001F600", L"012345678"},
      {"number box takes digits only", true, L"1a2.3-", L"123"},
      {"number box holds maxbuf 4", true, L"123456", L"1234"},
  };
  for (auto& r : rows) {
    tk::SEdit* edit = r.numberBox ? host.width : host.search;
    edit->SetWindowText(L"");
    host.SetFocus(edit);
    host.Type(r.typed);
    EXPECT_EQ(edit->GetWindowText(), r.text) << r.name;
  }
  // Text from code is neither filtered nor limited.
  host.width->SetWindowText(L"1e+02");
  EXPECT_EQ(host.width->GetWindowText(), L"1e+02");
  // A read-only box takes no typing.
  ASSERT_TRUE(host.search->SetAttribute(L"readOnly", L"1"));
  host.search->SetWindowText(L"x");
  host.SetFocus(host.search);
  host.Type(L"y");
  host.Key(VK_BACK);
  EXPECT_EQ(host.search->GetWindowText(), L"x");
}

// One scripted input: a virtual key sent as WM_KEYDOWN, or a character sent as WM_CHAR, with Shift
// or Ctrl held around it.
struct Op {
  enum Kind { Key, Char } kind;
  UINT code;
  bool shift = false, ctrl = false;
};
// K, Shift, Ctrl and T build the four kinds. Shift and ctrl default to false.
Op K(UINT key) {
  return {Op::Key, key};
}
Op Shift(UINT key) {
  return {Op::Key, key, true};
}
Op Ctrl(UINT key) {
  return {Op::Key, key, false, true};
}
Op T(wchar_t c) {
  return {Op::Char, c};
}

TEST(Edit, CaretKeysSelectionAndClipboard) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  // Each row starts from `start` (hello by default) with the caret at 0, as the backspace row
  // relies on. Cut row: Shift+Right twice selects he, Ctrl+X leaves llo, End puts the caret at 3,
  // and Ctrl+V gives llohe with the caret at 5.
  struct Row {
    const char* name;
    bool numberBox;
    std::vector<Op> ops;
    std::wstring text;
    long selStart, selEnd;
    std::wstring start = L"hello";
  } rows[] = {
      {"home then type", false, {K(VK_END), K(VK_HOME), T('X')}, L"Xhello", 1, 1},
      {"left twice and backspace",
       false,
       {K(VK_END), K(VK_LEFT), K(VK_LEFT), K(VK_BACK)},
       L"helo",
       2,
       2},
      {"delete at the start", false, {K(VK_HOME), K(VK_DELETE)}, L"ello", 0, 0},
      {"delete at the end does nothing", false, {K(VK_END), K(VK_DELETE)}, L"hello", 5, 5},
      {"backspace at the start does nothing", false, {K(VK_BACK)}, L"hello", 0, 0},
      {"shift+right selects, typing replaces",
       false,
       {Shift(VK_RIGHT), Shift(VK_RIGHT), T('Y')},
       L"Yllo",
       1,
       1},
      {"shift+home from the end, delete",
       false,
       {K(VK_END), Shift(VK_HOME), K(VK_DELETE)},
       L"",
       0,
       0},
      {"left collapses a selection to its start",
       false,
       {K(VK_END), Shift(VK_LEFT), Shift(VK_LEFT), K(VK_LEFT)},
       L"hello",
       3,
       3},
      {"right collapses a selection to its end",
       false,
       {Shift(VK_RIGHT), K(VK_RIGHT)},
       L"hello",
       1,
       1},
      {"ctrl+a selects all", false, {Ctrl('A')}, L"hello", 0, 5},
      {"ctrl+x cuts and ctrl+v pastes",
       false,
       {Shift(VK_RIGHT), Shift(VK_RIGHT), Ctrl('X'), K(VK_END), Ctrl('V')},
       L"llohe",
       5,
       5},
      {"ctrl+c copies", false, {Ctrl('A'), Ctrl('C'), K(VK_END), Ctrl('V')}, L"hellohello", 10, 10},
      {"a paste is cut to maxbuf",
       false,
       {Ctrl('A'), Ctrl('C'), K(VK_END), Ctrl('V'), Ctrl('V')},
       L"hellohello",
       10,
       10},
      {"a paste into a number box keeps the digits",
       true,
       {Ctrl('A'), Ctrl('C'), K(VK_DELETE), T('7'), Ctrl('V')},
       L"712",
       3,
       3,
       L"a1b2"},
  };
  // Traced rows: the second paste of hello adds nothing because hellohello already fills maxbuf
  // 10. In the number box, a1b2 is copied, deleted and 7 typed, and pasting keeps only 12, giving
  // 712 with the caret at 3.
  for (auto& r : rows) {
    tk::SEdit* edit = r.numberBox ? host.width : host.search;
    edit->SetWindowText(r.start);
    host.SetFocus(edit);
    for (const Op& op : r.ops) {
      // The conditional yields a prvalue, so guaranteed elision builds `keys` in place despite the
      // deleted copy. It lives until the end of this iteration, so the modifier is down only while
      // this one op is sent.
      HeldKeys keys = op.shift ? HeldKeys{VK_SHIFT} : op.ctrl ? HeldKeys{VK_CONTROL} : HeldKeys{};
      if (op.kind == Op::Char)
        host.Type(std::wstring(1, static_cast<wchar_t>(op.code)));
      else
        host.Key(op.code);
    }
    EXPECT_EQ(edit->GetWindowText(), r.text) << r.name;
    // A collapsed caret reports s == e.
    long s, e;
    edit->GetSel(s, e);
    EXPECT_EQ(s, r.selStart) << r.name;
    EXPECT_EQ(e, r.selEnd) << r.name;
  }
}

// With "decimal" a number box takes one point as well, wherever it goes.
TEST(Edit, ADecimalNumberBoxTakesOnePoint) {
  EditHost host;
  ASSERT_NE(host.width, nullptr);
  // Turned on only for this host's width box, which each row clears first.
  ASSERT_TRUE(host.width->SetAttribute(L"decimal", L"1"));
  // In the fourth row, .5 with the caret at Home and Delete removes the point, so the next point
  // is accepted at position 0 and gives .5 again.
  struct PointRow {
    const char* name;
    std::vector<Op> ops;
    std::wstring text;
  } points[] = {
      {"one point", {T('0'), T('.'), T('5')}, L"0.5"},
      {"a second point is refused", {T('1'), T('.'), T('2'), T('.')}, L"1.2"},
      {"not before the point either", {T('1'), T('.'), K(VK_HOME), T('.')}, L"1."},
      {"a point again once the first is gone",
       {T('.'), T('5'), K(VK_HOME), K(VK_DELETE), T('.')},
       L".5"},
  };
  for (auto& r : points) {
    host.width->SetWindowText(L"");
    host.SetFocus(host.width);
    for (const Op& op : r.ops) {
      if (op.kind == Op::Char)
        host.Type(std::wstring(1, static_cast<wchar_t>(op.code)));
      else
        host.Key(op.code);
    }
    EXPECT_EQ(host.width->GetWindowText(), r.text) << r.name;
  }
}

TEST(Edit, OneChangeNoticePerChange) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  host.SetFocus(host.search);
  host.Type(L"ab");                           // 2
  host.Key(VK_BACK);                          // 1
  host.Key(VK_LEFT);                          // no change
  host.search->SetWindowText(L"a");           // the same text: none
  host.search->SetWindowText(L"0123456789");  // 1
  host.Type(L"X");                            // refused by maxbuf: none
  host.search->ReplaceSel(L"");               // nothing replaced: none
  host.SetFocus(host.width);
  host.Type(L"12");  // no notifyChange on this box
  // Two notices come from typing a and b, one from Backspace, and one from the new SetWindowText
  // text. All are from id 41, with EN_CHANGE as the detail.
  std::vector<Seen> notices = host.Events(tk::EVT_RE_NOTIFY);
  EXPECT_EQ(notices, (std::vector<Seen>(4, Seen{tk::EVT_RE_NOTIFY, 41, EN_CHANGE})));
  // Pins EN_CHANGE to the standard Win32 value 0x300, the iNotify code the host records as the
  // detail.
  EXPECT_EQ(EN_CHANGE, 768);
}

TEST(Edit, FocusAndKeyEventsReachTheHost) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  host.Click(100, 26);  // inside the search box
  EXPECT_EQ(host.GetFocus(), host.search);
  host.Key(VK_RETURN);
  host.Key(VK_LEFT);  // the edit's own key: no event
  host.Key(VK_UP);
  // The click at 20,95 lies below both edits.
  host.Click(20, 95);  // a picture inside a focusable panel
  EXPECT_EQ(host.GetFocus(), host.GetRoot()->FindChildByName(L"panel"));
  EXPECT_TRUE(host.Events(tk::EVT_CMD) == (std::vector<Seen>{{tk::EVT_CMD, 0, 0}}))
      << "the edit fires no command, the picture does";
  // Commands are dropped so the focus and key events can be compared in order. Return and Up reach
  // the host from id 41; Left is consumed by the edit.
  host.seen.erase(std::remove_if(host.seen.begin(), host.seen.end(),
                                 [](const Seen& s) { return s.id == tk::EVT_CMD; }),
                  host.seen.end());
  std::vector<Seen> expected = {{tk::EVT_SETFOCUS, 41, 0},
                                {tk::EVT_KEYDOWN, 41, VK_RETURN},
                                {tk::EVT_KEYDOWN, 41, VK_UP},
                                {tk::EVT_KILLFOCUS, 41, 0},
                                {tk::EVT_SETFOCUS, 0, 0}};
  EXPECT_EQ(host.seen, expected);
  // Losing focus to the panel clears the edit's focused bit.
  EXPECT_FALSE(host.search->GetState() & tk::kStateFocused);

  // The expected client origin equals the window rectangle's top-left corner.
  RECT wr;
  GetWindowRect(host.GetHwnd(), &wr);
  POINT screen = host.ClientToScreen({5, 7});
  EXPECT_EQ(screen.x, wr.left + 5);
  EXPECT_EQ(screen.y, wr.top + 7);
}

TEST(Edit, EnterLeavesTheEditWithoutHoverOrPress) {
  EditHost host;
  ASSERT_NE(host.width, nullptr);
  // On Return, the hook drops the focus and clears the sender's mouse state while the key event is
  // still being delivered.
  host.onEvent = [&](tk::EventArgs& evt) {
    if (evt.id == tk::EVT_KEYDOWN && static_cast<tk::EventKeyDown&>(evt).key == VK_RETURN) {
      host.SetFocus(nullptr);
      host.ClearMouseState(evt.sender);
    }
  };
  // Width spans 10..124 by 50..82, so 50,66 is inside it. The move is expected to set hover, and
  // the press to set pushed and focused.
  SendMessageW(host.GetHwnd(), WM_MOUSEMOVE, 0, At(50, 66));
  SendMessageW(host.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(50, 66));
  EXPECT_EQ(host.width->GetState() & (tk::kStateHover | tk::kStatePushed | tk::kStateFocused),
            tk::kStateHover | tk::kStatePushed | tk::kStateFocused);
  // The test expects skin state 2 while hovered, pushed and focused, and 0 once all state bits are
  // cleared.
  EXPECT_EQ(host.width->SkinState(), 2);
  host.Type(L"35");
  host.Key(VK_RETURN);
  EXPECT_EQ(host.GetFocus(), nullptr);
  EXPECT_EQ(host.width->GetState(), 0u);
  EXPECT_EQ(host.width->SkinState(), 0);
  EXPECT_EQ(host.Events(tk::EVT_KILLFOCUS), (std::vector<Seen>{{tk::EVT_KILLFOCUS, 42, 0}}));
  EXPECT_EQ(host.width->GetWindowText(), L"35");
  SendMessageW(host.GetHwnd(), WM_LBUTTONUP, 0, At(50, 66));  // the release goes nowhere
  SendMessageW(host.GetHwnd(), WM_MOUSEMOVE, 0, At(51, 66));
  EXPECT_EQ(host.GetHover(), host.width);  // hovered again by the next move
}

TEST(Edit, CueTextOnlyWhileEmpty) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  RECT rc = host.search->GetWindowRect();
  // left + 28 is the end of search's left inset, so the sample begins where text starts.
  RECT textArea{rc.left + 28, rc.top + 3, rc.left + 90,
                rc.bottom - 3};  // off the red icon and ring
  struct Row {
    const char* name;
    std::wstring text;
    bool focused, cue;
  } rows[] = {
      {"empty", L"", false, true},
      {"empty and focused", L"", true, true},
      {"with text", L"abc", false, false},
      {"with text, focused", L"abc", true, false},
  };
  for (auto& r : rows) {
    host.search->SetWindowText(r.text);
    host.SetFocus(r.focused ? host.search : nullptr);
    // A threshold of more than 10 red pixels tolerates a few stray reddish ones.
    EXPECT_EQ(host.CountPixels(textArea, IsRed) > 10, r.cue) << r.name;
  }
  // The caret of the focused empty box, at the start of the text area.
  host.search->SetWindowText(L"");
  host.SetFocus(host.search);
  RECT caret = host.search->GetCaretRect();
  EXPECT_EQ(caret.left, rc.left + 28);
  // At least one dark pixel inside the caret rectangle shows the caret was drawn in this render.
  EXPECT_GT(host.CountPixels(caret, IsDark), 0);
}

TEST(Edit, TextLiesInsideTheInset) {
  EditHost host;
  ASSERT_NE(host.width, nullptr);
  host.width->SetWindowText(L"8888");
  RECT rc = host.width->GetWindowRect();
  host.UpdateNow();
  tk::RenderTarget rt(300, 120);
  host.Render(rt);
  // Starts inverted, with right and bottom at the box's left and top, so the first dark pixel sets
  // all four bounds. ink.left < ink.right holds afterwards only if something was drawn.
  RECT ink{rc.right, rc.bottom, rc.left, rc.top};
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      if (!IsDark(rt.PixelAt(x, y)))
        continue;
      ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
             std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
    }
  }
  ASSERT_LT(ink.left, ink.right) << "no text drawn";
  // Width has inset 8 on every side, so all ink must stay at least 8 px inside each edge.
  EXPECT_GE(ink.left, rc.left + 8);
  EXPECT_LE(ink.right, rc.right - 8);
  EXPECT_GE(ink.top, rc.top + 8);
  EXPECT_LE(ink.bottom, rc.bottom - 8);
}

TEST(Edit, ChildrenLieInTheClientAreaAndTakeTheirClicks) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  // The icon's "{-16,6": 16 px left of the text area's start, 6 below its top.
  RECT icon = host.GetRoot()->FindChildByName(L"icon")->GetWindowRect();
  // search is at x 10 with left inset 28, so the text area starts at 38 and the icon at 38 - 16 =
  // 22. Its top is 10 + 6 = 16.
  EXPECT_EQ(icon.left, 10 + 28 - 16);
  EXPECT_EQ(icon.top, 10 + 6);
  EXPECT_EQ(icon.right - icon.left, 12);
  RECT inner = host.GetRoot()->FindChildByName(L"inner")->GetWindowRect();
  // The inner button sits 150 px into the text area: 10 + 28 + 150 = 188.
  EXPECT_EQ(inner.left, 10 + 28 + 150);
  host.Click(inner.left + 5, inner.top + 5);
  EXPECT_EQ(host.Events(tk::EVT_CMD), (std::vector<Seen>{{tk::EVT_CMD, 43, 0}}));
  // A click on the icon focuses the edit around it.
  host.SetFocus(nullptr);
  host.Click(icon.left + 2, icon.top + 2);
  EXPECT_EQ(host.GetFocus(), host.search);
}

TEST(Edit, MouseSetsTheCaretAndDragsASelection) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  host.search->SetWindowText(L"abcdef");
  // Finds a position's caret x by placing the caret there. This moves the selection, which the
  // drag below replaces.
  auto xOf = [&](long pos) {
    host.search->SetSel(pos, pos);
    return host.search->GetCaretRect().left;
  };
  // y 26 is the vertical middle of search: 10 + 32 / 2.
  int x1 = xOf(1), x4 = xOf(4), y = 26;
  HWND hwnd = host.GetHwnd();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(x1, y));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, At(x4, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(x4, y));
  long s, e;
  host.search->GetSel(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 4);
  // x 150 lies past abcdef's last character, so the caret is expected at the end, 6.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(150, y));  // past the text's end
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(150, y));
  host.search->GetSel(s, e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 6);
  // Another window takes the mouse during a drag: the drag ends there, and
  // the mouse moving over the edit afterwards selects nothing.
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(x1, y));
  // Capture passes to another window and back to none while the button is down. The next move
  // carries no MK_LBUTTON, and the selection stays collapsed at 1.
  SetCapture(other);
  ReleaseCapture();
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, At(x4, y));
  host.search->GetSel(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 1);
  DestroyWindow(other);
}

TEST(Edit, HandlerMayDestroyTheEdit) {
  EditHost host;
  ASSERT_NE(host.search, nullptr);
  tk::SWindow* root = host.GetRoot();
  // Destroys search from inside its own change notice, so the first typed character removes the
  // box that is still handling it.
  host.search->Subscribe(tk::EVT_RE_NOTIFY, [root](tk::EventArgs* e) {
    root->DestroyChild(e->sender);  // say, a box rebuilt on every change
    return true;
  });
  host.SetFocus(host.search);
  host.Type(L"ab");
  EXPECT_EQ(root->FindChildByName(L"search"), nullptr);
  EXPECT_EQ(host.GetFocus(), nullptr);
  PumpMessages(50);  // a caret timer of the destroyed edit must not fire into it
}

TEST(Edit, DefaultsAndAutoSelect) {
  EditHost host;
  ASSERT_NE(host.width, nullptr);
  // The UI definition gives every edit its default skin.
  EXPECT_EQ(host.width->GetSkin(), TestApp().Skins().Get(L"#ring", 100));
  EXPECT_TRUE(host.width->IsFocusable());
  EXPECT_TRUE(host.width->IsClass(L"edit"));
  EXPECT_TRUE(host.width->IsClass(L"richedit"));
  // autoSel selects the whole text when the box takes focus, so 413 gives a selection of 0..3.
  ASSERT_TRUE(host.width->SetAttribute(L"autoSel", L"1"));
  host.width->SetWindowText(L"413");
  host.SetFocus(host.width);
  long s, e;
  host.width->GetSel(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 3);
}

}  // namespace
