// The custom-size row: width and height in pixels or millimetres, the
// file-size limit in KB or MB. A committed edit is read into the edited
// settings, shown back in the chosen unit, drops the stamp when the values
// leave the selected specification, and asks for processing unless the
// pointer is on a control the user is moving to (another edit, a unit, the
// window buttons, the tiles); over btn_save the save processes first.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/format.h"
#include "engine/units.h"
#include "toolkit/combobox.h"
#include "ui/main_window.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr float kPrintDpi = 300.0f;
constexpr float kSmallest = 0.000001f;
constexpr std::uint64_t kDefaultLimitKb = 50;
// Above this no conversion fits its integer (the edits hold five characters).
constexpr float kLargest = 1e8f;

// Controls under the pointer that keep a commit from asking for processing.
constexpr int kStayControls[] = {
    id::btn_back,     id::btn_close,   id::btn_maximize, id::btn_restore,
    id::btn_minimize, id::ed_width,    id::ed_height,    id::cb_dimension,
    id::cb_format,    id::ed_filesize, id::box_spec,
};

bool SentBy(const tk::EventArgs& evt, const wchar_t* className) {
  return evt.sender && evt.sender->IsClass(className);
}

// The leading decimal number of `text`; false for an empty text, one that
// does not start with a number, or one that is not finite or too large.
bool ReadNumber(const std::wstring& text, float& value) {
  if (text.empty())
    return false;
  const wchar_t* start = text.c_str();
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstof(start, &end);
  return end != start && errno != ERANGE && std::isfinite(value) && value < kLargest;
}

bool Contains(const tk::SWindow* w, POINT pt) {
  return w && w->IsVisible(true) && PtInRect(&w->GetWindowRect(), pt);
}

// What a size edit shows of `px` pixels in `unit` (0 pixels, 1 millimetres).
std::wstring SizeText(std::uint32_t px, int unit) {
  return unit == 0 ? std::to_wstring(px) : std::to_wstring(PxToMm(static_cast<int>(px), kPrintDpi));
}

// What the file-size edit shows of `kb` in `unit` (0 KB, 1 MB).
std::wstring LimitText(std::uint64_t kb, int unit) {
  if (unit == 0)
    return std::to_wstring(kb);
  char text[32];
  std::snprintf(text, sizeof(text), "%.2g", static_cast<float>(kb) * (1.0f / 1024.0f));
  return std::wstring(text, text + std::strlen(text));
}

}  // namespace

void Main::OnSizeEditCommit(tk::EventArgs& evt) {
  if (!initialised || !SentBy(evt, L"edit"))
    return;
  const std::wstring text = evt.sender->GetWindowText();
  float value = 0;
  if (!ReadNumber(text, value))
    return;
  RequestSet& settings = photoSession.engine.settings;
  // A value not taken stays in its edit as typed. A text as the edit showed
  // it stands for the value shown: read back it would be rounded.
  const bool taken = value > kSmallest;
  if (evt.idFrom == id::ed_width || evt.idFrom == id::ed_height) {
    std::uint32_t& side = evt.idFrom == id::ed_width ? settings.crop.width : settings.crop.height;
    const int unit = GetCurSel(id::cb_dimension);
    if (taken) {
      if (text != SizeText(side, unit))
        side = unit == 1 ? static_cast<std::uint32_t>(MmToPx(static_cast<int>(value), kPrintDpi))
                         : static_cast<std::uint32_t>(value);
      RefreshSizeEdits(-1);
    }
  } else if (evt.idFrom == id::ed_filesize) {
    std::uint64_t& limit = settings.background.sizeLimitKb;
    const int unit = GetCurSel(id::cb_filesize_unit);
    if (taken) {
      if (text != LimitText(limit, unit))
        limit = unit == 1 ? static_cast<std::uint64_t>(std::llround(value * 1024.0f))
                          : static_cast<std::uint64_t>(value);
      RefreshFileSizeEdit(-1);
    }
  }

  const Spec* spec = GetSelectedSpec();
  settings.stamp.selector = spec && !IsSpecModified(spec) ? spec->method : 0;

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
  PostMessageW(GetHwnd(), UM_PROCESS, 1, 0);
}

void Main::OnSizeEditKeyDown(tk::EventArgs& evt) {
  if (!SentBy(evt, L"edit") || static_cast<tk::EventKeyDown&>(evt).key != VK_RETURN)
    return;
  tk::SWindow* edit = evt.sender;
  if (GetFocus() == edit)
    SetFocus(nullptr);  // the kill-focus event commits
  ClearMouseState(edit);
  edit->Invalidate();
}

void Main::OnDimensionUnitChanged(tk::EventArgs& evt) {
  if (initialised && SentBy(evt, L"combobox"))
    RefreshSizeEdits(static_cast<tk::EventCBSelChange&>(evt).curSel);
}

void Main::OnFileSizeUnitChanged(tk::EventArgs& evt) {
  if (initialised && SentBy(evt, L"combobox"))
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
    SetText(id::ed_filesize, LimitText(limit, unit));
  const Spec* spec = GetSelectedSpec();
  if (spec && limit != (spec->filesize == 0 ? kDefaultLimitKb : spec->filesize))
    settings.stamp.selector = 0;
}

}  // namespace ux
