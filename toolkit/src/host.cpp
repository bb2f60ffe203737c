#include "toolkit/host.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

#include "core/worker_threads.h"
#include "toolkit/app.h"
#include "toolkit/loader.h"

namespace tk {
namespace {

constexpr UINT kWmDpiChanged = 0x02E0;

// "ICON:32" -> icon "ICON" at 32 pixels.
HICON LoadHostIcon(const std::wstring& spec) {
  SApplication* app = SApplication::Get();
  size_t colon = spec.find(L':');
  if (!app || colon == std::wstring::npos)
    return nullptr;
  auto size = ParseInt(spec.substr(colon + 1));
  return app->Resources().LoadIcon(spec.substr(0, colon), size ? *size : 32);
}

// `window` moved inside the work area of `monitor`, and shrunk to it where
// it is larger, as Windows does with a window too tall for the screen.
RECT FittedTo(HMONITOR monitor, RECT window) {
  MONITORINFO mi{sizeof(mi)};
  if (!GetMonitorInfoW(monitor, &mi))
    return window;
  const RECT& work = mi.rcWork;
  const LONG width = std::min(window.right - window.left, work.right - work.left);
  const LONG height = std::min(window.bottom - window.top, work.bottom - work.top);
  const LONG x = std::clamp(window.left, work.left, work.right - width);
  const LONG y = std::clamp(window.top, work.top, work.bottom - height);
  return {x, y, x + width, y + height};
}

// A `width` x `height` window centred on the work area of `monitor`, fitted to it.
RECT CentredOn(HMONITOR monitor, int width, int height) {
  MONITORINFO mi{sizeof(mi)};
  if (!GetMonitorInfoW(monitor, &mi))
    return {0, 0, width, height};
  const RECT& work = mi.rcWork;
  const LONG x = work.left + (work.right - work.left - width) / 2;
  const LONG y = work.top + (work.bottom - work.top - height) / 2;
  return FittedTo(monitor, {x, y, x + width, y + height});
}

}  // namespace

void FitMaximisedToWorkArea(MINMAXINFO& info, const RECT& monitor, const RECT& work) {
  info.ptMaxPosition = {work.left - monitor.left, work.top - monitor.top};
  info.ptMaxSize = {work.right - work.left, work.bottom - work.top};
}

SHostWnd::SHostWnd(const std::wstring& layoutName) : layoutName_(layoutName) {
  root_.SetContainer(this);
}

SHostWnd::~SHostWnd() {
  if (hwnd_)
    ::DestroyWindow(hwnd_);
  SettleBuffer();
  if (inMessage_)  // deleted inside one of its own messages
    *inMessage_ = true;
}

ATOM SHostWnd::RegisterClass(HINSTANCE instance, const std::wstring& className) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = StaticWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = className.c_str();
  return RegisterClassExW(&wc);
}

AttrStatus SHostWnd::OnHostAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"title") {
    attrs_.title = value;
  } else if (name == L"width" || name == L"height") {
    auto v = ParseInt(value);
    if (!v || *v < 0)
      return AttrStatus::BadValue;
    (name == L"width" ? attrs_.width : attrs_.height) = *v;
  } else if (name == L"minSize") {
    auto pair = ParseSizePair(value);
    if (!pair || pair->first.kind != Length::Fixed || pair->second.kind != Length::Fixed)
      return AttrStatus::BadValue;
    attrs_.minSize = {static_cast<LONG>(pair->first.value), static_cast<LONG>(pair->second.value)};
  } else if (name == L"margin") {
    auto e = ParseEdges(value);
    if (!e)
      return AttrStatus::BadValue;
    attrs_.margin = *e;
  } else if (name == L"resizable") {
    return SetBool(attrs_.resizable, value);
  } else if (name == L"appWnd") {
    return SetBool(attrs_.appWnd, value);
  } else if (name == L"toolWindow") {
    return SetBool(attrs_.toolWindow, value);
  } else if (name == L"translucent") {
    return SetBool(attrs_.translucent, value);
  } else if (name == L"sendWheel2Hover") {
    return SetBool(attrs_.sendWheel2Hover, value);
  } else if (name == L"cache") {
    bool ignored = false;  // the whole window is always drawn into one buffer
    return SetBool(ignored, value);
  } else if (name == L"bigIcon" || name == L"smallIcon") {
    if (value.find(L':') == std::wstring::npos)
      return AttrStatus::BadValue;
    (name == L"bigIcon" ? attrs_.bigIcon : attrs_.smallIcon) = value;
  } else {
    return AttrStatus::Unknown;
  }
  return AttrStatus::Ok;
}

HWND SHostWnd::Create(HWND owner, int x, int y, int width, int height) {
  SApplication* app = SApplication::Get();
  if (!app || hwnd_)
    return nullptr;
  root_.DestroyAllChildren();
  auto sink = [this](const std::wstring& n, const std::wstring& v) {
    return OnHostAttribute(n, v);
  };
  if (!BuildLayout(sink, root_))
    return nullptr;
  bool centre = width == 0 && height == 0 && x == 0 && y == 0;
  if (width == 0)
    width = attrs_.width;
  if (height == 0)
    height = attrs_.height;
  if (centre) {
    // Made where it is centred rather than moved there once made: each move
    // of a new window is a round with the display.
    const RECT at{0, 0, width, height};
    const RECT placed = CentredOn(owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                        : MonitorFromRect(&at, MONITOR_DEFAULTTONEAREST),
                                  width, height);
    x = placed.left;
    y = placed.top;
    width = placed.right - placed.left;
    height = placed.bottom - placed.top;
  }
  PrepareBuffer(width, height);
  // A tool window has no caption and so no system menu. (With one, Wine hands
  // the window to the window manager, and hiding it then waits for the
  // manager's answer, two seconds on a display that runs none.)
  DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | (attrs_.toolWindow ? 0 : WS_SYSMENU) |
                (attrs_.resizable ? WS_MAXIMIZEBOX : 0);
  DWORD exStyle = WS_EX_LAYERED | (attrs_.toolWindow ? WS_EX_TOOLWINDOW : 0) |
                  (attrs_.appWnd ? WS_EX_APPWINDOW : 0);
  hwnd_ = CreateWindowExW(exStyle, app->GetHostClassName().c_str(), attrs_.title.c_str(), style, x,
                          y, width, height, owner, nullptr, app->GetInstance(), this);
  if (!hwnd_)
    return nullptr;
  if (!timeline_.empty())  // handlers registered before the window was made
    SetTimer(hwnd_, kTimelineTimer, 16, nullptr);
  if (centre)
    CenterWindow();
  RequestLayout();
  return hwnd_;
}

namespace {

// The lines of text of the windows shown, each (font, text) once.
void CollectLines(const SWindow& w, std::set<std::pair<FontSpec, std::wstring>>& lines) {
  if (!w.IsVisible())
    return;
  if (!w.GetWindowText().empty())
    lines.emplace(w.GetFontSpec(), w.GetWindowText());
  for (const auto& child : w.Children())
    CollectLines(*child, lines);
}

}  // namespace

// Made with the window rather than at the first frame, and its pages first
// touched on a kept thread while Wine makes the window: under Wine here each
// page's first touch costs about 10 us, some 7 ms for the main window. The
// same job then makes the fonts and glyphs of the window's text ready
// (FontCache::Warm), which the first frame's layout and drawing otherwise
// wait for: one thread, since under Wine a thread begun now would take as
// long to begin as the job takes.
void SHostWnd::PrepareBuffer(int width, int height) {
  SettleBuffer();
  if (width <= 0 || height <= 0)
    return;
  buffer_ = std::make_unique<RenderTarget>(width, height);
  // A small one is touched here at once: a new thread, when every kept one
  // is busy, would take longer to begin than its few pages take.
  constexpr int64_t kTouchedAheadFrom = 256 * 1024;  // bytes
  if (int64_t{width} * height * 4 < kTouchedAheadFrom) {
    buffer_->Clear();
    return;
  }
  SApplication* app = SApplication::Get();
  std::set<std::pair<FontSpec, std::wstring>> lines;
  if (app)
    CollectLines(root_, lines);
  auto ready = std::make_shared<std::promise<void>>();
  bufferTouched_ = ready->get_future();
  RunDetached([target = buffer_.get(), fonts = app ? &app->Fonts() : nullptr,
               lines = std::vector<std::pair<FontSpec, std::wstring>>(lines.begin(), lines.end()),
               scale = GetScale(), ready] {
    target->Clear();
    if (fonts)
      fonts->Warm(lines, scale);
    ready->set_value();
  });
}

void SHostWnd::SettleBuffer() {
  if (bufferTouched_.valid())
    bufferTouched_.get();
}

// Given with the first frame rather than with the window: under Wine each
// icon handed to a window is a round of work with the display (about 6 ms for
// the main window's two) that would stand before the first frame.
void SHostWnd::GiveIcons() {
  iconsGiven_ = true;
  bigIcon_.reset(LoadHostIcon(attrs_.bigIcon));
  smallIcon_.reset(LoadHostIcon(attrs_.smallIcon));
  if (bigIcon_)
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
  if (smallIcon_)
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

// Made at the first tip rather than with the window: it loads the common
// controls, which a window without tips never needs.
void SHostWnd::CreateTooltip() {
  SApplication* app = SApplication::Get();
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0,
                             0, 0, hwnd_, nullptr, app ? app->GetInstance() : nullptr, nullptr);
  if (!tooltip_)
    return;
  TOOLINFOW ti{sizeof(ti)};
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

bool SHostWnd::BuildLayout(const HostAttrSink& hostAttr, SWindow& root) {
  return LayoutLoader::LoadHostLayout(layoutName_, hostAttr, root);
}

void SHostWnd::DestroyWindow() {
  if (hwnd_)
    ::DestroyWindow(hwnd_);
}

void SHostWnd::CenterWindow() {
  if (!hwnd_)
    return;
  RECT rc;
  GetWindowRect(hwnd_, &rc);
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  const RECT placed = CentredOn(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST),
                                rc.right - rc.left, rc.bottom - rc.top);
  if (EqualRect(&placed, &rc))
    return;  // already there
  SetWindowPos(hwnd_, nullptr, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SHostWnd::ShowWindow(int cmd) {
  if (hwnd_)
    ::ShowWindow(hwnd_, cmd);
}

void SHostWnd::SetScale(int scale) {
  int old = GetScale();
  root_.SetScale(scale);
  int now = GetScale();
  if (!hwnd_ || old == now)
    return;
  RECT rc;
  GetWindowRect(hwnd_, &rc);
  int w = MulDiv(rc.right - rc.left, now, old), h = MulDiv(rc.bottom - rc.top, now, old);
  int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
  const RECT placed = FittedTo(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST),
                               {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h});
  SetWindowPos(hwnd_, nullptr, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RequestLayout();
}

namespace {

// Adds `rc` to rectangles that do not overlap: it is merged with those it
// meets. Past a few rectangles everything becomes their bounding rectangle.
void AddDirtyRect(std::vector<RECT>& parts, RECT rc) {
  constexpr size_t kMaxParts = 8;
  for (size_t i = 0; i < parts.size();) {
    RECT common;
    if (IntersectRect(&common, &parts[i], &rc)) {
      UnionRect(&rc, &rc, &parts[i]);
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;  // the larger rectangle may meet one passed already
    } else {
      ++i;
    }
  }
  if (parts.size() == kMaxParts) {
    for (const RECT& part : parts)
      UnionRect(&rc, &rc, &part);
    parts.clear();
  }
  parts.push_back(rc);
}

}  // namespace

void SHostWnd::InvalidateRect(const RECT& rc) {
  // Collected until the turn of the loop that paints: an empty rectangle
  // asks for the whole window.
  if (IsRectEmpty(&rc))
    paintWhole_ = true;
  else
    AddDirtyRect(dirty_, rc);
  paintDirty_ = true;
  if (hwnd_ && !workPosted_)
    workPosted_ = PostMessageW(hwnd_, WM_TK_DOWORK, 0, 0) != FALSE;
}

void SHostWnd::RequestLayout(bool repaintAll) {
  layoutDirty_ = true;
  if (repaintAll)
    InvalidateRect({0, 0, 0, 0});
  else if (hwnd_ && !workPosted_)
    workPosted_ = PostMessageW(hwnd_, WM_TK_DOWORK, 0, 0) != FALSE;
}

void SHostWnd::UpdateNow() {
  DoPendingWork();
}

void SHostWnd::HoldPaint(bool hold) {
  if (paintHeld_ == hold)
    return;
  paintHeld_ = hold;
  if (!hold)
    InvalidateRect({0, 0, 0, 0});
}

void SHostWnd::DoPendingWork() {
  if (!hwnd_) {
    workPosted_ = false;
    return;
  }
  if (layoutDirty_) {
    layoutDirty_ = false;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // Windows that change place invalidate where they were and where they
    // are; that is painted below, in this same turn.
    root_.Move(rc);
  }
  workPosted_ = false;
  if (layoutDirty_)  // asked for again while laying out: the next turn does it
    workPosted_ = PostMessageW(hwnd_, WM_TK_DOWORK, 0, 0) != FALSE;
  if (paintDirty_ && !paintHeld_) {
    paintDirty_ = false;
    Present();
  }
}

void SHostWnd::Render(RenderTarget& rt) {
  rt.Clear();
  root_.PaintTree(rt);
}

// Only what was invalidated is drawn again (the windows that meet it, clipped
// to it) and handed to the window, unless the layout or the size changed.
void SHostWnd::Present() {
  SettleBuffer();
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w <= 0 || h <= 0)
    return;
  bool whole = std::exchange(paintWhole_, false);
  const RECT all{0, 0, w, h};
  std::vector<RECT> parts = std::move(dirty_);
  dirty_.clear();
  if (!buffer_ || buffer_->Width() != w || buffer_->Height() != h) {
    buffer_ = std::make_unique<RenderTarget>(w, h);
    whole = true;
  }
  RECT area = all;
  if (!whole) {
    // Each part apart: what lies between them stays as it is.
    area = RECT{};
    for (RECT& part : parts) {
      IntersectRect(&part, &part, &all);
      UnionRect(&area, &area, &part);
    }
  }
  if (IsRectEmpty(&area))
    return;
  if (whole) {
    Render(*buffer_);
  } else {
    for (const RECT& part : parts) {
      if (IsRectEmpty(&part))
        continue;
      buffer_->PushClip(part);
      buffer_->ClearRect(part);
      root_.PaintTree(*buffer_);
      buffer_->PopClip();
    }
  }
  POINT src{0, 0}, dst{wr.left, wr.top};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO info{sizeof(info)};
  info.pptDst = &dst;
  info.psize = &size;
  info.hdcSrc = buffer_->MemDC();
  info.pptSrc = &src;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  info.prcDirty = whole ? nullptr : &area;
  UpdateLayeredWindowIndirect(hwnd_, &info);
  if (!iconsGiven_)
    GiveIcons();
}

void SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
  if (std::find(timeline_.begin(), timeline_.end(), handler) != timeline_.end())
    return;
  timeline_.push_back(handler);
  if (timeline_.size() == 1 && hwnd_)
    SetTimer(hwnd_, kTimelineTimer, 16, nullptr);
}

void SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
  timeline_.erase(std::remove(timeline_.begin(), timeline_.end(), handler), timeline_.end());
  if (timeline_.empty() && hwnd_)
    KillTimer(hwnd_, kTimelineTimer);
}

bool SHostWnd::OnEvent(EventArgs&) {
  return false;
}

bool SHostWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

void SHostWnd::OnClose() {
  DestroyWindow();
}

void SHostWnd::OnDpiChanged(int dpi, const RECT* suggested) {
  int scale = NormalizeScale(MulDiv(dpi, 100, 96));
  if (scale == GetScale())
    return;  // the window keeps its size and place
  root_.SetScale(scale);
  if (suggested)
    SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  RequestLayout();
}

LRESULT SHostWnd::HostWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_TK_DOWORK:
      DoPendingWork();
      return 0;
    case WM_TK_TOOLTIP:
      tooltipPosted_ = false;
      if (!tooltip_ && !tip_.text.empty())
        CreateTooltip();
      if (tooltip_)
        ShowTooltip(tip_);  // the tip of now, which may have changed or gone
      return 0;
    case WM_SIZE:
    case WM_SHOWWINDOW:
      RequestLayout();
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd_, &ps);
      EndPaint(hwnd_, &ps);
      InvalidateRect({0, 0, 0, 0});
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      // Without a frame Windows would maximise over the whole monitor,
      // taskbar included.
      MONITORINFO mi{sizeof(mi)};
      if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi))
        FitMaximisedToWorkArea(*info, mi.rcMonitor, mi.rcWork);
      if (attrs_.minSize.cx > 0)
        info->ptMinTrackSize.x = DpToPx(attrs_.minSize.cx, GetScale());
      if (attrs_.minSize.cy > 0)
        info->ptMinTrackSize.y = DpToPx(attrs_.minSize.cy, GetScale());
      return 0;
    }
    case WM_NCHITTEST:
      return NcHitTest(pt);
    case WM_NCCALCSIZE:
      return 0;  // no frame: the whole window is client area
    case WM_TIMER:
      if (wp == kTimelineTimer) {
        auto handlers = timeline_;  // a handler may unregister itself
        for (ITimelineHandler* h : handlers)
          if (std::find(timeline_.begin(), timeline_.end(), h) != timeline_.end())
            h->OnNextFrame();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->hwndFrom == tooltip_ && hdr->code == TTN_GETDISPINFOW) {
        reinterpret_cast<NMTTDISPINFOW*>(lp)->lpszText = const_cast<wchar_t*>(tip_.text.c_str());
        return 0;
      }
      break;
    }
    case kWmDpiChanged:
      OnDpiChanged(LOWORD(wp), reinterpret_cast<RECT*>(lp));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      if (timeline_.size())
        KillTimer(hwnd_, kTimelineTimer);
      if (attrs_.appWnd)
        PostQuitMessage(1);
      break;
    default:
      if (LRESULT result = 0; HandleInput(msg, wp, lp, result))
        return result;
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK SHostWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<SHostWnd*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<SHostWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->tooltip_ = nullptr;
    self->SettleBuffer();
    self->buffer_.reset();
    self->bigIcon_.reset();
    self->smallIcon_.reset();
    self->iconsGiven_ = false;
    // Work posted to the old window is lost with it; a new window starts afresh.
    self->workPosted_ = self->tracking_ = false;
    self->layoutDirty_ = self->paintDirty_ = self->paintWhole_ = true;
    self->dirty_.clear();
    // Destroyed from inside one of its own messages: the final message waits
    // until that message returns, since the object may delete itself there.
    if (self->inMessage_)
      self->finalPending_ = true;
    else
      self->OnFinalMessage(hwnd);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  bool deleted = false;
  bool* outer = self->inMessage_;
  self->inMessage_ = &deleted;
  LRESULT result = 0;
  if (!self->ProcessWindowMessage(hwnd, msg, wp, lp, result))
    result = self->hwnd_ ? self->HostWindowProc(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
  if (deleted) {  // the object is gone: tell the handlings around this one
    if (outer)
      *outer = true;
    return result;
  }
  self->inMessage_ = outer;
  if (!outer && self->finalPending_) {
    self->finalPending_ = false;
    self->OnFinalMessage(hwnd);
  }
  return result;
}

}  // namespace tk
