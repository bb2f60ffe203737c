// The custom-size row: width and height in pixels or millimetres, the
// file-size limit in KB or MB. A committed edit is read into the edited
// settings and shown back in the chosen unit, so the edit always shows what
// the next run uses: a value the run cannot use is refused with a toast just
// under the edit and the edit shows the setting again. A commit drops the
// stamp when the values leave the selected specification, and asks for
// processing unless the pointer is on a control the user is moving to
// (another edit, a unit, the window buttons, the tiles); over btn_save the
// save processes first. A commit made by a click asks only once the click is
// done, so that the clicked control acts first (a colour joins that run) and
// the run's busy dialog takes no part of the click. Enter always asks for
// processing, wherever the pointer rests; Tab and Shift+Tab move among the
// three edits as in a dialog, and, like a click on the next edit, ask for
// none. A width x height beyond what the engines make is refused as typed.

#include <cerrno>
#include <cmath>
#include <cwchar>
#include <iterator>

#include "core/format.h"
#include "engine/engine_caps.h"
#include "engine/requests.h"
#include "engine/units.h"
#include "toolkit/combobox.h"
#include "toolkit/richedit.h"
#include "ui/global_message.h"
#include "ui/main_window.h"
#include "ui/run_refusal.h"
#include "ui/singleton.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr float kPrintDpi = 300.0f;
constexpr double kSmallest = 0.000001;
constexpr std::uint64_t kDefaultLimitKb = 50;
constexpr wchar_t kSizeRangeText[] = L"宽和高须在 1 到 9999 像素（846 毫米）之间";
constexpr wchar_t kLimitRangeText[] = L"期望大小至少为 1 KB";

// The edits in their Tab order.
constexpr int kTabOrder[] = {id::ed_width, id::ed_height, id::ed_filesize};

// Controls under the pointer that keep a commit from asking for processing.
constexpr int kStayControls[] = {
    id::btn_back,     id::btn_close,   id::btn_maximize,     id::btn_restore,
    id::btn_minimize, id::ed_width,    id::ed_height,        id::cb_dimension,
    id::cb_format,    id::ed_filesize, id::cb_filesize_unit, id::box_spec,
};

bool SentBy(const tk::EventArgs& evt, const wchar_t* className) {
  return evt.sender && evt.sender->IsClass(className);
}

// The leading decimal number of `text`; false for an empty text, one that
// does not start with a number, or one that is out of range.
bool ReadNumber(const std::wstring& text, double& value) {
  if (text.empty())
    return false;
  const wchar_t* start = text.c_str();
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstod(start, &end);
  return end != start && errno != ERANGE && std::isfinite(value);
}

bool Contains(const tk::SWindow* w, POINT pt) {
  return w && w->IsVisible(true) && PtInRect(&w->GetWindowRect(), pt);
}

// What a size edit shows of `px` pixels in `unit` (0 pixels, 1 millimetres).
std::wstring SizeText(std::uint32_t px, int unit) {
  return unit == 0 ? std::to_wstring(px) : std::to_wstring(PxToMm(static_cast<int>(px), kPrintDpi));
}

// The pixels of a side entered as `value` in `unit`: whole millimetres or
// pixels; 0 when that is no side a run can make.
std::uint32_t SideOf(double value, int unit) {
  if (value <= kSmallest || value >= 1e6)
    return 0;
  const double px = unit == 1 ? MmToPx(static_cast<int>(value), kPrintDpi) : std::floor(value);
  return IsPixelSide(static_cast<std::uint32_t>(px)) ? static_cast<std::uint32_t>(px) : 0;
}

// What refuses a side of `px` pixels beside the other side's `other`: "" when
// the engines make that size, else the largest this side can be.
std::wstring OversizeText(bool width, std::uint32_t px, std::uint32_t other) {
  if (other == 0 || std::int64_t{px} * other <= kEngineMaxPixels)
    return {};
  const auto largest = static_cast<std::uint32_t>(kEngineMaxPixels / other);
  return FormatString(L"宽×高至多 {} 万像素：{}为 {} 像素时，{}最多 {} 像素",
                      kEngineMaxPixels / 10000, width ? L"高" : L"宽", other, width ? L"宽" : L"高",
                      largest);
}

}  // namespace

void Main::OnSizeEditCommit(tk::EventArgs& evt) {
  if (!initialised || !SentBy(evt, L"edit"))
    return;
  const std::wstring text = evt.sender->GetWindowText();
  double value = 0;
  if (!ReadNumber(text, value))
    return;
  RequestSet& settings = photoSession.engine.settings;
  // A text as the edit showed it stands for the value shown: read back it
  // could be another one. A value that is not taken is replaced by the
  // setting, so the edit never shows what a run will not use.
  std::wstring refused;
  if (evt.idFrom == id::ed_width || evt.idFrom == id::ed_height) {
    const bool width = evt.idFrom == id::ed_width;
    std::uint32_t& side = width ? settings.crop.width : settings.crop.height;
    const std::uint32_t other = width ? settings.crop.height : settings.crop.width;
    const int unit = GetCurSel(id::cb_dimension);
    if (text != SizeText(side, unit)) {
      const std::uint32_t px = SideOf(value, unit);
      if (px == 0)
        refused = kSizeRangeText;
      else if ((refused = OversizeText(width, px, other)).empty())
        side = px;
    }
    RefreshSizeEdits(-1);
  } else if (evt.idFrom == id::ed_filesize) {
    std::uint64_t& limit = settings.background.sizeLimitKb;
    const bool megabytes = GetCurSel(id::cb_filesize_unit) == 1;
    if (text != LimitText(limit, megabytes)) {
      // A limit below the smallest JPEG of the asked size cannot be met.
      const std::uint64_t kb = LimitKbOf(value, megabytes);
      const std::uint32_t width = settings.crop.width, height = settings.crop.height;
      const std::uint64_t smallest = SmallestJpegKb(width, height);
      if (kb == 0)
        refused = kLimitRangeText;
      else if (kb < smallest)
        refused = FormatString(L"期望大小至少为 {} KB：{}×{} 像素的照片压缩不到更小", smallest,
                               width, height);
      else
        limit = kb;
    }
    RefreshFileSizeEdit(-1);
  }
  // Told where it was typed, the edit left in sight.
  if (!refused.empty())
    SingletonT<GlobalMessage>::self().Show(L"#img_warn", refused, GetHwnd(), evt.sender,
                                           ToastPlace::Below);

  const Spec* spec = GetSelectedSpec();
  settings.stamp.selector = spec && !IsSpecModified(spec) ? spec->method : 0;

  if (movingByTab)  // to the next edit: as a click on it
    return;
  if (committingByKey) {  // Enter: the pointer's place says nothing
    PostMessageW(GetHwnd(), UM_PROCESS, 1, 0);
    return;
  }
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(GetHwnd(), &pt);
  for (int control : kStayControls) {
    // btn_minimize is not in the cache; the tree knows it.
    tk::SWindow* w = GetRoot()->FindChildByID(control);
    if (w != evt.sender && Contains(w, pt))
      return;
  }
  if (Contains(Get(id::btn_save), pt)) {
    savePending = true;
    return;
  }
  // The host captures the mouse while a button is down: the click is under way.
  if (GetCapture() == GetHwnd()) {
    processAfterClick = true;
    return;
  }
  PostMessageW(GetHwnd(), UM_PROCESS, 1, 0);
}

void Main::OnClickDone() {
  if (!processAfterClick)
    return;
  processAfterClick = false;
  PostMessageW(GetHwnd(), UM_PROCESS, 1, 0);
}

void Main::OnSizeEditKeyDown(tk::EventArgs& evt) {
  if (!SentBy(evt, L"edit"))
    return;
  const UINT key = static_cast<tk::EventKeyDown&>(evt).key;
  if (key == VK_TAB)
    return MoveAmongSizeEdits(evt.sender, GetKeyState(VK_SHIFT) < 0);
  if (key != VK_RETURN)
    return;
  tk::SWindow* edit = evt.sender;
  if (GetFocus() == edit) {
    committingByKey = true;
    SetFocus(nullptr);  // the kill-focus event commits
    committingByKey = false;
  }
  ClearMouseState(edit);
  edit->Invalidate();
}

void Main::MoveAmongSizeEdits(tk::SWindow* edit, bool back) {
  const int count = static_cast<int>(std::size(kTabOrder));
  int at = 0;
  while (at < count && Get(kTabOrder[at]) != edit)
    ++at;
  if (at == count || GetFocus() != edit)
    return;
  auto* next = dynamic_cast<tk::SRichEdit*>(Get(kTabOrder[(at + (back ? count - 1 : 1)) % count]));
  if (!next)
    return;
  movingByTab = true;
  SetFocus(next);  // the kill-focus event commits the edit left
  movingByTab = false;
  next->SetSel(0, -1);  // what is typed next replaces it, as in a dialog
  ClearMouseState(edit);
  edit->Invalidate();
}

void Main::OnDimensionUnitChanged(tk::EventArgs& evt) {
  if (initialised && SentBy(evt, L"combobox"))
    RefreshSizeEdits(static_cast<tk::EventCBSelChange&>(evt).curSel);
}

void Main::OnFileSizeUnitChanged(tk::EventArgs& evt) {
  if (!initialised || !SentBy(evt, L"combobox"))
    return;
  RefreshFileSizeEdit(static_cast<tk::EventCBSelChange&>(evt).curSel);
}

void Main::RefreshSizeEdits(int unit) {
  if (!initialised)
    return;
  if (unit < 0)
    unit = GetCurSel(id::cb_dimension);
  RequestSet& settings = photoSession.engine.settings;
  const std::uint32_t width = settings.crop.width, height = settings.crop.height;
  if (unit != 0 && unit != 1)
    return;
  auto show = [&](int edit, std::uint32_t px) {
    if (px != 0)
      SetText(edit, SizeText(px, unit));
  };
  show(id::ed_width, width);
  show(id::ed_height, height);
  const Spec* spec = GetSelectedSpec();
  if (spec && (width != spec->width || height != spec->height))
    settings.stamp.selector = 0;
}

void Main::RefreshFileSizeEdit(int unit) {
  if (!initialised)
    return;
  if (unit < 0)
    unit = GetCurSel(id::cb_filesize_unit);
  RequestSet& settings = photoSession.engine.settings;
  const std::uint64_t limit = settings.background.sizeLimitKb;
  if (unit != 0 && unit != 1)
    return;
  if (limit != 0)
    SetText(id::ed_filesize, LimitText(limit, unit == 1));
  const Spec* spec = GetSelectedSpec();
  if (spec && limit != (spec->filesize == 0 ? kDefaultLimitKb : spec->filesize))
    settings.stamp.selector = 0;
}

}  // namespace ux
