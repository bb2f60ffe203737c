#pragma once
// SDpiHandler<T>: the DPI handling of a host window T (derived from
// tk::SHostWnd). T's message map calls ProcessDpiMessage before its own
// entries; it never handles a message, so the message goes on. WM_INITDIALOG
// applies the window's DPI scale and grows the window about its centre;
// WM_DPICHANGED applies the new DPI with the rectangle Windows suggests.

#include <windows.h>

#include "toolkit/host.h"
#include "toolkit/units.h"
#include "ui/dpi.h"

namespace tk {

template <class T>
class SDpiHandler {
 public:
  // Rescales the control tree and moves the window to `rect`; nothing when
  // the window already has `scale`.
  virtual void OnScaleChanged(int scale, const RECT& rect) {
    T* self = static_cast<T*>(this);
    SWindow* root = self->GetRoot();
    if (scale == root->GetScale())
      return;
    root->SetScale(scale);
    SetWindowPos(self->GetHwnd(), nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }

 protected:
  ~SDpiHandler() = default;

  bool ProcessDpiMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_INITDIALOG) {
      int scale = NormalizeScale(GetDpiScalePercent(hwnd));
      RECT rc;
      GetWindowRect(hwnd, &rc);
      OnScaleChanged(scale, ScaleRectAboutCentre(rc, scale));
      result = 0;
    } else if (msg == kWmDpiChanged && lp) {
      int scale = NormalizeScale(HIWORD(wp) * 100 / 96);
      OnScaleChanged(scale, *reinterpret_cast<const RECT*>(lp));
      result = 0;
    }
    return false;
  }

 private:
  static constexpr UINT kWmDpiChanged = 0x02E0;
};

}  // namespace tk
