#include "toolkit/host.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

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

}  // namespace

SHostWnd::SHostWnd(const std::wstring& layoutName) : layoutName_(layoutName) {
  root_.SetContainer(this);
}

SHostWnd::~SHostWnd() {
  if (hwnd_)
    ::DestroyWindow(hwnd_);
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
  auto flag = [&](bool& field) {
    auto v = ParseBool(value);
    if (!v)
      return AttrStatus::BadValue;
    field = *v;
    return AttrStatus::Ok;
  };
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
    return flag(attrs_.resizable);
  } else if (name == L"appWnd") {
    return flag(attrs_.appWnd);
  } else if (name == L"toolWindow") {
    return flag(attrs_.toolWindow);
  } else if (name == L"translucent") {
    return flag(attrs_.translucent);
  } else if (name == L"sendWheel2Hover") {
    return flag(attrs_.sendWheel2Hover);
  } else if (name == L"cache") {
    bool ignored = false;  // the whole window is always drawn into one buffer
    return flag(ignored);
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
  if (!LayoutLoader::LoadHostLayout(layoutName_, sink, root_))
    return nullptr;
  bool centre = width == 0 && height == 0 && x == 0 && y == 0;
  if (width == 0)
    width = attrs_.width;
  if (height == 0)
    height = attrs_.height;
  DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX |
                (attrs_.resizable ? WS_MAXIMIZEBOX : 0);
  DWORD exStyle = WS_EX_LAYERED | (attrs_.toolWindow ? WS_EX_TOOLWINDOW : 0) |
                  (attrs_.appWnd ? WS_EX_APPWINDOW : 0);
  hwnd_ = CreateWindowExW(exStyle, app->GetHostClassName().c_str(), attrs_.title.c_str(), style, x,
                          y, width, height, owner, nullptr, app->GetInstance(), this);
  if (!hwnd_)
    return nullptr;
  if (HICON big = LoadHostIcon(attrs_.bigIcon))
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, (LPARAM)big);
  if (HICON small = LoadHostIcon(attrs_.smallIcon))
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, (LPARAM)small);
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0,
                             0, 0, hwnd_, nullptr, app->GetInstance(), nullptr);
  if (tooltip_) {
    TOOLINFOW ti{sizeof(ti)};
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  if (centre)
    CenterWindow();
  RequestLayout();
  return hwnd_;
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
  MONITORINFO mi{sizeof(mi)};
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
  RECT& work = mi.rcWork;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int x = work.left + (work.right - work.left - w) / 2;
  int y = work.top + (work.bottom - work.top - h) / 2;
  SetWindowPos(hwnd_, nullptr, std::max(x, static_cast<int>(work.left)),
               std::max(y, static_cast<int>(work.top)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
  SetWindowPos(hwnd_, nullptr, cx - w / 2, cy - h / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  RequestLayout();
}

void SHostWnd::InvalidateRect(const RECT&) {
  // The whole buffer is redrawn once per turn of the loop.
  paintDirty_ = true;
  if (hwnd_ && !workPosted_)
    workPosted_ = PostMessageW(hwnd_, WM_TK_DOWORK, 0, 0) != FALSE;
}

void SHostWnd::RequestLayout() {
  layoutDirty_ = true;
  InvalidateRect({0, 0, 0, 0});
}

void SHostWnd::UpdateNow() {
  DoPendingWork();
}

void SHostWnd::DoPendingWork() {
  workPosted_ = false;
  if (!hwnd_)
    return;
  if (layoutDirty_) {
    layoutDirty_ = false;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    root_.Move(rc);
    paintDirty_ = true;
  }
  if (paintDirty_) {
    paintDirty_ = false;
    Present();
  }
}

void SHostWnd::Render(RenderTarget& rt) {
  rt.Clear();
  root_.PaintTree(rt);
}

void SHostWnd::Present() {
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w <= 0 || h <= 0)
    return;
  if (!buffer_ || buffer_->Width() != w || buffer_->Height() != h)
    buffer_ = std::make_unique<RenderTarget>(w, h);
  Render(*buffer_);
  POINT src{0, 0}, dst{wr.left, wr.top};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(hwnd_, nullptr, &dst, &size, buffer_->MemDC(), &src, 0, &blend, ULW_ALPHA);
}

void SHostWnd::SetFocus(SWindow* w) {
  if (w == focus_)
    return;
  SWindow* old = focus_;
  focus_ = w;
  if (old) {
    old->ModifyState(0, kStateFocused);
    old->OnKillFocus();
    EventFocus evt(EVT_KILLFOCUS, old);
    old->FireEvent(evt);
  }
  if (w && focus_ == w) {
    w->ModifyState(kStateFocused, 0);
    w->OnSetFocus();
    EventFocus evt(EVT_SETFOCUS, w);
    w->FireEvent(evt);
  }
}

void SHostWnd::OnWindowDestroying(SWindow* w) {
  auto inside = [w](SWindow* p) {
    for (; p; p = p->GetParent())
      if (p == w)
        return true;
    return false;
  };
  if (inside(hover_))
    hover_ = nullptr;
  if (inside(capture_)) {
    capture_ = nullptr;
    if (hwnd_ && GetCapture() == hwnd_)
      ReleaseCapture();
  }
  if (inside(focus_))
    focus_ = nullptr;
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

void SHostWnd::UpdateHover(POINT pt) {
  SWindow* hit = root_.HitTest(pt);
  if (capture_)
    hit = hit == capture_ ? capture_ : nullptr;
  if (hit == hover_)
    return;
  SWindow* old = hover_;
  hover_ = hit;
  if (old) {
    old->ModifyState(0, kStateHover | (old == capture_ ? kStatePushed : 0u));
    old->OnMouseLeave();
  }
  if (hit) {
    hit->ModifyState(kStateHover | (hit == capture_ ? kStatePushed : 0u), 0);
    hit->OnMouseHover();
  }
  UpdateTooltip();
}

void SHostWnd::UpdateTooltip() {
  std::wstring text = hover_ ? hover_->GetToolTipText() : L"";
  if (text == tipText_ || !tooltip_)
    return;
  tipText_ = text;
  SendMessageW(tooltip_, TTM_POP, 0, 0);
  SendMessageW(tooltip_, TTM_ACTIVATE, !tipText_.empty(), 0);
}

LRESULT SHostWnd::NcHitTest(POINT screen) {
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  POINT pt{screen.x - wr.left, screen.y - wr.top};
  if (attrs_.resizable && !IsZoomed(hwnd_)) {
    RECT m = attrs_.margin.ToPx(GetScale());
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    bool l = pt.x < m.left, r = pt.x >= w - m.right, t = pt.y < m.top, b = pt.y >= h - m.bottom;
    if (t && l)
      return HTTOPLEFT;
    if (t && r)
      return HTTOPRIGHT;
    if (b && l)
      return HTBOTTOMLEFT;
    if (b && r)
      return HTBOTTOMRIGHT;
    if (l)
      return HTLEFT;
    if (r)
      return HTRIGHT;
    if (t)
      return HTTOP;
    if (b)
      return HTBOTTOM;
  }
  for (SWindow* w = root_.HitTest(pt); w; w = w->GetParent()) {
    if (w->IsClickable())
      break;
    if (w->IsCaption())
      return HTCAPTION;
  }
  return HTCLIENT;
}

void SHostWnd::OnDpiChanged(int dpi, const RECT* suggested) {
  root_.SetScale(MulDiv(dpi, 100, 96));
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
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        LPCWSTR name = IDC_ARROW;
        for (SWindow* w = hover_; w; w = w->GetParent())
          if (w->GetCursorName() != IDC_ARROW) {
            name = w->GetCursorName();
            break;
          }
        SetCursor(LoadCursorW(nullptr, name));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&tme) != FALSE;
      }
      UpdateHover(pt);
      if (capture_)
        capture_->OnMouseMove(pt);
      else if (hover_)
        hover_->OnMouseMove(pt);
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!capture_)
        UpdateHover({-1, -1});
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SWindow* hit = root_.HitTest(pt);
      if (!hit || hit->IsDisabled(true))
        return 0;
      capture_ = hit;
      SetCapture(hwnd_);
      hit->ModifyState(kStatePushed, 0);
      if (hit->IsFocusable())
        SetFocus(hit);
      hit->OnLButtonDown(pt);
      return 0;
    }
    case WM_LBUTTONUP: {
      SWindow* w = capture_;
      if (!w)
        return 0;
      capture_ = nullptr;
      ReleaseCapture();
      w->ModifyState(0, kStatePushed);
      w->OnLButtonUp(pt);
      RECT rc = w->GetWindowRect();
      UpdateHover(pt);
      // Last: a click handler may destroy the window or run a modal loop.
      if (PtInRect(&rc, pt) && !w->IsDisabled(true))
        w->OnClick();
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (capture_ && reinterpret_cast<HWND>(lp) != hwnd_) {
        capture_->ModifyState(0, kStatePushed);
        capture_ = nullptr;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      SWindow* target = attrs_.sendWheel2Hover ? hover_ : focus_;
      for (SWindow* w = target; w; w = w->GetParent())
        if (w->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wp)))
          break;
      return 0;
    }
    case WM_KEYDOWN:
      if (focus_) {
        SWindow* w = focus_;
        if (!w->OnKeyDown(static_cast<UINT>(wp))) {
          EventKeyDown evt(w, static_cast<UINT>(wp), static_cast<UINT>(lp));
          w->FireEvent(evt);
        }
        return 0;
      }
      break;
    case WM_CHAR:
      if (focus_ && focus_->OnChar(static_cast<UINT>(wp)))
        return 0;
      break;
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
        reinterpret_cast<NMTTDISPINFOW*>(lp)->lpszText = const_cast<wchar_t*>(tipText_.c_str());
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
    self->buffer_.reset();
    self->OnFinalMessage(hwnd);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  LRESULT result = 0;
  if (self->ProcessWindowMessage(hwnd, msg, wp, lp, result))
    return result;
  return self->HostWindowProc(msg, wp, lp);
}

}  // namespace tk
