// The main window's adaptation to its width: size classes and the column
// counts and widths they set.

#include "core/format.h"
#include "ui/main_window.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

// The size class last applied; the layout as loaded matches class 1.
SizeClass lastSizeClass = 1;
// The category rows start collapsed once; later the user's choice stays.
bool categoriesCollapsedOnce = false;

std::wstring Dp(int value) {
  return FormatString(L"{}dp", value);
}

tk::SWindow* FirstChild(tk::SWindow* window) {
  return window ? window->GetChild(1) : nullptr;
}

}  // namespace

// Converts the pixel width to dp by scaling with 100 over the normalized scale, then picks the
// class: below 1200dp is 1, 1536dp and above is 3, anything between is 2. If NormalizeScale
// returns 150, a width of 1800 gives 1200dp, which is class 2. A width of 0 always gives class 1.
SizeClass SizeClassOf(int width, int scale) {
  if (width == 0)
    return 1;
  int dp = width * 100 / tk::NormalizeScale(scale);
  return dp < 1200 ? 1 : dp >= 1536 ? 3 : 2;
}

// Classes 2 and 3 share the same metrics. Group 11 gets fewer, wider tiles than the other groups.
// The columns pointer may be null when only the tile size is needed.
void GetSpecGridMetrics(std::uint32_t group, SizeClass sizeClass, int& tileWidth, int& tileHeight,
                        int* columns) {
  bool wide = sizeClass != 1;
  if (group == 11) {
    tileWidth = wide ? 168 : 176;
    tileHeight = 64;
    if (columns)
      *columns = wide ? 3 : 2;
  } else {
    tileWidth = wide ? 123 : 114;
    tileHeight = 60;
    if (columns)
      *columns = wide ? 4 : 3;
  }
}

// A negative metric leaves that attribute unchanged. The follower sits at width minus gap1 minus
// gap2: with width 166, gap1 8 and gap2 26 it goes to "132dp,0".
void ControlMetrics::Apply() const {
  if (!target)
    return;
  if (extendLeft >= 0)
    target->SetAttribute(L"extend_left", Dp(extendLeft));
  if (width >= 0)
    target->SetAttribute(L"width", Dp(width));
  if (height >= 0)
    target->SetAttribute(L"height", Dp(height));
  if (follower && width >= 0 && gap1 >= 0) {
    int x = width - gap1;
    // The target's own attributes are already set here; only the follower's move is skipped.
    if (x < 0)
      return;
    if (gap2 >= 0)
      x -= gap2;
    follower->SetAttribute(L"pos", FormatString(L"{}dp,0", x));
  }
}

void Main::OnSize(UINT sizeType, int width, int) {
  // Clearing msgHandled lets the default handling of the message run as well.
  msgHandled = 0;  // the host lays itself out too
  if (!initialised)
    return;
  bool maximised = sizeType == SIZE_MAXIMIZED;
  // Only restore and maximise relayout the window. Minimising returns here, so lastSizeClass keeps
  // its value.
  if (sizeType == SIZE_RESTORED)
    SetAttribute(id::box_frame, L"pos", L"16,16,-16,-16", true);
  else if (maximised)
    SetAttribute(id::box_frame, L"pos", L"0,0,-0,-0", true);
  else
    return;
  SetVisible(id::btn_restore, maximised);
  SetVisible(id::btn_maximize, !maximised);
  SizeClass sizeClass = SizeClassOf(width, GetScale());
  // Resizing within one class reapplies nothing.
  if (sizeClass == lastSizeClass)
    return;
  lastSizeClass = sizeClass;
  ApplySizeClass(sizeClass);
}

void Main::ApplySizeClass(SizeClass sizeClass) {
  bool wide = sizeClass != 1;
  int columns = wide ? 6 : 4;
  if (tk::SWindow* category = Get(id::box_category)) {
    category->SetAttribute(L"columnCount", FormatString(L"{}", columns));
    for (const auto& child : category->Children())
      child->SetAttribute(L"width", Dp(wide ? 80 : 84));
  }
  // Wide layouts keep the user's expanded state with 6 per row. The first narrow layout collapses
  // the rows just once; later narrow layouts keep the user's choice.
  if (wide) {
    SetCategoriesExpanded(categoriesExpanded, 6);
  } else if (!categoriesCollapsedOnce) {
    SetCategoriesExpanded(false, 4);
    categoriesCollapsedOnce = true;
  } else {
    SetCategoriesExpanded(categoriesExpanded, 4);
  }
  if (tk::SWindow* specs = Get(id::box_spec)) {
    for (const auto& grid : specs->Children()) {
      int tileWidth = 0, tileHeight = 0, gridColumns = 0;
      // Each grid's user data picks its tile group.
      GetSpecGridMetrics(static_cast<std::uint32_t>(grid->GetUserData()), sizeClass, tileWidth,
                         tileHeight, &gridColumns);
      grid->SetAttribute(L"columnCount", FormatString(L"{}", gridColumns));
      for (const auto& tile : grid->Children())
        tile->SetAttribute(L"size", FormatString(L"{}dp,{}dp", tileWidth, tileHeight));
    }
  }

  int editWidth = wide ? 166 : 114;
  int gap = wide ? 10 : 8;
  struct {
    int id;
    int extendLeft;
    bool edit;
  } sizeRow[] = {
      {id::ed_width, 0, true}, {id::ed_height, gap, true}, {id::cb_dimension, gap, false}};
  for (const auto& item : sizeRow) {
    tk::SWindow* target = Get(item.id);
    tk::SWindow* label = item.edit ? FirstChild(target) : nullptr;
    // The loop stops at the first missing control or label, so the later controls in the row keep
    // their old sizes.
    if (!target || (item.edit && !label))
      break;
    ControlMetrics metrics{target, item.extendLeft, editWidth};
    if (item.edit) {
      metrics.follower = label;
      metrics.gap1 = 8;
      metrics.gap2 = 26;
    }
    metrics.Apply();
  }

  tk::SWindow* format = Get(id::cb_format);
  tk::SWindow* fileSize = Get(id::ed_filesize);
  tk::SWindow* unit = Get(id::cb_filesize_unit);
  // The format box is sized even when the file-size controls are missing.
  ControlMetrics{format, wide ? 8 : 6, wide ? 84 : 74}.Apply();
  if (format && fileSize && unit)
    ControlMetrics{fileSize, wide ? 8 : 6, wide ? 164 : 94, -1, unit, 8, 44}.Apply();
}

}  // namespace ux
