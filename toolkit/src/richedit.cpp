// SRichEdit: attributes, the text and selection operations, change notices.
#include "toolkit/richedit.h"

#include <algorithm>

#include "richedit_layout.h"
#include "toolkit/app.h"

namespace tk {

// These calls go straight to SWindow::OnAttribute, so the defaults skip this class's handler and
// do not bump version_.
SRichEdit::SRichEdit() {
  SWindow::OnAttribute(L"focusable", L"1");
  SWindow::OnAttribute(L"cursor", L"ibeam");
}

SRichEdit::~SRichEdit() {
  StopCaret();
}

// Every accepted attribute bumps version_. multiLines is also passed on to SWindow, and inset is
// applied as SWindow's padding. A negative or unparsable maxbuf returns BadValue at once, without
// touching maxBuf_ or version_.
AttrStatus SRichEdit::OnAttribute(const std::wstring& name, const std::wstring& value) {
  AttrStatus status = AttrStatus::Ok;
  if (name == L"readOnly") {
    status = SetBool(readOnly_, value);
  } else if (name == L"rich") {
    status = SetBool(rich_, value);
  } else if (name == L"wordWrap") {
    status = SetBool(wordWrap_, value);
  } else if (name == L"autoSel") {
    status = SetBool(autoSel_, value);
  } else if (name == L"number") {
    status = SetBool(number_, value);
  } else if (name == L"decimal") {
    status = SetBool(decimal_, value);
  } else if (name == L"notifyChange") {
    status = SetBool(notifyChange_, value);
  } else if (name == L"multiLines") {
    status = SetBool(multiLine_, value);
    if (status == AttrStatus::Ok)
      status = SWindow::OnAttribute(name, value);
  } else if (name == L"maxbuf") {
    auto v = ParseInt(value);
    if (!v || *v < 0)
      return AttrStatus::BadValue;
    maxBuf_ = *v;
  } else if (name == L"inset") {
    status = SWindow::OnAttribute(L"padding", value);
  } else if (name == L"text") {
    SetWindowText(value);
  } else {
    status = SWindow::OnAttribute(name, value);
  }
  if (status == AttrStatus::Ok)
    ++version_;
  return status;
}

void SRichEdit::SetWindowText(const std::wstring& text) {
  // The comparison comes before SetText so that NotifyChange fires only for a real change. The
  // caret, the selection, any pending insertion format and both scroll offsets return to the start
  // either way.
  bool changed = text != doc_.Text();
  doc_.SetText(text);
  anchor_ = caret_ = 0;
  insertFormat_.reset();
  scrollX_ = scrollY_ = 0;
  ++version_;
  SWindow::SetWindowText(text);
  Invalidate();
  if (changed)
    NotifyChange();
}

void SRichEdit::SetSel(long start, long end) {
  long len = doc_.Length();
  // A negative start collapses the selection onto the caret. Otherwise both ends are clamped to
  // the text, and a negative end means the text's end, so SetSel(0, -1) selects everything.
  if (start < 0) {
    start = end = caret_;
  } else {
    start = std::min(start, len);
    end = end < 0 ? len : std::min(end, len);
  }
  if (start == anchor_ && end == caret_)
    return;  // an insertion format set here stays
  anchor_ = start;
  caret_ = end;
  insertFormat_.reset();
  EnsureCaretVisible();
  RestartCaret();
  Invalidate();
}

void SRichEdit::GetSel(long& start, long& end) const {
  // anchor_ lies after caret_ when a selection was extended backwards, so callers always get start
  // <= end.
  start = std::min(anchor_, caret_);
  end = std::max(anchor_, caret_);
}

RunFormat SRichEdit::DefaultFormat() const {
  FontSpec spec = GetFontSpec();
  SApplication* app = SApplication::Get();
  RunFormat f;
  f.mask = kRunFormatMask;
  f.effects = (spec.bold ? CFE_BOLD : 0) | (spec.italic ? CFE_ITALIC : 0) |
              (spec.underline ? CFE_UNDERLINE : 0) | (spec.strike ? CFE_STRIKEOUT : 0);
  double size = spec.size > 0 ? spec.size : app ? app->Fonts().DefaultSize() : 12;
  // Converts pixels to twips: 16 px at 96 DPI gives MulDiv(16, 1440, 96) = 240.
  f.height = MulDiv(DpToPx(size, GetScale()), 1440, ScreenDpiY());
  Color c = GetTextColor();
  // Color holds red in bits 16-23, green in 8-15 and blue in 0-7, and RGB repacks them in COLORREF
  // order.
  f.color = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  // The app's default face is used only when the spec has no face and an app exists; otherwise
  // spec.face is used as it is.
  f.face = spec.face.empty() && app ? app->Fonts().DefaultFace() : spec.face;
  return f;
}

RunFormat SRichEdit::InsertionFormat() const {
  if (insertFormat_)
    return *insertFormat_;
  long start, end;
  GetSel(start, end);
  // Replaced text passes its format on; inserted text takes the one before it.
  return doc_.FormatAt(start < end || start == 0 ? start : start - 1);
}

void SRichEdit::ReplaceRange(long start, long end, const std::wstring& text) {
  // The format is read before Replace, because it depends on the old text and the old selection.
  RunFormat fmt = InsertionFormat();
  doc_.Replace(start, end, text, fmt);
  // The caret lands just after the new text. Refreshing SWindow's copy of the text keeps both
  // copies equal. No notice is sent here; callers send one.
  anchor_ = caret_ = std::min(start + static_cast<long>(text.size()), doc_.Length());
  insertFormat_.reset();
  ++version_;
  SWindow::SetWindowText(doc_.Text());
  EnsureCaretVisible();
  RestartCaret();
  Invalidate();
}

void SRichEdit::ReplaceSel(const std::wstring& text) {
  long start, end;
  GetSel(start, end);
  // An empty replacement of an empty selection changes nothing, so no EN_CHANGE is sent.
  if (start == end && text.empty())
    return;
  ReplaceRange(start, end, text);
  NotifyChange();
}

CHARFORMATW SRichEdit::GetCharFormat() const {
  long start, end;
  GetSel(start, end);
  RunFormat defaults = DefaultFormat();
  // With nothing selected, the reported format is the one typing would use, with gaps filled from
  // the control's defaults.
  if (start == end)
    return ToCharFormat(ResolveFormat(InsertionFormat(), defaults));
  return doc_.FormatOfRange(start, end, defaults);
}

void SRichEdit::SetCharFormat(const CHARFORMATW& cf) {
  long start, end;
  GetSel(start, end);
  if (!rich_) {  // plain text has one format
    start = 0;
    end = doc_.Length();
  }
  // With an empty selection no text changes. The merged format waits in insertFormat_ for the next
  // typed text and is dropped once the selection moves.
  if (start == end) {
    RunFormat f = InsertionFormat();
    MergeFormat(f, cf);
    insertFormat_ = f;
  } else {
    doc_.ApplyFormat(start, end, cf);
  }
  ++version_;
  RequestLayout();
}

void SRichEdit::ScrollToBottom() {
  scrollToBottom_ = true;
  Invalidate();
}

int SRichEdit::SkinState() const {
  unsigned state = GetState();
  if (!(state & kStateDisabled) && (state & kStateFocused))
    return 2;  // the focused look
  return SWindow::SkinState();
}

void SRichEdit::NotifyChange() {
  // EN_CHANGE goes out only when the notifyChange attribute is set.
  if (!notifyChange_)
    return;
  EventRENotify evt(this, EN_CHANGE);
  FireEvent(evt);
}

}  // namespace tk
