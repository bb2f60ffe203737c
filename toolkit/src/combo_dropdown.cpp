#include "toolkit/combo_dropdown.h"

#include <windowsx.h>

#include "toolkit/combobox.h"

namespace tk {
namespace {

// Posted when the capture went to no window: our own press handling let it
// go, so it is taken back unless something else holds it.
constexpr UINT WM_TK_RECAPTURE = WM_APP + 0x3F10;

// A style (class first) applied as at load time; false when any attribute fails.
bool ApplyStyle(SWindow& w, const AttrList& style) {
  bool ok = true;
  for (auto& [n, v] : style)
    if (n == L"class")
      ok = w.ApplyAttribute(n, v, true) == AttrStatus::Ok && ok;
  for (auto& [n, v] : style)
    if (n != L"class")
      ok = w.ApplyAttribute(n, v, true) == AttrStatus::Ok && ok;
  return ok;
}

// The list of a drop-down: its selection follows the pointer, so only the
// row under it is drawn chosen, as in a Windows combo box's list. The combo
// box's own choice changes only with a click.
class DropDownList : public SListBox {
 public:
  void OnMouseMove(POINT pt) override {
    SListBox::OnMouseMove(pt);
    if (GetHotItem() >= 0)
      SetCurSel(GetHotItem());
  }
};

}  // namespace

SComboDropDown::SComboDropDown(SComboBox* combo) : SHostWnd(L"combobox drop-down"), combo_(combo) {}

SComboDropDown::~SComboDropDown() = default;

bool SComboDropDown::BuildLayout(const HostAttrSink& hostAttr, SWindow& root) {
  list_ = nullptr;
  bool ok = hostAttr(L"toolWindow", L"1") == AttrStatus::Ok &&
            hostAttr(L"sendWheel2Hover", L"1") == AttrStatus::Ok;
  ok = ApplyStyle(root, combo_->dropStyle_) && ok;
  auto list = std::make_unique<DropDownList>();
  list->ApplyAttribute(L"pos", L"0,0,-0,-0", true);
  list->ApplyAttribute(L"hotTrack", L"1", true);
  ok = ApplyStyle(*list, combo_->listStyle_) && ok;
  list_ = static_cast<SListBox*>(root.InsertChild(std::move(list)));
  for (int i = 0; i < combo_->GetCount(); ++i)
    list_->AddString(combo_->GetLBText(i));
  list_->SetCurSel(combo_->GetCurSel());
  return ok;
}

bool SComboDropDown::Open(HWND owner, const RECT& box) {
  SetScale(combo_->GetScale());
  closing_ = false;
  int width = box.right - box.left;
  if (width <= 0 || !Create(owner, box.left, box.bottom, width, 1))
    return false;
  int scale = GetScale();
  RECT rootPad = GetRoot()->padding.ToPx(scale), listPad = list_->padding.ToPx(scale);
  int height = list_->GetCount() * list_->GetItemHeight() + rootPad.top + rootPad.bottom +
               listPad.top + listPad.bottom;
  MONITORINFO mi{sizeof(mi)};
  GetMonitorInfoW(MonitorFromRect(&box, MONITOR_DEFAULTTONEAREST), &mi);
  int y = box.bottom;
  if (y + height > mi.rcWork.bottom && box.top - height >= mi.rcWork.top)
    y = box.top - height;
  // Never activated: the keyboard stays with the combo box.
  SetWindowPos(GetHwnd(), HWND_TOP, box.left, y, width, height, SWP_NOACTIVATE);
  ShowWindow(SW_SHOWNOACTIVATE);
  UpdateNow();
  list_->EnsureVisible(list_->GetCurSel());
  SetCapture(GetHwnd());
  return true;
}

void SComboDropDown::Close() {
  if (!GetHwnd() || closing_)
    return;
  closing_ = true;
  if (GetCapture() == GetHwnd())
    ReleaseCapture();
  DestroyWindow();
}

bool SComboDropDown::OnEvent(EventArgs& evt) {
  if (evt.id != EVT_CMD || evt.sender != list_)
    return false;
  // Last: the selection's handlers may destroy the combo box and this popup.
  combo_->OnDropDownChoice(list_->GetCurSel());
  return true;
}

bool SComboDropDown::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (PtInRect(&rc, pt))
        return false;
      Close();  // a press outside: closes and goes no further
      return true;
    }
    case WM_DESTROY:
      closing_ = true;  // also when it goes with its owner
      return false;
    case WM_MOUSEACTIVATE:
      result = MA_NOACTIVATE;
      return true;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lp) == hwnd || closing_)
        return false;
      if (lp)
        Close();  // another window took the mouse
      else
        PostMessageW(hwnd, WM_TK_RECAPTURE, 0, 0);
      return false;
    case WM_TK_RECAPTURE:
      if (!GetCapture())
        SetCapture(hwnd);
      return true;
    default:
      return false;
  }
}

}  // namespace tk
