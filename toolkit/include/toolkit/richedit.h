#pragma once
// SRichEdit: a windowless rich edit. Its text is a run model (richtext.h)
// drawn with the control's fonts through the render target, word-wrapped when
// multiLines and wordWrap are set. Selection and character formats follow
// the rich edit's rules: an empty selection is the insertion point, and a
// format set there applies to the text inserted next. The user edits it with
// the mouse, the caret keys, typing and the clipboard unless it is read-only;
// with notifyChange every change of the text fires EVT_RE_NOTIFY (EN_CHANGE).
// Attributes: readOnly, rich, multiLines, wordWrap, autoSel, maxbuf, number,
// decimal (with number, one decimal point is taken too), notifyChange, inset
// (the padding around the text; children are placed inside it).

#include <memory>
#include <optional>
#include <string>

#include "toolkit/richtext.h"
#include "toolkit/window.h"

namespace tk {

struct TextLayout;

// A rich-edit notification (`iNotify`: EN_CHANGE) from a rich edit or an edit.
struct EventRENotify : EventArgs {
  EventRENotify(SWindow* from, int code) : EventArgs(EVT_RE_NOTIFY, from), iNotify(code) {}
  int iNotify;
};

class SRichEdit : public SWindow {
  TK_CLASS(SRichEdit, SWindow, L"richedit")
 public:
  SRichEdit();
  ~SRichEdit() override;
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;

  // The whole text in the default format; the caret goes to the start. A
  // change notice only when the text differs from what it was.
  void SetWindowText(const std::wstring& text) override;
  long GetTextLength() const { return doc_.Length(); }
  // Positions clamped; end -1 is the end of the text; start -1 drops the
  // selection and leaves the caret where it is. The caret sits at `end`.
  void SetSel(long start, long end);
  void GetSel(long& start, long& end) const;  // start <= end
  // Replaces the selection (from code: no filter and no limit), caret after it.
  void ReplaceSel(const std::wstring& text);
  // The selection's format (the insertion point's when empty): every property
  // in the mask, less those that differ inside the selection.
  CHARFORMATW GetCharFormat() const;
  // Sets the properties in `cf.dwMask` on the selection; on an empty selection
  // they apply to the text inserted next. Without "rich" on the whole text.
  void SetCharFormat(const CHARFORMATW& cf);
  void ScrollToBottom();  // shows the last line
  bool IsReadOnly() const { return readOnly_; }
  // Where the caret is drawn, in host coordinates, once laid out.
  RECT GetCaretRect();

  int SkinState() const override;
  void OnLButtonDown(POINT pt) override;
  void OnMouseMove(POINT pt) override;
  void OnLButtonUp(POINT pt) override;  // ends a drag; fires nothing
  void OnCaptureLost() override { dragging_ = false; }
  void OnClick() override {}  // an edit fires no command
  bool OnKeyDown(UINT key) override;
  bool OnChar(UINT ch) override;
  void OnSetFocus() override;
  void OnKillFocus() override;

 protected:
  SIZE MeasureContent(int widthLimit) override;
  void OnPaint(RenderTarget& rt) override;
  // Drawn when the text is empty, in the rectangle of the (only) line.
  virtual void DrawEmptyText(RenderTarget&, const RECT&) {}
  bool rich_ = true;

 private:
  static void CALLBACK CaretTimerProc(HWND, UINT, UINT_PTR id, DWORD);
  RunFormat DefaultFormat() const;
  RunFormat InsertionFormat() const;
  // Replaces [start, end) and puts the caret after the new text.
  void ReplaceRange(long start, long end, const std::wstring& text);
  // The text as the user's input: digits only for "number" (and one decimal
  // point in the whole text for "decimal"), one line for a
  // single-line edit, cut to "maxbuf"; replaces the selection. False when
  // nothing was inserted.
  bool InsertTyped(std::wstring text);
  void MoveCaret(long pos, bool extend);
  long PrevPos(long pos) const;
  long NextPos(long pos) const;
  void CopySelection();
  void PasteClipboard();
  // Fires EN_CHANGE when asked for. Last in every path: a handler may destroy
  // the control.
  void NotifyChange();

  // The view: lines for the current width, scrolling, the caret.
  const TextLayout& Layout();
  TextLayout BuildLayout(float wrapWidth) const;
  Gdiplus::PointF TextOrigin();  // host coordinates of the text's top-left corner
  long PosFromPoint(POINT pt);
  void ClampScroll();
  void EnsureCaretVisible();
  void RestartCaret();  // shown, blinking while focused
  void StopCaret();
  void OnCaretTimer();

  RichText doc_;
  long anchor_ = 0, caret_ = 0;
  std::optional<RunFormat> insertFormat_;  // set on an empty selection
  bool readOnly_ = false, multiLine_ = false, wordWrap_ = false, autoSel_ = false;
  bool number_ = false, decimal_ = false, notifyChange_ = false;
  wchar_t pendingHigh_ = 0;  // the first half of a typed surrogate pair
  long maxBuf_ = 0;          // 0: no limit
  unsigned version_ = 0;
  std::unique_ptr<TextLayout> layout_;
  unsigned layoutVersion_ = 0;
  float layoutWidth_ = -1;
  int layoutScale_ = 0;
  FontSpec layoutFont_;
  float scrollX_ = 0, scrollY_ = 0;
  bool scrollToBottom_ = false, dragging_ = false, caretOn_ = false;
  UINT_PTR caretTimer_ = 0;
};

}  // namespace tk
