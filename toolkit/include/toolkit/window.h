#pragma once
// SWindow: a windowless control in a host's tree. Parents own their children;
// rectangles are in the host's client coordinates. Attributes are set by name
// (each class handles its own and passes the rest to its base), so the loader
// stays generic. State bits pick the skin state; Invalidate and RequestLayout
// only mark work that the host does once per turn of the message loop.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/object.h"
#include "toolkit/render.h"
#include "toolkit/units.h"

namespace pugi {
class xml_node;
}

namespace tk {

class SHostWnd;
class SSkinObj;
class SWindow;

// A tooltip as its owner describes it: the host shows `text` while the mouse
// stays over `rect`; a new owner, cookie or text replaces it.
struct ToolTipInfo {
  SWindow* owner = nullptr;  // not owned
  LPARAM cookie = 0;
  RECT rect{0, 0, 0, 0};
  std::wstring text;
};

// State bits.
inline constexpr unsigned kStateHover = 1;
inline constexpr unsigned kStatePushed = 2;
inline constexpr unsigned kStateChecked = 4;
inline constexpr unsigned kStateDisabled = 8;
inline constexpr unsigned kStateFocused = 16;

enum class LayoutKind { Absolute, HBox, VBox, Grid };
enum class Gravity { Start, Center, End, Fill };

using EventHandler = std::function<bool(EventArgs*)>;

class SWindow : public SObject {
 public:
  static constexpr const wchar_t* kClassName = L"window";
  SWindow();
  ~SWindow() override;
  SWindow(const SWindow&) = delete;
  SWindow& operator=(const SWindow&) = delete;

  const wchar_t* GetObjectClass() const override { return kClassName; }
  bool IsClass(const wchar_t* name) const override { return ClassNameEquals(name, kClassName); }
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  // Resolves "@string/x" and "@color/x", applies the attribute and, unless
  // loading, lays out and repaints what it affects. False for an unknown
  // attribute or a bad value.
  bool SetAttribute(const std::wstring& name, const std::wstring& value, bool loading = false);
  AttrStatus ApplyAttribute(const std::wstring& name, const std::wstring& value, bool loading);

  // Tree.
  SWindow* GetParent() const { return parent_; }
  SWindow* GetRoot();
  SWindow* InsertChild(std::unique_ptr<SWindow> child);
  bool DestroyChild(SWindow* child);
  void DestroyAllChildren();
  size_t GetChildrenCount() const { return children_.size(); }
  SWindow* GetChild(size_t index) const;  // 1-based; null when out of range
  const std::vector<std::unique_ptr<SWindow>>& Children() const { return children_; }
  // Depth-first, this window excluded.
  SWindow* FindChildByName(const std::wstring& name) const;
  SWindow* FindChildByID(int id) const;
  template <class T>
  T* FindChildByName2(const std::wstring& name) const {
    return dynamic_cast<T*>(FindChildByName(name));
  }
  template <class T>
  T* FindChildByID2(int id) const {
    return dynamic_cast<T*>(FindChildByID(id));
  }
  // Creates children from an XML fragment (several elements allowed).
  bool CreateChildren(const std::wstring& xml);
  // A child element that is not a window (a list's items, a drop-down's
  // style): true when this window takes it itself, with its faults added to
  // `errors`; false lets the loader create a child window from it.
  virtual bool TakeChildElement(const pugi::xml_node&, std::vector<std::wstring>&) { return false; }

  // Identity.
  const std::wstring& GetName() const { return name_; }
  int GetID() const { return id_; }
  // A value the program keeps with the window; the toolkit never reads it.
  ULONG_PTR GetUserData() const { return userData_; }
  void SetUserData(ULONG_PTR data) { userData_ = data; }

  // State.
  unsigned GetState() const { return state_; }
  void ModifyState(unsigned add, unsigned remove);
  virtual int SkinState() const;  // 0 normal, 1 hover, 2 pushed, 3 disabled, +4 checked
  bool IsVisible(bool deep = false) const;
  void SetVisible(bool visible);
  bool IsDisabled(bool deep = false) const;
  void EnableWindow(bool enable);
  bool IsChecked() const { return (state_ & kStateChecked) != 0; }
  virtual void SetCheck(bool checked);
  bool IsFocusable() const { return focusable_; }
  bool IsMsgTransparent() const { return msgTransparent_; }
  // Hidden windows take no room in linear and grid layouts unless
  // display="1" keeps their place.
  bool TakesRoom() const { return visible_ || keepPlace_; }

  const std::wstring& GetWindowText() const { return text_; }
  virtual void SetWindowText(const std::wstring& text);
  const std::wstring& GetToolTipText() const { return tips_; }
  // The "tips" text as it is: unlike the attribute, never read as a reference.
  void SetToolTipText(const std::wstring& text) { tips_ = text; }
  // The tooltip at `pt` (host coordinates); false for none. By default the
  // "tips" text over the whole window.
  virtual bool OnUpdateToolTip(POINT pt, ToolTipInfo& info);
  LPCWSTR GetCursorName() const { return cursor_; }

  // Layout.
  const RECT& GetWindowRect() const { return rect_; }
  RECT GetClientRect() const;  // the window rectangle less the padding
  // Where this window may draw: its rectangle, or more for a window that
  // draws around it. What is invalidated and what meets a paint.
  virtual RECT PaintBounds() const { return rect_; }
  void Move(const RECT& rc);  // places this window and lays out its children
  virtual void UpdateChildrenPosition();
  // The size this window wants when its width or height is -1 (fit content).
  SIZE GetDesiredSize(int widthLimit = -1);
  int GetScale() const;
  void SetScale(int scale);  // root only: the scale of the tree
  void RequestLayout();
  void Invalidate();

  // Paint.
  void PaintTree(RenderTarget& rt);
  SSkinObj* GetSkin() const;
  Gdiplus::Font* GetFont() const;
  FontSpec GetFontSpec() const;
  Color GetTextColor() const;

  // Input, called by the host.
  SWindow* HitTest(POINT pt);  // deepest visible, enabled, non-transparent window
  virtual void OnMouseHover() {}
  virtual void OnMouseLeave() {}
  virtual void OnLButtonDown(POINT) {}
  virtual void OnLButtonUp(POINT) {}
  virtual void OnMouseMove(POINT) {}
  // The press ends without a release (another window took the mouse): drags
  // stop, and no click follows.
  virtual void OnCaptureLost() {}
  virtual bool OnMouseWheel(int) { return false; }
  virtual bool OnKeyDown(UINT) { return false; }
  virtual bool OnChar(UINT) { return false; }
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  // A click (press and release over this window): fires the command event.
  virtual void OnClick();
  virtual bool IsClickable() const { return clickable_; }
  // Windows inside a caption drag the host unless they handle clicks.
  virtual bool IsCaption() const { return false; }

  // Events.
  void Subscribe(int eventId, EventHandler handler);
  void UnsubscribeAll(int eventId);
  // Runs subscribers (the sender's, then its ancestors' while bubbling), then
  // the host's handler. True when somebody handled it. A handler may destroy
  // windows of the chain: bubbling stops at the first destroyed one, and
  // `sender` may then dangle (use idFrom and nameFrom).
  bool FireEvent(EventArgs& evt);
  bool FireCommand();

  SHostWnd* GetContainer() const;
  void SetContainer(SHostWnd* host);  // the root's host; set by the host

  std::optional<Length> width, height;
  std::optional<std::vector<PosItem>> pos;
  double weight = 0;
  Edges margin;   // outside ("extend")
  Edges padding;  // inside
  LayoutKind layout = LayoutKind::Absolute;
  Gravity gravity = Gravity::Start;
  Length interval{Length::Fixed, 0};
  int columnCount = 1;

 protected:
  // Content size without padding; leaves measure their text or skin.
  virtual SIZE MeasureContent(int widthLimit);
  // Draws background, skin and text; children are drawn after.
  virtual void OnPaint(RenderTarget& rt);
  void DrawBackground(RenderTarget& rt);   // the background colour and the skin
  void PaintBackground(RenderTarget& rt);  // colorBkgnd, when set
  void DrawText(RenderTarget& rt, const RECT& rc, const std::wstring& text, Color color);
  // The layout's text alignment flags.
  unsigned TextFormat() const;
  virtual void OnStateChanged(unsigned) {}
  const std::wstring& SkinName() const { return skin_; }
  bool clickable_ = false;

 private:
  friend class LayoutEngine;
  AttrStatus ApplyClass(const std::wstring& value);
  // Depth-first, this window excluded.
  SWindow* FindChild(const std::function<bool(const SWindow&)>& match) const;

  SWindow* parent_ = nullptr;  // not owned
  SHostWnd* host_ = nullptr;   // not owned; the root's host
  std::vector<std::unique_ptr<SWindow>> children_;
  std::wstring name_;
  int id_ = 0;
  ULONG_PTR userData_ = 0;
  int scale_ = 100;  // root only
  unsigned state_ = 0;
  bool visible_ = true, keepPlace_ = false, focusable_ = false, msgTransparent_ = false;
  bool clipClient_ = false;
  std::wstring text_, tips_, skin_;
  LPCWSTR cursor_ = IDC_ARROW;
  Color colorBkgnd_ = kNoColor;
  std::optional<Color> colorText_, colorTextDisable_;
  std::optional<FontSpec> font_;
  unsigned align_ = kAlignLeft;
  std::optional<unsigned> valign_;
  bool multiLines_ = false, dotted_ = false;
  RECT rect_{0, 0, 0, 0};
  std::map<int, std::vector<EventHandler>> handlers_;
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);  // expires with this window
};

}  // namespace tk
