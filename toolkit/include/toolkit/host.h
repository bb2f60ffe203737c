#pragma once
// SHostWnd: one native window per layout. It owns the root of the control
// tree, routes mouse and keyboard input into it and shows it as a layered
// (translucent) window. Invalidate and RequestLayout only mark work; one
// posted message per turn of the message loop then lays out and paints once.
// The program's window sees every message first (ProcessWindowMessage); what
// it leaves unhandled goes to the host.

#include <windows.h>

#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "toolkit/loader.h"
#include "toolkit/render.h"
#include "toolkit/window.h"

namespace tk {

// A per-frame callback (about every 16 ms while registered).
class ITimelineHandler {
 public:
  virtual void OnNextFrame() = 0;

 protected:
  ~ITimelineHandler() = default;
};

// The attributes of a layout's <host> element.
struct HostAttrs {
  std::wstring title;
  int width = 0, height = 0;  // px at 100 %
  SIZE minSize{0, 0};         // dp
  Edges margin;               // the resize border when resizable
  bool resizable = false, appWnd = false, toolWindow = false, translucent = true;
  bool sendWheel2Hover = false;
  std::wstring bigIcon, smallIcon;
};

struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

class SHostWnd {
 public:
  explicit SHostWnd(const std::wstring& layoutName);
  virtual ~SHostWnd();
  SHostWnd(const SHostWnd&) = delete;
  SHostWnd& operator=(const SHostWnd&) = delete;

  static ATOM RegisterClass(HINSTANCE instance, const std::wstring& className);

  // Loads the layout and makes the window (hidden). Zero sizes take the
  // layout's size and centre the window. Null on failure.
  HWND Create(HWND owner, int x = 0, int y = 0, int width = 0, int height = 0);
  HWND GetHwnd() const { return hwnd_; }
  SWindow* GetRoot() { return &root_; }
  const HostAttrs& Attrs() const { return attrs_; }
  void DestroyWindow();
  void CenterWindow();  // on the nearest monitor's work area
  void ShowWindow(int cmd);

  // Scale (per cent): re-lays out dp values, picks skin variants and fonts.
  int GetScale() const { return root_.GetScale(); }
  void SetScale(int scale);

  void InvalidateRect(const RECT& rc);
  // A new layout. `repaintAll` paints the whole window again; otherwise
  // only what was invalidated and the windows whose place changed.
  void RequestLayout(bool repaintAll = true);
  void UpdateNow();  // lay out and paint at once
  // While held, layout goes on but nothing is drawn: a window not to be seen
  // yet spares the display the work. Let go, the whole window is drawn.
  void HoldPaint(bool hold);
  void Render(RenderTarget& rt);  // the tree, drawn into `rt`

  SWindow* GetFocus() const { return focus_; }
  void SetFocus(SWindow* w);
  SWindow* GetHover() const { return hover_; }
  // The window a pressed left button holds; null while none is pressed.
  SWindow* GetCaptureWindow() const { return capture_; }
  // Drops the hover and pressed states of `w` (and forgets it as hover and
  // capture); the next mouse move over it hovers it again.
  void ClearMouseState(SWindow* w);
  // Host client coordinates to screen coordinates.
  POINT ClientToScreen(POINT pt) const;
  // Asks the hovered window for its tooltip at the mouse now; a changed
  // owner, cookie or text replaces the one shown.
  void UpdateTooltip();
  const ToolTipInfo& GetToolTip() const { return tip_; }
  // A window leaves the tree: forget it as hover, capture or focus.
  void OnWindowDestroying(SWindow* w);

  void RegisterTimelineHandler(ITimelineHandler* handler);
  void UnregisterTimelineHandler(ITimelineHandler* handler);

  // The host's event handler: what no subscriber handled arrives here.
  virtual bool OnEvent(EventArgs& evt);

 protected:
  // The program's message map; true when handled (then `result` is returned).
  virtual bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // After WM_NCDESTROY, or when the window was destroyed inside one of its own
  // messages, once that message returns; a window may delete itself here.
  virtual void OnFinalMessage(HWND) {}
  // WM_CLOSE that the program left unhandled: destroys the window.
  virtual void OnClose();
  // The toolkit's own handling.
  LRESULT HostWindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // Builds the tree into `root`, host attributes through `hostAttr`: by
  // default from the layout resource.
  virtual bool BuildLayout(const HostAttrSink& hostAttr, SWindow& root);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  AttrStatus OnHostAttribute(const std::wstring& name, const std::wstring& value);
  // Mouse and keyboard messages; true when handled, with `result`.
  bool HandleInput(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void DoPendingWork();
  void Present();
  void UpdateHover(POINT pt);
  // Forgets `w` and what lies below it as hover and capture.
  void ForgetMouse(SWindow* w);
  LRESULT NcHitTest(POINT screen);
  // Replaces the tooltip: the old one hides; a non-empty text shows.
  void ShowTooltip(const ToolTipInfo& info);
  void CreateTooltip();
  void GiveIcons();
  // The back buffer made ahead of the first frame, its pages touched and the
  // fonts of the tree's text made ready on a kept thread; SettleBuffer waits
  // for that before the buffer is used or let go.
  void PrepareBuffer(int width, int height);
  void SettleBuffer();
  void OnDpiChanged(int dpi, const RECT* suggested);

  std::wstring layoutName_;
  HostAttrs attrs_;
  HWND hwnd_ = nullptr;             // owned: destroyed with this object
  HWND tooltip_ = nullptr;          // owned by hwnd_
  bool tooltipPosted_ = false;      // WM_TK_TOOLTIP is on its way
  IconHandle bigIcon_, smallIcon_;  // the window's icons, freed when it goes
  bool iconsGiven_ = false;
  SWindow root_;
  SWindow* hover_ = nullptr;    // not owned
  SWindow* capture_ = nullptr;  // not owned
  SWindow* focus_ = nullptr;    // not owned
  bool layoutDirty_ = true, paintDirty_ = true, workPosted_ = false, tracking_ = false;
  bool paintWhole_ = true;  // else only dirty_ is painted again
  bool paintHeld_ = false;
  std::vector<RECT> dirty_;  // apart from each other
  // While a message of this window is handled: the innermost handling's flag,
  // set when the object is deleted inside it.
  bool* inMessage_ = nullptr;
  bool finalPending_ = false;
  std::unique_ptr<RenderTarget> buffer_;
  std::future<void> bufferTouched_;  // valid while it is prepared ahead
  std::vector<ITimelineHandler*> timeline_;  // not owned
  ToolTipInfo tip_;
  POINT mouse_{-1, -1};  // the last mouse position in client coordinates
};

// A maximised window fills `work`, the work area of the monitor whose
// rectangle is `monitor`, and so leaves the taskbar free.
void FitMaximisedToWorkArea(MINMAXINFO& info, const RECT& monitor, const RECT& work);

// The widest a tooltip gets before it breaks its lines; without a maximum
// Windows ignores the line breaks of a multi-line tooltip.
inline constexpr int kToolTipMaxWidthDp = 400;

// Private messages of the host.
inline constexpr UINT WM_TK_DOWORK = WM_APP + 0x3F00;   // pending layout and paint
inline constexpr UINT WM_TK_TOOLTIP = WM_APP + 0x3F01;  // make the tooltip, show the tip
inline constexpr UINT_PTR kTimelineTimer = 0x7F00;      // the per-frame timer id

}  // namespace tk
