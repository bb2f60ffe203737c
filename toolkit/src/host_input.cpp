// The host's input: hit tests, hover, capture and clicks, the wheel, keyboard
// focus and tooltips.
#include "toolkit/host.h"

#include <commctrl.h>
#include <windowsx.h>

namespace tk {
namespace {

// `p` is `w` or lies inside it.
bool Within(SWindow* p, const SWindow* w) {
  for (; p; p = p->GetParent())
    if (p == w)
      return true;
  return false;
}

}  // namespace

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
  ForgetMouse(w);
  if (Within(focus_, w))
    focus_ = nullptr;
  if (Within(tip_.owner, w))
    ShowTooltip({});
}

void SHostWnd::ForgetMouse(SWindow* w) {
  if (Within(hover_, w))
    hover_ = nullptr;
  if (Within(capture_, w)) {
    capture_ = nullptr;
    if (hwnd_ && GetCapture() == hwnd_)
      ReleaseCapture();
  }
}

void SHostWnd::ClearMouseState(SWindow* w) {
  if (!w)
    return;
  ForgetMouse(w);
  w->ModifyState(0, kStateHover | kStatePushed);
}

POINT SHostWnd::ClientToScreen(POINT pt) const {
  if (hwnd_)
    ::ClientToScreen(hwnd_, &pt);
  return pt;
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
  ToolTipInfo info;
  if (!hover_ || !hover_->OnUpdateToolTip(mouse_, info) || info.text.empty())
    info = ToolTipInfo{};
  if (info.owner == tip_.owner && info.cookie == tip_.cookie && info.text == tip_.text)
    tip_.rect = info.rect;
  else
    ShowTooltip(info);
}

void SHostWnd::ShowTooltip(const ToolTipInfo& info) {
  tip_ = info;
  if (!tooltip_) {
    // Made once this message is handled: the first tooltip of the process
    // loads the common controls (about 30 ms under Wine), which would hold
    // up the click or move that asked for it.
    if (!tip_.text.empty() && hwnd_ && !tooltipPosted_)
      tooltipPosted_ = PostMessageW(hwnd_, WM_TK_TOOLTIP, 0, 0) != FALSE;
    return;
  }
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, DpToPx(kToolTipMaxWidthDp, GetScale()));
  SendMessageW(tooltip_, TTM_POP, 0, 0);
  SendMessageW(tooltip_, TTM_ACTIVATE, !tip_.text.empty(), 0);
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

bool SHostWnd::HandleInput(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  result = 0;
  switch (msg) {
    case WM_SETCURSOR: {
      if (LOWORD(lp) != HTCLIENT)
        return false;
      LPCWSTR name = IDC_ARROW;
      for (SWindow* w = hover_; w && name == IDC_ARROW; w = w->GetParent())
        name = w->GetCursorName();
      SetCursor(LoadCursorW(nullptr, name));
      result = TRUE;
      return true;
    }
    case WM_MOUSEMOVE:
      mouse_ = pt;
      if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&tme) != FALSE;
      }
      UpdateHover(pt);
      if (capture_)
        capture_->OnMouseMove(pt);
      else if (hover_)
        hover_->OnMouseMove(pt);
      return true;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!capture_) {
        mouse_ = {-1, -1};
        UpdateHover(mouse_);
      }
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SWindow* hit = root_.HitTest(pt);
      if (!hit || hit->IsDisabled(true))
        return true;
      capture_ = hit;
      SetCapture(hwnd_);
      hit->ModifyState(kStatePushed, 0);
      // The focus goes to the nearest focusable window: a label inside an
      // edit focuses the edit, a click on a plain picture its focusable panel.
      for (SWindow* f = hit; f; f = f->GetParent()) {
        if (f->IsFocusable()) {
          SetFocus(f);
          break;
        }
      }
      if (capture_ != hit)  // a focus handler destroyed it
        return true;
      hit->OnLButtonDown(pt);
      return true;
    }
    case WM_LBUTTONUP: {
      SWindow* w = capture_;
      if (!w)
        return true;
      capture_ = nullptr;
      ReleaseCapture();
      w->ModifyState(0, kStatePushed);
      w->OnLButtonUp(pt);
      RECT rc = w->GetWindowRect();
      UpdateHover(pt);
      // Last: a click handler may destroy the window or run a modal loop.
      if (PtInRect(&rc, pt) && !w->IsDisabled(true))
        w->OnClick();
      return true;
    }
    case WM_CAPTURECHANGED:
      if (capture_ && reinterpret_cast<HWND>(lp) != hwnd_) {
        SWindow* w = capture_;
        capture_ = nullptr;
        w->ModifyState(0, kStatePushed);
        w->OnCaptureLost();
      }
      return true;
    case WM_MOUSEWHEEL: {
      SWindow* target = attrs_.sendWheel2Hover ? hover_ : focus_;
      for (SWindow* w = target; w; w = w->GetParent())
        if (w->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wp)))
          break;
      return true;
    }
    case WM_KEYDOWN: {
      SWindow* w = focus_;
      if (!w)
        return false;
      if (!w->OnKeyDown(static_cast<UINT>(wp))) {
        EventKeyDown evt(w, static_cast<UINT>(wp), static_cast<UINT>(lp));
        w->FireEvent(evt);
      }
      return true;
    }
    case WM_CHAR:
      return focus_ && focus_->OnChar(static_cast<UINT>(wp));
    default:
      return false;
  }
}

}  // namespace tk
