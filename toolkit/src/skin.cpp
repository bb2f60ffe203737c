/*
 * Defines skins: drawing objects set up by attributes and kept in a SkinPool by name and scale.
 * Colour rectangles, gradients, image strips, nine-part frames and scroll bar images each turn a
 * state number into what they draw. ClampState chooses a fallback when a skin lacks the state
 * asked for. SkinPool::Get picks the variant with the smallest scale at or above the one asked
 * for, or the largest one.
 */
#include "toolkit/skin.h"

#include <algorithm>

namespace tk {

bool ClassNameEquals(const wchar_t* a, const wchar_t* b) {
  // Case-insensitive ordinal comparison; a null on either side never matches.
  return a && b && CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// For example, state 5 on a 4-state skin gives 1. State 6 on a 2-state skin gives 2, which is
// still too high, so the result is 0.
int ClampState(int state, int states) {
  if (state < 0 || states <= 0)
    return 0;
  if (state < states)
    return state;
  int plain = state % 4;  // a checked state on a skin without checked cells
  return plain < states ? plain : 0;
}

bool SSkinObj::IsClass(const wchar_t* name) const {
  // Every skin also answers to the class name "skin".
  return ClassNameEquals(name, GetObjectClass()) || ClassNameEquals(name, L"skin");
}

AttrStatus SSkinObj::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"name") {
    name_ = value;
  } else if (name == L"scale") {
    auto v = ParseInt(value);
    if (!v || *v <= 0)
      return AttrStatus::BadValue;
    scale_ = *v;
  } else if (name == L"states") {
    auto v = ParseInt(value);
    if (!v || *v <= 0)
      return AttrStatus::BadValue;
    states_ = *v;
  } else {
    return AttrStatus::Unknown;
  }
  return AttrStatus::Ok;
}

AttrStatus SSkinColorRect::OnAttribute(const std::wstring& name, const std::wstring& value) {
  static const wchar_t* kStates[] = {L"normal", L"hover", L"pushdown", L"disable"};
  static const wchar_t* kBorders[] = {L"border", L"borderHover", L"borderPushdown",
                                      L"borderDisable"};
  for (int i = 0; i < 4; ++i) {
    // Index i pairs a fill state name with its border name, so both fill the same slot.
    if (name == kStates[i] || name == kBorders[i]) {
      auto c = ParseColor(value);
      if (!c)
        return AttrStatus::BadValue;
      (name == kStates[i] ? colors_ : borders_)[i] = *c;
      return AttrStatus::Ok;
    }
  }
  if (name == L"borderWidth" || name == L"cornerRadius") {
    auto len = ParseLength(value);
    if (!len || len->kind != Length::Fixed)
      return AttrStatus::BadValue;
    (name == L"cornerRadius" ? radius_ : borderWidth_) = *len;
  } else if (name == L"cornerPercent") {
    auto v = ParseDouble(value);
    if (!v || *v < 0 || *v > 0.5)
      return AttrStatus::BadValue;
    radiusPercent_ = *v;
  } else {
    return SSkinObj::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

void SSkinColorRect::Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE) {
  state = ClampState(state, 4);
  // A state without its own colour or border looks normal.
  Color color = colors_[state] != kNoColor ? colors_[state] : colors_[0];
  Color border = borders_[state] != kNoColor ? borders_[state] : borders_[0];
  // cornerPercent, when above zero, overrides cornerRadius and scales with the shorter side: 0.5
  // on a 40x20 rectangle gives a radius of 10.
  int radius =
      radiusPercent_ > 0
          ? static_cast<int>(std::min(rc.right - rc.left, rc.bottom - rc.top) * radiusPercent_)
          : radius_.ToPx(scale);
  if (color != kNoColor)
    rt.FillRoundRect(rc, radius, color);
  if (border != kNoColor)
    rt.DrawRoundRect(rc, radius, border, borderWidth_.ToPx(scale));
}

AttrStatus SSkinGradation::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"colorFrom" || name == L"colorTo") {
    auto c = ParseColor(value);
    if (!c)
      return AttrStatus::BadValue;
    (name == L"colorFrom" ? from_ : to_) = *c;
  } else if (name == L"vertical") {
    return SetBool(vertical_, value);
  } else {
    return SSkinObj::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

void SSkinGradation::Draw(RenderTarget& rt, const RECT& rc, int, int, BYTE) {
  rt.FillGradient(rc, from_, to_, vertical_);
}

AttrStatus SSkinImgList::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"src") {
    // A source must contain ':'.
    if (value.find(L':') == std::wstring::npos)
      return AttrStatus::BadValue;
    src_ = value;
  } else if (name == L"vertical") {
    return SetBool(vertical_, value);
  } else {
    return SSkinObj::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

bool SSkinImgList::LoadImages(const ImageLoader& load) {
  // An empty source leaves no image and reports failure.
  image_ = src_.empty() ? nullptr : load(src_);
  return image_ != nullptr;
}

RECT SSkinImgList::StateRect(int state) const {
  if (!image_)
    return {0, 0, 0, 0};
  state = ClampState(state, states_);
  if (vertical_) {
    // The image is cut into states_ equal cells along its axis. For a 120-wide horizontal strip of
    // 4 states, state 2 covers columns 60 to 90.
    int h = image_->Height() / states_;
    return {0, state * h, image_->Width(), state * h + h};
  }
  int w = image_->Width() / states_;
  return {state * w, 0, state * w + w, image_->Height()};
}

SIZE SSkinImgList::GetSkinSize(int scale) const {
  RECT cell = StateRect(0);
  // One cell, resized from the skin's scale to the one asked for: 30 pixels at scale 100 become 45
  // at scale 150.
  return {MulDiv(cell.right - cell.left, scale, scale_),
          MulDiv(cell.bottom - cell.top, scale, scale_)};
}

void SSkinImgList::Draw(RenderTarget& rt, const RECT& rc, int state, int, BYTE alpha) {
  if (image_)
    rt.DrawImage(*image_, StateRect(state), rc, alpha);
}

AttrStatus SSkinImgFrame::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"margin") {
    auto parts = SplitList(value);
    std::vector<int> v;
    for (auto& p : parts) {
      auto n = ParseInt(p);
      if (!n || *n < 0)
        return AttrStatus::BadValue;
      v.push_back(*n);
    }
    // One value sets all four sides; two set left and right, then top and bottom; four are left,
    // top, right, bottom.
    if (v.size() == 1)
      margin_ = {v[0], v[0], v[0], v[0]};
    else if (v.size() == 2)
      margin_ = {v[0], v[1], v[0], v[1]};
    else if (v.size() == 4)
      margin_ = {v[0], v[1], v[2], v[3]};
    else
      return AttrStatus::BadValue;
    return AttrStatus::Ok;
  }
  return SSkinImgList::OnAttribute(name, value);
}

void SSkinImgFrame::Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha) {
  if (!image_)
    return;
  RECT src = StateRect(state);
  // Margins are image pixels at the image's scale; a fallback variant is resized.
  auto dst = [&](int m) { return MulDiv(m, scale, scale_); };
  int sx[4] = {src.left, src.left + margin_.left, src.right - margin_.right, src.right};
  int sy[4] = {src.top, src.top + margin_.top, src.bottom - margin_.bottom, src.bottom};
  int dx[4] = {rc.left, rc.left + dst(margin_.left), rc.right - dst(margin_.right), rc.right};
  int dy[4] = {rc.top, rc.top + dst(margin_.top), rc.bottom - dst(margin_.bottom), rc.bottom};
  // Corners keep their (scaled) margins, edges stretch along one axis and the centre stretches
  // along both. Cells with no area on either side are skipped.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      RECT s{sx[col], sy[row], sx[col + 1], sy[row + 1]};
      RECT d{dx[col], dy[row], dx[col + 1], dy[row + 1]};
      if (s.right > s.left && s.bottom > s.top && d.right > d.left && d.bottom > d.top)
        rt.DrawImage(*image_, s, d, alpha);
    }
  }
}

AttrStatus SSkinScrollbar::OnAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"margin") {
    auto v = ParseInt(value);
    if (!v || *v < 0)
      return AttrStatus::BadValue;
    margin_ = *v;
  } else if (name == L"hasInactive") {
    return SetBool(hasInactive_, value);
  } else {
    return SSkinImgList::OnAttribute(name, value);
  }
  return AttrStatus::Ok;
}

int SSkinScrollbar::GetIdealSize() const {
  if (!image_ || states_ <= 0)
    return 0;
  // The ideal width is one state column of the image.
  return static_cast<int>(static_cast<unsigned>(image_->Width()) / static_cast<unsigned>(states_));
}

RECT SSkinScrollbar::GetPartRect(int part, int state, bool) const {
  if (!image_)
    return {0, 0, 0, 0};
  // Parts map to rows of a five-row image; part 4 has no row and draws nothing.
  static const int kRows[] = {0, 1, 2, 3, -1, 4};
  int row = part >= 0 && part <= 5 ? kRows[part] : -1;
  if (row < 0)
    return {0, 0, 0, 0};
  // State 4 uses column 0 unless the skin has inactive cells.
  if (state == 4 && !hasInactive_)
    state = 0;
  int cw = image_->Width() / states_, ch = image_->Height() / 5;
  return {state * cw, row * ch, state * cw + cw, row * ch + ch};
}

void SSkinScrollbar::DrawPart(RenderTarget& rt, const RECT& rc, int part, int state, bool vertical,
                              BYTE alpha) {
  RECT src = GetPartRect(part, state, vertical);
  if (!image_ || src.right <= src.left || src.bottom <= src.top)
    return;
  // A cell lying outside the image, such as a state column past its width, is not drawn.
  if (src.bottom > image_->Height() || src.right > image_->Width())
    return;  // no image for it
  // The margin is capped at half the cell so the two ends never overlap; 0 draws the whole cell
  // stretched.
  int m =
      std::min<int>(margin_, std::min<int>((src.right - src.left) / 2, (src.bottom - src.top) / 2));
  if (m <= 0)
    return rt.DrawImage(*image_, src, rc, alpha);
  // Ends kept, middle stretched along the bar.
  if (vertical) {
    RECT s1{src.left, src.top, src.right, src.top + m}, d1{rc.left, rc.top, rc.right, rc.top + m};
    RECT s2{src.left, src.top + m, src.right, src.bottom - m},
        d2{rc.left, rc.top + m, rc.right, rc.bottom - m};
    RECT s3{src.left, src.bottom - m, src.right, src.bottom},
        d3{rc.left, rc.bottom - m, rc.right, rc.bottom};
    for (auto [s, d] : {std::pair{s1, d1}, std::pair{s2, d2}, std::pair{s3, d3}})
      if (d.bottom > d.top)
        rt.DrawImage(*image_, s, d, alpha);
  } else {
    RECT s1{src.left, src.top, src.left + m, src.bottom},
        d1{rc.left, rc.top, rc.left + m, rc.bottom};
    RECT s2{src.left + m, src.top, src.right - m, src.bottom},
        d2{rc.left + m, rc.top, rc.right - m, rc.bottom};
    RECT s3{src.right - m, src.top, src.right, src.bottom},
        d3{rc.right - m, rc.top, rc.right, rc.bottom};
    for (auto [s, d] : {std::pair{s1, d1}, std::pair{s2, d2}, std::pair{s3, d3}})
      if (d.right > d.left)
        rt.DrawImage(*image_, s, d, alpha);
  }
}

void SSkinScrollbar::Draw(RenderTarget& rt, const RECT& rc, int state, int, BYTE alpha) {
  // Drawn as the thumb, oriented along the longer side of the rectangle; a square counts as
  // vertical.
  DrawPart(rt, rc, kThumb, state, rc.bottom - rc.top >= rc.right - rc.left, alpha);
}

void SkinPool::Add(std::shared_ptr<SSkinObj> skin) {
  // The leading '#' is removed both here and in Get, so "#x" and "x" name the same skin. Adding
  // the same name and scale again replaces the earlier skin.
  std::wstring name = skin->Name();
  if (!name.empty() && name[0] == L'#')
    name.erase(0, 1);
  int scale = skin->Scale();
  skins_[name][scale] = std::move(skin);
}

SSkinObj* SkinPool::Get(const std::wstring& name, int scale) const {
  auto it = skins_.find(!name.empty() && name[0] == L'#' ? name.substr(1) : name);
  if (it == skins_.end() || it->second.empty())
    return nullptr;
  auto& variants = it->second;
  auto at = variants.lower_bound(scale);  // exact, else the next larger
  // A scale above every variant uses the largest one.
  if (at == variants.end())
    at = std::prev(variants.end());
  return at->second.get();
}

}  // namespace tk
