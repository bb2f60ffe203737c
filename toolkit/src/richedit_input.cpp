// SRichEdit's input: the mouse, the caret keys, typing, the clipboard and the
// blinking caret. Every path that changes the text ends with NotifyChange, so
// nothing touches the control after a handler that may have destroyed it.
#include <algorithm>
#include <map>

#include "richedit_layout.h"
#include "toolkit/host.h"
#include "toolkit/richedit.h"

namespace tk {
namespace {

// The caret timers of focused edits (thread timers: they need no host window).
std::map<UINT_PTR, SRichEdit*>& CaretTimers() {
  // Maps each thread timer id to its edit so that the static callback, which gets only the id, can
  // reach the control. StopCaret, which the destructor also calls, removes the entry.
  static std::map<UINT_PTR, SRichEdit*> timers;
  return timers;
}

bool IsKeyDown(int key) {
  // GetKeyState sets the high bit, making the value negative, while the key is down.
  return GetKeyState(key) < 0;
}

}  // namespace

// Ids with no entry are ignored, for instance a tick that arrives after StopCaret has removed its
// timer.
void CALLBACK SRichEdit::CaretTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = CaretTimers().find(id);
  if (it != CaretTimers().end())
    it->second->OnCaretTimer();
}

void SRichEdit::OnCaretTimer() {
  caretOn_ = !caretOn_;
  Invalidate();
}

void SRichEdit::RestartCaret() {
  // The caret shows at once and any old timer is stopped. A new timer starts only while focused
  // and when the system blink time is neither 0 nor INFINITE; otherwise the caret just stays lit.
  caretOn_ = true;
  StopCaret();
  if (!(GetState() & kStateFocused))
    return;
  UINT blink = GetCaretBlinkTime();
  if (blink == 0 || blink == INFINITE)
    return;
  // SetTimer with no window ignores the id argument and returns a new id, which becomes the key in
  // CaretTimers.
  caretTimer_ = SetTimer(nullptr, 0, blink, &CaretTimerProc);
  if (caretTimer_)
    CaretTimers()[caretTimer_] = this;
}

void SRichEdit::StopCaret() {
  if (!caretTimer_)
    return;
  KillTimer(nullptr, caretTimer_);
  CaretTimers().erase(caretTimer_);
  caretTimer_ = 0;
}

void SRichEdit::OnSetFocus() {
  if (autoSel_) {
    anchor_ = 0;
    caret_ = doc_.Length();
    insertFormat_.reset();
  }
  EnsureCaretVisible();
  RestartCaret();
  Invalidate();
}

void SRichEdit::OnKillFocus() {
  StopCaret();
  dragging_ = false;
  Invalidate();
}

// Steps back one UTF-16 unit, or two when that lands on the low half of a pair: for "a" followed
// by a pair at 1..2, PrevPos(3) is 1, not 2.
long SRichEdit::PrevPos(long at) const {
  const std::wstring& t = doc_.Text();
  if (at <= 0)
    return 0;
  --at;
  if (at > 0 && IS_LOW_SURROGATE(t[static_cast<size_t>(at)]) &&
      IS_HIGH_SURROGATE(t[static_cast<size_t>(at) - 1]))
    --at;
  return at;
}

// Mirrors PrevPos: for the same text "a" plus a pair at 1..2, NextPos(1) is 3, skipping the low
// half.
long SRichEdit::NextPos(long at) const {
  const std::wstring& t = doc_.Text();
  if (at >= doc_.Length())
    return doc_.Length();
  ++at;
  if (at < doc_.Length() && IS_LOW_SURROGATE(t[static_cast<size_t>(at)]) &&
      IS_HIGH_SURROGATE(t[static_cast<size_t>(at) - 1]))
    ++at;
  return at;
}

void SRichEdit::MoveCaret(long at, bool extend) {
  // The target is clamped first. With extend set, anchor_ stays put, so a shift-click or a drag
  // grows the selection from where it began.
  at = std::clamp(at, 0L, doc_.Length());
  SetSel(extend ? anchor_ : at, at);
  RestartCaret();
}

void SRichEdit::OnLButtonDown(POINT pt) {
  MoveCaret(PosFromPoint(pt), IsKeyDown(VK_SHIFT));
  dragging_ = true;
}

void SRichEdit::OnMouseMove(POINT pt) {
  if (dragging_)
    MoveCaret(PosFromPoint(pt), true);
}

void SRichEdit::OnLButtonUp(POINT pt) {
  if (dragging_)
    MoveCaret(PosFromPoint(pt), true);
  dragging_ = false;
}

bool SRichEdit::OnKeyDown(UINT key) {
  bool shift = IsKeyDown(VK_SHIFT);
  long start, end;
  GetSel(start, end);
  switch (key) {
    case VK_LEFT:
      // With a selection and no shift, Left and Right collapse it to its start or end instead of
      // stepping.
      MoveCaret(start < end && !shift ? start : PrevPos(caret_), shift);
      return true;
    case VK_RIGHT:
      MoveCaret(start < end && !shift ? end : NextPos(caret_), shift);
      return true;
    case VK_HOME:
    case VK_END: {
      // Home and End use the caret line's bounds in the layout, and End lands at line.end, which
      // is before any line break.
      const TextLine& line = Layout().lines[Layout().LineOf(caret_)];
      MoveCaret(key == VK_HOME ? line.start : line.end, shift);
      return true;
    }
    case VK_BACK:
    case VK_DELETE:
      if (readOnly_)
        return true;
      // With nothing selected, Backspace widens start to the previous position and Delete widens
      // end to the next. At the very start or end of the text they stay equal, and nothing
      // happens.
      if (start == end)
        (key == VK_BACK ? start : end) = key == VK_BACK ? PrevPos(caret_) : NextPos(caret_);
      if (start == end)
        return true;
      ReplaceRange(start, end, L"");
      NotifyChange();
      return true;
    default:
      break;
  }
  // Only with Ctrl held are A, C, X and V taken; any other key returns false to the caller.
  if (!IsKeyDown(VK_CONTROL))
    return false;
  switch (key) {
    case 'A':
      SetSel(0, -1);
      return true;
    case 'C':
      CopySelection();
      return true;
    case 'X':
      if (readOnly_ || start == end)
        return true;
      CopySelection();
      ReplaceRange(start, end, L"");
      NotifyChange();
      return true;
    case 'V':
      if (!readOnly_)
        PasteClipboard();
      return true;
    default:
      return false;
  }
}

bool SRichEdit::OnChar(UINT ch) {
  if (ch < 0x20 || ch == 0x7F)
    return false;  // control characters: their keys are handled on key-down
  if (readOnly_)
    return true;
  // A character outside the BMP comes as two messages: it is inserted (or
  // refused by the filters) as one text, never half of it.
  auto c = static_cast<wchar_t>(ch);
  // A high half is held in pendingHigh_ until its low half arrives. A lone low half is inserted by
  // itself, and any other character drops a held high half.
  if (IS_HIGH_SURROGATE(c)) {
    pendingHigh_ = c;
    return true;
  }
  std::wstring text(1, c);
  if (IS_LOW_SURROGATE(c) && pendingHigh_)
    text.insert(text.begin(), pendingHigh_);
  pendingHigh_ = 0;
  // The notice follows only a real insertion, so nothing fires when the filters leave no text.
  if (InsertTyped(text))
    NotifyChange();
  return true;
}

bool SRichEdit::InsertTyped(std::wstring text) {
  long start, end;
  GetSel(start, end);
  // Number mode keeps only digits, plus a single point if decimal is set and no point lies outside
  // the selection.
  if (number_) {
    // A point is taken when the text left around the selection has none.
    const std::wstring& kept = doc_.Text();
    // Example: for "1.5" with the "." selected (start 1, end 2), the first point is at 1 >= start
    // and there is none from 2 on, so a typed point is kept.
    bool pointFree = decimal_ && kept.find(L'.') >= static_cast<size_t>(start) &&
                     kept.find(L'.', static_cast<size_t>(end)) == std::wstring::npos;
    std::wstring filtered;
    for (wchar_t c : text) {
      if (c >= L'0' && c <= L'9') {
        filtered += c;
      } else if (c == L'.' && pointFree) {
        filtered += c;
        pointFree = false;
      }
    }
    text = filtered;
  }
  // Single-line text is cut at the first CR or LF, and everything after it is dropped.
  if (!multiLine_)
    text = text.substr(0, text.find_first_of(L"\r\n"));
  if (maxBuf_ > 0) {
    // Room counts what the text would hold once the selection is gone: maxbuf 10 and length 8 with
    // two characters selected gives 10 - 6 = 4.
    long room = std::max(0L, maxBuf_ - (doc_.Length() - (end - start)));
    if (static_cast<long>(text.size()) > room) {
      text.resize(static_cast<size_t>(room));
      if (!text.empty() && IS_HIGH_SURROGATE(text.back()))
        text.pop_back();  // never half a pair
    }
  }
  if (text.empty())
    return false;
  ReplaceRange(start, end, text);
  return true;
}

void SRichEdit::CopySelection() {
  long start, end;
  GetSel(start, end);
  SHostWnd* host = GetContainer();
  // Nothing is copied without a selection or without a host window to own the clipboard.
  if (start == end || !host || !host->GetHwnd())
    return;
  std::wstring text =
      doc_.Text().substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // The size includes the terminating null, which the copy below also writes.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!mem)
    return;
  auto* dst = static_cast<wchar_t*>(GlobalLock(mem));
  if (!dst) {
    GlobalFree(mem);
    return;
  }
  std::copy(text.c_str(), text.c_str() + text.size() + 1, dst);
  GlobalUnlock(mem);
  // The clipboard takes the memory only when SetClipboardData succeeds.
  if (!OpenClipboard(host->GetHwnd())) {
    GlobalFree(mem);
    return;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, mem))
    GlobalFree(mem);
  CloseClipboard();
}

void SRichEdit::PasteClipboard() {
  SHostWnd* host = GetContainer();
  // Without a host, the clipboard is opened with no owner window.
  if (!OpenClipboard(host ? host->GetHwnd() : nullptr))
    return;
  std::wstring text;
  if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* src = static_cast<const wchar_t*>(GlobalLock(mem))) {
      // Another program's data: no further than its block, terminated or not.
      text.assign(src, wcsnlen(src, GlobalSize(mem) / sizeof(wchar_t)));
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  // Pasted text passes the same filters as typing: number mode, a single line and maxbuf.
  if (InsertTyped(text))
    NotifyChange();
}

}  // namespace tk
