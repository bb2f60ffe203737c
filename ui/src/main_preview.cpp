// The main window's preview: the image with its measured sides, the size line
// below it, the compare view that swaps in the photo as opened, and the reset
// before every new photo.

#include "core/format.h"
#include "engine/units.h"
#include "toolkit/combobox.h"
#include "ui/image_wnd_ex.h"
#include "ui/main_window.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

constexpr float kPrintDpi = 300.0f;

}  // namespace

void Main::ResetPreview() {
  auto* preview = Get<SImageWndEx>(id::img_preview);
  if (preview) {
    preview->ClearSideTexts();
    preview->SetImage(nullptr);
  }
  if (auto* original = Get<tk::SImageWnd>(id::img_original))
    original->SetImage(nullptr);
  if (comparing)
    ToggleCompare();
  else
    GetRoot()->Invalidate();
  SetText(id::tx_spec, L"");
  SetVisible(id::tx_spec, false);
  SetVisible(id::box_detail, false);
}

void Main::ResetForNewPhoto() {
  photoSession.Reset();
  // Processing asked for the photo before is not this photo's: an edit's
  // commit that waited behind the open dialog and the import goes with it.
  processAfterClick = false;
  lastRefusal = {};
  savePending = false;
  savePendingForced = false;
  for (UINT request : {UM_PROCESS, UM_REPROCESS}) {
    MSG msg;
    while (PeekMessageW(&msg, GetHwnd(), request, request, PM_REMOVE)) {
    }
  }
  ResetPreview();
  for (RadioButton* group : {&colorRadio, &specRadio}) {
    tk::SWindow* checked = group->find ? group->find(group->checkedKey) : nullptr;
    if (checked && group->onUnchecked)
      group->onUnchecked(checked);  // also forgets the checked key
  }
  SetText(id::ed_width, L"");
  SetText(id::ed_height, L"");
  for (int combo : {id::cb_dimension, id::cb_format})
    if (auto* box = Get<tk::SComboBox>(combo))
      box->SetCurSel(0);
  SetText(id::ed_filesize, 50);
  if (auto* unit = Get<tk::SComboBox>(id::cb_filesize_unit))
    unit->SetCurSel(0);
}

void Main::ShowPhotoInfo(std::uint32_t width, std::uint32_t height, std::uint64_t fileSize) {
  int widthMm = PxToMm(static_cast<int>(width), kPrintDpi);
  int heightMm = PxToMm(static_cast<int>(height), kPrintDpi);
  SetText(id::tx_xsize, FormatString(L"{}×{}mm", widthMm, heightMm));
  SetText(id::tx_filesize, FormatByteSize(fileSize));
  if (auto* preview = Get<SImageWndEx>(id::img_preview)) {
    preview->Invalidate();  // the old annotations
    preview->sideText[SImageWndEx::kLeft] = FormatString(L"{}mm", heightMm);
    preview->sideText[SImageWndEx::kTop] = FormatString(L"{}mm", widthMm);
    preview->sideText[SImageWndEx::kRight] = FormatString(L"{}px", height);
    preview->sideText[SImageWndEx::kBottom] = FormatString(L"{}px", width);
    preview->Invalidate();
  }
}

void Main::ToggleCompare() {
  comparing = !comparing;
  SetSkin(id::btn_contrast, FormatString(L"#btn_contrast{}", comparing ? 1 : 0));
  SetVisible(id::img_original, comparing);
  SetVisible(id::img_preview, !comparing);
  SetVisible(id::box_detail, !comparing);
  GetRoot()->Invalidate();
}

void Main::UpdateSpecTitle() {
  const Spec* spec = GetSelectedSpec();
  std::wstring text;
  const bool titled = spec && !spec->name.empty();
  if (titled) {
    text = (IsSpecModified(spec) ? L"* " : L"") + spec->name;
    if (!spec->desc.empty())
      text += FormatString(L" {}", spec->desc);
  }
  tk::SWindow* title = Get(id::tx_spec);
  if (!title)
    return;
  if (tk::SWindow* parent = title->GetParent())
    parent->SetToolTipText(text);
  title->SetWindowText(text);
  title->SetVisible(titled);
  title->Invalidate();
}

}  // namespace ux
