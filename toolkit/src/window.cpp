/*
 * Implements the control tree. Each SWindow owns its children through unique_ptr and points back
 * to its parent, and the tree reads the host and scale from its root alone. Changes to content,
 * state or placement reach that host as invalidated rectangles and layout requests, while
 * measuring and arranging are handed to LayoutEngine. Painting recurses down the tree and hit
 * testing walks it in reverse. Font and text colours are inherited from the nearest ancestor that
 * sets them, and events are offered to handlers up the parent chain and finally to the host.
 */
#include "toolkit/window.h"

#include "toolkit/app.h"
#include "toolkit/host.h"
#include "toolkit/layout.h"
#include "toolkit/loader.h"
#include "toolkit/skin.h"

namespace tk {

SWindow::SWindow() = default;

SWindow::~SWindow() = default;

SWindow* SWindow::GetRoot() {
  SWindow* w = this;
  while (w->parent_)
    w = w->parent_;
  return w;
}

// The child is linked before the layout request so that it already belongs to this tree. The
// returned pointer stays owned by this window.
SWindow* SWindow::InsertChild(std::unique_ptr<SWindow> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  RequestLayout();
  return children_.back().get();
}

// The host is told and the child's area invalidated while the child is still attached, because
// erasing destroys it. A pointer that is not a direct child gives false.
bool SWindow::DestroyChild(SWindow* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() != child)
      continue;
    if (SHostWnd* host = GetContainer())
      host->OnWindowDestroying(child);
    child->Invalidate();  // it may lie outside this window
    children_.erase(it);
    RequestLayout();
    return true;
  }
  return false;
}

void SWindow::DestroyAllChildren() {
  // Removes from the back, one DestroyChild at a time, so every child gets the host notification.
  while (!children_.empty())
    DestroyChild(children_.back().get());
}

SWindow* SWindow::GetChild(size_t index) const {
  // Indexes start at 1: 1 is the first child, and 0 or any index past the count gives nullptr.
  return index >= 1 && index <= children_.size() ? children_[index - 1].get() : nullptr;
}

// Searches depth-first in pre-order: a child is tested before its own descendants, and those are
// searched before the next sibling.
SWindow* SWindow::FindChild(const std::function<bool(const SWindow&)>& match) const {
  for (auto& c : children_) {
    if (match(*c))
      return c.get();
    if (SWindow* found = c->FindChild(match))
      return found;
  }
  return nullptr;
}

SWindow* SWindow::FindChildByName(const std::wstring& name) const {
  return FindChild([&](const SWindow& w) { return w.name_ == name; });
}

SWindow* SWindow::FindChildByID(int id) const {
  return FindChild([&](const SWindow& w) { return w.id_ == id; });
}

bool SWindow::CreateChildren(const std::wstring& xml) {
  bool ok = LayoutLoader::CreateChildrenFromText(*this, xml);
  RequestLayout();
  return ok;
}

void SWindow::ModifyState(unsigned add, unsigned remove) {
  unsigned old = state_;
  state_ = (state_ & ~remove) | add;
  if (old != state_) {
    OnStateChanged(old);
    // The focus alone changes no skin state: windows that show it repaint
    // themselves.
    if ((old ^ state_) != kStateFocused)
      Invalidate();
  }
}

int SWindow::SkinState() const {
  // Disabled outranks pushed, and pushed outranks hover; checked adds 4, so a checked window under
  // the mouse gives 5 and a disabled checked one gives 7.
  int base = (state_ & kStateDisabled) ? 3
             : (state_ & kStatePushed) ? 2
             : (state_ & kStateHover)  ? 1
                                       : 0;
  return base + ((state_ & kStateChecked) ? 4 : 0);
}

bool SWindow::IsVisible(bool deep) const {
  if (!visible_)
    return false;
  // With deep, every ancestor must be visible too; without it, only this window's own flag counts.
  return !deep || !parent_ || parent_->IsVisible(true);
}

void SWindow::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  visible_ = visible;
  RequestLayout();
}

bool SWindow::IsDisabled(bool deep) const {
  if (state_ & kStateDisabled)
    return true;
  // With deep, a disabled ancestor makes this window count as disabled.
  return deep && parent_ && parent_->IsDisabled(true);
}

void SWindow::EnableWindow(bool enable) {
  ModifyState(enable ? 0 : kStateDisabled, enable ? kStateDisabled : 0);
}

void SWindow::SetCheck(bool checked) {
  ModifyState(checked ? kStateChecked : 0, checked ? 0 : kStateChecked);
}

void SWindow::SetWindowText(const std::wstring& text) {
  if (text_ == text)
    return;
  text_ = text;
  RequestLayout();
}

RECT SWindow::GetClientRect() const {
  // Padding is resolved to pixels at the tree's scale and taken off each side of the window
  // rectangle.
  RECT pad = padding.ToPx(GetScale());
  return {rect_.left + pad.left, rect_.top + pad.top, rect_.right - pad.right,
          rect_.bottom - pad.bottom};
}

void SWindow::Move(const RECT& rc) {
  if (!EqualRect(&rc, &rect_)) {
    Invalidate();  // where it was
    rect_ = rc;
    Invalidate();
  }
  // Children are rearranged even when the rectangle did not change.
  UpdateChildrenPosition();
}

void SWindow::UpdateChildrenPosition() {
  LayoutEngine::Arrange(*this);
}

SIZE SWindow::GetDesiredSize(int widthLimit) {
  return LayoutEngine::Measure(*this, widthLimit);
}

int SWindow::GetScale() const {
  // Only the root's scale_ is read, so all windows in a tree share one scale.
  const SWindow* w = this;
  while (w->parent_)
    w = w->parent_;
  return w->scale_;
}

void SWindow::SetScale(int scale) {
  // The requested scale is snapped to a supported one before it is stored.
  scale_ = NormalizeScale(scale);
  if (SHostWnd* host = GetContainer())
    host->RequestLayout();  // every size and font changes
}

// What changes with this window's own content is painted again; windows
// that the new layout moves invalidate themselves.
void SWindow::RequestLayout() {
  if (SHostWnd* host = GetContainer()) {
    Invalidate();
    host->RequestLayout(false);
  }
}

void SWindow::Invalidate() {
  const RECT bounds = PaintBounds();
  if (IsRectEmpty(&bounds))
    return;  // nothing of it shows (an empty rectangle would mean the whole host)
  if (SHostWnd* host = GetContainer())
    host->InvalidateRect(bounds);
}

SSkinObj* SWindow::GetSkin() const {
  SApplication* app = SApplication::Get();
  // There is no skin without a skin name or an application; otherwise the skin is looked up at the
  // tree's scale.
  return skin_.empty() || !app ? nullptr : app->Skins().Get(skin_, GetScale());
}

FontSpec SWindow::GetFontSpec() const {
  // The nearest window on the way to the root that set a font decides; when none did, a default
  // FontSpec is returned.
  for (const SWindow* w = this; w; w = w->parent_)
    if (w->font_)
      return *w->font_;
  return FontSpec{};
}

Gdiplus::Font* SWindow::GetFont() const {
  SApplication* app = SApplication::Get();
  return app ? app->Fonts().Get(GetFontSpec(), GetScale()) : nullptr;
}

Color SWindow::GetTextColor() const {
  // A window that is disabled itself or through an ancestor first looks up the chain for a
  // disabled text colour. Without one it falls back to the ordinary text colour, and finally to
  // opaque black.
  if (IsDisabled(true)) {
    for (const SWindow* w = this; w; w = w->parent_)
      if (w->colorTextDisable_)
        return *w->colorTextDisable_;
  }
  for (const SWindow* w = this; w; w = w->parent_)
    if (w->colorText_)
      return *w->colorText_;
  return 0xFF000000;
}

unsigned SWindow::TextFormat() const {
  unsigned format = align_;
  // An explicit valign wins; otherwise single-line text is centred vertically and multi-line text
  // stays at the top.
  format |= valign_ ? *valign_ : (multiLines_ ? 0u : unsigned{kAlignVCenter});
  if (multiLines_)
    format |= kMultiLine;
  if (dotted_)
    format |= kEndEllipsis;
  return format;
}

SIZE SWindow::MeasureContent(int widthLimit) {
  SIZE size{0, 0};
  if (SSkinObj* skin = GetSkin())
    size = skin->GetSkinSize(GetScale());
  SApplication* app = SApplication::Get();
  if (!text_.empty() && app) {
    // Text wraps at widthLimit only when multiLines_ is set, and -1 measures it on one line. The
    // result is the larger of the skin size and the text size in each direction.
    SIZE t = app->Fonts().Measure(text_, GetFont(), multiLines_ ? widthLimit : -1);
    size.cx = std::max(size.cx, t.cx);
    size.cy = std::max(size.cy, t.cy);
  }
  return size;
}

void SWindow::DrawText(RenderTarget& rt, const RECT& rc, const std::wstring& text, Color color) {
  rt.DrawText(text, rc, GetFont(), color, TextFormat());
}

void SWindow::PaintBackground(RenderTarget& rt) {
  if (colorBkgnd_ != kNoColor)
    rt.FillRect(rect_, colorBkgnd_);
}

void SWindow::DrawBackground(RenderTarget& rt) {
  PaintBackground(rt);
  if (SSkinObj* skin = GetSkin())
    skin->Draw(rt, rect_, SkinState(), GetScale());
}

void SWindow::OnPaint(RenderTarget& rt) {
  DrawBackground(rt);
  if (!text_.empty())
    DrawText(rt, GetClientRect(), text_, GetTextColor());
}

void SWindow::PaintTree(RenderTarget& rt) {
  // Hidden windows and windows with no width or height paint nothing, and neither do their
  // children.
  if (!visible_ || rect_.right <= rect_.left || rect_.bottom <= rect_.top)
    return;
  // Outside the clip nothing of this window shows; its children may still
  // lie outside it, unless it clips them.
  RECT shown;
  const RECT clip = rt.Clip(), bounds = PaintBounds();
  const bool meets = IntersectRect(&shown, &bounds, &clip) != FALSE;
  if (meets)
    OnPaint(rt);
  // A clipping window whose area misses the clip skips its children, since they are confined to
  // its client area.
  if (children_.empty() || (!meets && clipClient_))
    return;
  if (clipClient_)
    rt.PushClip(GetClientRect());
  for (auto& c : children_)
    c->PaintTree(rt);
  if (clipClient_)
    rt.PopClip();
}

SWindow* SWindow::HitTest(POINT pt) {
  // A point outside this window is never tested against its children.
  if (!visible_ || !PtInRect(&rect_, pt))
    return nullptr;
  // Last child drawn is on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (SWindow* hit = (*it)->HitTest(pt))
      return hit;
  // A message-transparent window lets the point through itself, yet its children can still be hit.
  return msgTransparent_ ? nullptr : this;
}

bool SWindow::OnUpdateToolTip(POINT, ToolTipInfo& info) {
  // Only windows with tips text answer, and the tip covers the whole window rectangle.
  if (tips_.empty())
    return false;
  info = {this, 0, rect_, tips_};
  return true;
}

void SWindow::OnClick() {
  FireCommand();
}

bool SWindow::FireCommand() {
  EventCmd evt(this);
  return FireEvent(evt);
}

void SWindow::Subscribe(int eventId, EventHandler handler) {
  // Handlers for one event id run in the order they were subscribed.
  handlers_[eventId].push_back(std::move(handler));
}

void SWindow::UnsubscribeAll(int eventId) {
  handlers_.erase(eventId);
}

bool SWindow::FireEvent(EventArgs& evt) {
  // A handler may destroy the sender or its ancestors (a click that rebuilds
  // generated controls): the chain and the host are taken first, and each
  // window is visited only while it still exists.
  SHostWnd* host = GetContainer();
  // Each window is paired with a weak reference to its life_ token, whose expiry marks the window
  // as gone.
  std::vector<std::pair<SWindow*, std::weak_ptr<const int>>> chain;
  for (SWindow* w = this; w; w = evt.bubbleUp ? w->parent_ : nullptr)
    chain.emplace_back(w, w->life_);
  for (auto& [w, life] : chain) {
    if (evt.handled || life.expired())
      break;
    auto it = w->handlers_.find(evt.id);
    if (it == w->handlers_.end())
      continue;
    auto handlers = it->second;  // a handler may change the list
    // The first handler that returns true marks the event handled, which ends both this window's
    // list and the walk up the chain.
    for (auto& h : handlers) {
      if (h(&evt)) {
        evt.handled = true;
        break;
      }
    }
  }
  // The host, taken before any handler ran, gets the event last and only when no window handled
  // it.
  if (!evt.handled && host)
    evt.handled = host->OnEvent(evt);
  return evt.handled;
}

SHostWnd* SWindow::GetContainer() const {
  const SWindow* w = this;
  // Only the root's host_ is consulted.
  while (w->parent_)
    w = w->parent_;
  return w->host_;
}

void SWindow::SetContainer(SHostWnd* host) {
  host_ = host;
}

EventArgs::EventArgs(int eventId, SWindow* from) : id(eventId), sender(from) {
  // Without a sender, idFrom and nameFrom keep their default values.
  if (from) {
    idFrom = from->GetID();
    nameFrom = from->GetName();
  }
}

}  // namespace tk
