#pragma once
// Skins: how a window's background looks in each state. A skin name may have
// one object per scale; the pool picks the window's scale exactly, else the
// next larger one, else the largest.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "toolkit/object.h"
#include "toolkit/render.h"

namespace tk {

// State indexes: 0 normal, 1 hover, 2 pushed, 3 disabled; +4 when checked.
int ClampState(int state, int states);

using ImageLoader = std::function<std::shared_ptr<Image>(const std::wstring& src)>;

class SSkinObj : public SObject {
 public:
  bool IsClass(const wchar_t* name) const override;
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  // Loads the images named by the attributes; false when one is missing.
  virtual bool LoadImages(const ImageLoader&) { return true; }
  // `scale` is the window's scale.
  virtual void Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha = 255) = 0;
  // The size of one cell at the window's `scale` (an image made for another
  // scale is resized).
  virtual SIZE GetSkinSize(int) const { return {0, 0}; }
  int States() const { return states_; }
  const std::wstring& Name() const { return name_; }
  int Scale() const { return scale_; }

 protected:
  std::wstring name_;
  int scale_ = 100;
  int states_ = 1;
};

class SSkinColorRect : public SSkinObj {
  TK_CLASS(SSkinColorRect, SSkinObj, L"colorrect")
 public:
  SSkinColorRect() { states_ = 4; }
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  void Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha) override;

 private:
  Color colors_[4] = {kNoColor, kNoColor, kNoColor, kNoColor};
  Color borders_[4] = {kNoColor, kNoColor, kNoColor, kNoColor};  // "border" is the normal one
  Length borderWidth_{Length::Fixed, 1};
  Length radius_{Length::Fixed, 0};
  double radiusPercent_ = 0;  // cornerPercent: of the shorter side; 0.5 gives a pill
};

class SSkinGradation : public SSkinObj {
  TK_CLASS(SSkinGradation, SSkinObj, L"gradation")
 public:
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  void Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha) override;

 private:
  Color from_ = 0xFFFFFFFF, to_ = 0xFFFFFFFF;
  bool vertical_ = false;
};

// N states side by side (or stacked with vertical="1"), each stretched.
class SSkinImgList : public SSkinObj {
  TK_CLASS(SSkinImgList, SSkinObj, L"imglist")
 public:
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  bool LoadImages(const ImageLoader& load) override;
  void Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha) override;
  SIZE GetSkinSize(int scale) const override;
  RECT StateRect(int state) const;  // the state's cell in the image
  const Image* GetImage() const { return image_.get(); }

 protected:
  std::wstring src_;
  std::shared_ptr<Image> image_;
  bool vertical_ = false;
};

// An image list whose cells are drawn in nine parts with fixed margins.
class SSkinImgFrame : public SSkinImgList {
  TK_CLASS(SSkinImgFrame, SSkinImgList, L"imgframe")
 public:
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  void Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha) override;

 protected:
  RECT margin_{0, 0, 0, 0};  // in the image's pixels
};

// A scrollbar skin: parts (the Win32 scroll codes, plus 10 corner, 11 gripper)
// cut from one image, one cell per state.
class SSkinScrollbar : public SSkinImgList {
 public:
  static constexpr const wchar_t* kClassName = L"scrollbar";
  const wchar_t* GetObjectClass() const override { return kClassName; }
  // A scrollbar skin, not an image list.
  bool IsClass(const wchar_t* name) const override {
    return ClassNameEquals(name, kClassName) || SSkinObj::IsClass(name);
  }
  enum Part {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumb = 5,
    kCorner = 10,
    kGripper = 11
  };
  AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) override;
  virtual bool HasArrow() const { return true; }
  virtual int GetIdealSize() const;
  // The source rectangle of a part: by default rows hold arrows, track and
  // thumb, columns the states.
  virtual RECT GetPartRect(int part, int state, bool vertical) const;
  void DrawPart(RenderTarget& rt, const RECT& rc, int part, int state, bool vertical, BYTE alpha);
  void Draw(RenderTarget& rt, const RECT& rc, int state, int scale, BYTE alpha) override;
  bool HasInactive() const { return hasInactive_; }

 protected:
  int margin_ = 0;
  bool hasInactive_ = false;
};

class SkinPool {
 public:
  void Add(std::shared_ptr<SSkinObj> skin);
  // "#name" or "name"; null when unknown.
  SSkinObj* Get(const std::wstring& name, int scale) const;
  size_t Count() const { return skins_.size(); }

 private:
  std::map<std::wstring, std::map<int, std::shared_ptr<SSkinObj>>> skins_;
};

}  // namespace tk
