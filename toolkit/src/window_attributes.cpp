// SWindow's attributes: the names every window understands.
#include "toolkit/app.h"
#include "toolkit/window.h"

namespace tk {
namespace {

// Matching is exact and case-sensitive. left and top both mean Start, and right and bottom both
// mean End, so one set of words serves either axis.
std::optional<Gravity> ParseGravity(const std::wstring& v) {
  if (v == L"left" || v == L"top")
    return Gravity::Start;
  if (v == L"center")
    return Gravity::Center;
  if (v == L"right" || v == L"bottom")
    return Gravity::End;
  if (v == L"fill")
    return Gravity::Fill;
  return std::nullopt;
}

// An empty value counts as Absolute; unknown names give nullopt.
std::optional<LayoutKind> ParseLayoutKind(const std::wstring& v) {
  if (v == L"hbox" || v == L"horizontal")
    return LayoutKind::HBox;
  if (v == L"vbox" || v == L"vertical")
    return LayoutKind::VBox;
  if (v == L"gridLayout" || v == L"grid")
    return LayoutKind::Grid;
  if (v == L"absolute" || v.empty())
    return LayoutKind::Absolute;
  return std::nullopt;
}

}  // namespace

// Only Ok counts as success; an unknown name and a bad value both give false.
bool SWindow::SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) {
  return ApplyAttribute(name, value, loading) == AttrStatus::Ok;
}

AttrStatus SWindow::ApplyAttribute(const std::wstring& name, const std::wstring& value,
                                   bool loading) {
  SApplication* app = SApplication::Get();
  std::wstring resolved = value;
  // The value is first resolved through the application's UI table, and without an application the
  // raw text is used. A failed resolution rejects the attribute before anything is set.
  if (app && !app->Ui().Resolve(value, resolved))
    return AttrStatus::BadValue;
  // class applies a whole style; every other name goes to OnAttribute.
  AttrStatus status = name == L"class" ? ApplyClass(resolved) : OnAttribute(name, resolved);
  // While loading, the relayout and repaint are left out; after that, each successful change
  // requests both.
  if (status == AttrStatus::Ok && !loading) {
    RequestLayout();
    Invalidate();
  }
  return status;
}

AttrStatus SWindow::ApplyClass(const std::wstring& value) {
  SApplication* app = SApplication::Get();
  // A leading dot is dropped, so ".title" and "title" find the same style.
  std::wstring key = !value.empty() && value[0] == L'.' ? value.substr(1) : value;
  if (!app)
    return AttrStatus::BadValue;
  auto it = app->Ui().styles.find(key);
  if (it == app->Ui().styles.end())
    return AttrStatus::BadValue;
  // Style entries are resolved and applied in turn. The first failure returns BadValue and leaves
  // the earlier entries applied.
  for (auto& [n, v] : it->second) {
    std::wstring resolved;
    if (!app->Ui().Resolve(v, resolved) || OnAttribute(n, resolved) != AttrStatus::Ok)
      return AttrStatus::BadValue;
  }
  return AttrStatus::Ok;
}

AttrStatus SWindow::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"name") {
    name_ = value;
    // A name maps to an id only while id_ is still 0. An id set earlier therefore wins, while an
    // id given after the name replaces the mapped one.
    if (id_ == 0 && SApplication::Get())
      id_ = SApplication::Get()->NameToID(value);
  } else if (name == L"id") {
    auto v = ParseInt(value);
    if (!v)
      return AttrStatus::BadValue;
    id_ = *v;
  } else if (name == L"text") {
    text_ = value;
  } else if (name == L"tips") {
    tips_ = value;
  } else if (name == L"skin") {
    // Only skin names beginning with '#' are accepted.
    if (value.empty() || value[0] != L'#')
      return AttrStatus::BadValue;
    skin_ = value;
  } else if (name == L"width" || name == L"height") {
    // ParseLength lets "-1" and "-2" through as wrap and fill, but refuses other negatives.
    auto len = ParseLength(value);
    if (!len)
      return AttrStatus::BadValue;
    (name == L"width" ? width : height) = *len;
  } else if (name == L"size") {
    auto pair = ParseSizePair(value);
    if (!pair)
      return AttrStatus::BadValue;
    width = pair->first;
    height = pair->second;
  } else if (name == L"pos") {
    auto p = ParsePos(value);
    if (!p)
      return AttrStatus::BadValue;
    pos = *p;
  } else if (name == L"weight") {
    auto v = ParseDouble(value);
    // weight must be a finite number that is not below 0.
    if (!v || *v < 0)
      return AttrStatus::BadValue;
    weight = *v;
  } else if (name == L"margin" || name == L"padding") {
    auto e = ParseEdges(value);
    if (!e)
      return AttrStatus::BadValue;
    (name == L"margin" ? margin : padding) = *e;
  } else if (name == L"extend_left" || name == L"extend_top" || name == L"extend_right" ||
             name == L"extend_bottom") {
    // ParseOffset permits a negative value, so a single margin edge may be negative, unlike width
    // or height.
    auto len = ParseOffset(value);
    if (!len)
      return AttrStatus::BadValue;
    Length& edge = name == L"extend_left"    ? margin.left
                   : name == L"extend_top"   ? margin.top
                   : name == L"extend_right" ? margin.right
                                             : margin.bottom;
    edge = *len;
  } else if (name == L"layout") {
    auto k = ParseLayoutKind(value);
    if (!k)
      return AttrStatus::BadValue;
    layout = *k;
  } else if (name == L"gravity") {
    auto g = ParseGravity(value);
    if (!g)
      return AttrStatus::BadValue;
    gravity = *g;
  } else if (name == L"interval") {
    auto len = ParseLength(value);
    // interval must be a plain fixed length: wrap, fill and negatives are refused.
    if (!len || len->kind != Length::Fixed)
      return AttrStatus::BadValue;
    interval = *len;
  } else if (name == L"columnCount") {
    auto v = ParseInt(value);
    // At least one column is required.
    if (!v || *v < 1)
      return AttrStatus::BadValue;
    columnCount = *v;
  } else if (name == L"show" || name == L"visible") {
    // The flag is written directly, without SetVisible's layout request; outside loading,
    // ApplyAttribute requests the layout afterwards.
    return SetBool(visible_, value);
  } else if (name == L"display") {
    return SetBool(keepPlace_, value);
  } else if (name == L"enable") {
    bool enable = true;
    if (SetBool(enable, value) != AttrStatus::Ok)
      return AttrStatus::BadValue;
    // Goes through ModifyState so that a change fires OnStateChanged and repaints, unlike the
    // plain flags.
    ModifyState(enable ? 0 : kStateDisabled, enable ? kStateDisabled : 0);
  } else if (name == L"animate") {
    bool ignored = false;  // show and hide without animation
    return SetBool(ignored, value);
  } else if (name == L"focusable") {
    return SetBool(focusable_, value);
  } else if (name == L"drawFocusRect") {
    bool ignored = false;  // no control draws a focus frame
    return SetBool(ignored, value);
  } else if (name == L"msgTransparent") {
    return SetBool(msgTransparent_, value);
  } else if (name == L"clipClient") {
    return SetBool(clipClient_, value);
  } else if (name == L"multiLines") {
    return SetBool(multiLines_, value);
  } else if (name == L"dotted") {
    return SetBool(dotted_, value);
  } else if (name == L"colorBkgnd" || name == L"colorText" || name == L"colorTextDisable") {
    auto c = ParseColor(value);
    if (!c)
      return AttrStatus::BadValue;
    if (name == L"colorBkgnd")
      colorBkgnd_ = *c;
    else if (name == L"colorText")
      colorText_ = *c;
    else
      colorTextDisable_ = *c;
  } else if (name == L"font") {
    // The new value is merged onto the current font spec, so successive font attributes refine one
    // another. On failure, font_ keeps its old value.
    FontSpec spec = font_ ? *font_ : FontSpec{};
    if (!ParseFontSpec(value, spec))
      return AttrStatus::BadValue;
    font_ = spec;
  } else if (name == L"align") {
    if (value == L"left")
      align_ = kAlignLeft;
    else if (value == L"center")
      align_ = kAlignCenter;
    else if (value == L"right")
      align_ = kAlignRight;
    else
      return AttrStatus::BadValue;
  } else if (name == L"valign") {
    // top stores 0 explicitly, which differs from leaving valign unset, because TextFormat centres
    // unset single-line text.
    if (value == L"top")
      valign_ = 0;
    else if (value == L"middle" || value == L"center")
      valign_ = kAlignVCenter;
    else if (value == L"bottom")
      valign_ = kAlignBottom;
    else
      return AttrStatus::BadValue;
  } else if (name == L"cursor") {
    // Each keyword maps to a standard system cursor id.
    if (value == L"hand")
      cursor_ = IDC_HAND;
    else if (value == L"arrow")
      cursor_ = IDC_ARROW;
    else if (value == L"ibeam")
      cursor_ = IDC_IBEAM;
    else
      return AttrStatus::BadValue;
  } else {
    // Names not handled here report Unknown rather than BadValue, so callers can tell an attribute
    // they do not know from a malformed value.
    return AttrStatus::Unknown;
  }
  return AttrStatus::Ok;
}

}  // namespace tk
