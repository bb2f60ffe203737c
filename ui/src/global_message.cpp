/*
 * Shows short-lived toast windows above or below an anchor control, or at the top of the work area
 * when there is none. GlobalMessage keeps the open toasts in a list under a mutex. Show refuses a
 * second toast with the same non-empty text; ShowUnique replaces any earlier unsupported-format
 * toast. Open creates the window and sends it WM_INITDIALOG, which sizes and places it and starts
 * a one-shot close timer. When destroyed, the window takes itself off the list and deletes itself
 * in OnFinalMessage.
 */
#include "ui/global_message.h"

#include <algorithm>

#include "toolkit/units.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr UINT_PTR kCloseTimer = 1;

int ToastScale(int scale) {
  return scale > 0 ? scale : 100;
}

}  // namespace

SIZE ToastSize(int textWidth, int scale) {
  scale = ToastScale(scale);
  int p10 = tk::DpToPx(10, scale), p8 = tk::DpToPx(8, scale);
  int p16 = tk::DpToPx(16, scale), p4 = tk::DpToPx(4, scale);
  // In dp before scaling, width is the text plus 4 + 2 * 10 + 16 and height is 16 + 2 * 8; a scale
  // of zero or less counts as 100.
  return {textWidth + p4 + 2 * p10 + p16, p16 + 2 * p8};
}

std::wstring& UnsupportedFormatText() {
  static std::wstring text;
  return text;
}

Message::Message(GlobalMessage* manager) : tk::SHostWnd(L"LAYOUT:WND_MESSAGE"), owner(manager) {}

bool Message::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (ProcessDpiMessage(hwnd, msg, wp, lp, result))
    return true;
  if (msg == WM_INITDIALOG) {
    OnInitDialog();
  } else if (msg == WM_TIMER && wp == kCloseTimer) {
    // Killed first, so the timer fires only once.
    KillTimer(hwnd, kCloseTimer);
    DestroyWindow();
  }
  return false;  // both go on to the host
}

void Message::OnInitDialog() {
  tk::SWindow* root = GetRoot();
  if (tk::SWindow* icon = root->FindChildByID(id::img_ic))
    icon->SetAttribute(L"skin", iconSkin);
  tk::SWindow* tips = root->FindChildByID(id::tx_tips);
  if (tips)
    tips->SetWindowText(text);
  // Without a text control, the toast is sized as if it had no text.
  int textWidth = tips ? tips->GetDesiredSize(-1).cx : 0;
  SIZE size = ToastSize(textWidth, GetScale());
  POINT at = ComputePosition(size.cx);
  SetWindowPos(GetHwnd(), HWND_TOPMOST, at.x, at.y, size.cx, size.cy,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetTimer(GetHwnd(), kCloseTimer, lifetimeMs, nullptr);
}

POINT Message::ComputePosition(int width) const {
  int offset = tk::DpToPx(yOffsetDp, ToastScale(GetScale()));
  tk::SHostWnd* host = anchor ? anchor->GetContainer() : nullptr;
  if (!host || !host->GetHwnd()) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // With no host window, the toast sits centred across the work area, yOffsetDp below its top.
    return {area.left + ((area.right - area.left) - width) / 2, area.top + offset};
  }
  auto onScreen = [host](const tk::SWindow* w) {
    RECT rc = w->GetWindowRect();
    MapWindowPoints(host->GetHwnd(), nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  };
  const RECT area = onScreen(anchor);
  LONG x = area.left + ((area.right - area.left) - width) / 2;
  if (!belowAnchor || !anchor->GetParent())
    return {x, area.top + offset};
  // Kept within the row: its right end first, then its left end.
  const RECT row = onScreen(anchor->GetParent());
  // For a row spanning 100 to 500, a width of 200 and a centred x of 380: min(380, 300) = 300,
  // then max(300, 100) = 300. A toast wider than the row goes to the row's left end.
  x = std::max(std::min(x, row.right - width), row.left);
  return {x, area.bottom + offset};
}

void Message::OnFinalMessage(HWND) {
  if (owner) {
    owner->Remove(this);
    owner = nullptr;
  }
  delete this;
}

bool GlobalMessage::Show(const std::wstring& iconSkin, const std::wstring& text, HWND parent,
                         tk::SWindow* anchor, ToastPlace place) {
  Message* toast = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!text.empty()) {
      // The duplicate check applies only to non-empty text; on a match, nothing is made and the
      // open toast is left as it is.
      for (Message* open : toasts)
        if (open && open->text == text)
          return false;
    }
    toast = new Message(this);
    toast->iconSkin = iconSkin;
    toast->text = text;
    toast->anchor = anchor;
    toast->belowAnchor = place == ToastPlace::Below;
    toast->yOffsetDp = toast->belowAnchor ? 4 : -8;
    toast->lifetimeMs = 3000;
    // The toast is listed, and the lock released, before Open: Open's failure path and the toast's
    // final message both call Remove, which takes the same lock.
    toasts.push_back(toast);
  }
  return Open(toast, parent);
}

bool GlobalMessage::ShowUnique(const std::wstring& iconSkin, HWND parent, tk::SWindow* anchor) {
  Message* toast = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message*> replaced;
    auto isReplaced = [](Message* m) {
      return m && m->unique && m->group == kUnsupportedFormatGroup;
    };
    std::copy_if(toasts.begin(), toasts.end(), std::back_inserter(replaced), isReplaced);
    toasts.erase(std::remove_if(toasts.begin(), toasts.end(), isReplaced), toasts.end());
    for (Message* old : replaced) {
      old->owner = nullptr;  // its final message must not lock again
      if (old->GetHwnd() && IsWindow(old->GetHwnd()))
        old->DestroyWindow();  // it deletes itself
    }
    toast = new Message(this);
    toast->unique = true;
    toast->group = kUnsupportedFormatGroup;
    toast->iconSkin = iconSkin;
    toast->text = UnsupportedFormatText();
    toast->anchor = anchor;
    toast->yOffsetDp = 48;
    toast->lifetimeMs = 3000;
    toasts.push_back(toast);
  }
  return Open(toast, parent);
}

bool GlobalMessage::Open(Message* toast, HWND parent) {
  HWND hwnd = toast->Create(parent);
  if (!hwnd) {
    Remove(toast);
    toast->owner = nullptr;
    delete toast;
    return false;
  }
  // OnInitDialog runs within this send, so size, place and close timer are all set before the
  // window is shown.
  SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
  // Shown without activation: a toast never takes the focus from the window
  // the user works in.
  toast->ShowWindow(SW_SHOWNOACTIVATE);
  return true;
}

void GlobalMessage::Remove(Message* toast) {
  std::lock_guard<std::mutex> lock(mutex_);
  toasts.erase(std::remove(toasts.begin(), toasts.end(), toast), toasts.end());
}

}  // namespace ux
