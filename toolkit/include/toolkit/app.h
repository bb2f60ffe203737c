#pragma once
// SApplication: the one toolkit object of a process. It owns the class
// registry (window and skin classes by XML name), the resource providers, the
// UI definition, skins, fonts, decoded images and the named-id table, and runs
// the message loop.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/components.h"
#include "toolkit/render.h"
#include "toolkit/resources.h"
#include "toolkit/skin.h"
#include "toolkit/uidef.h"

namespace tk {

class SWindow;

struct NamedId {
  wchar_t name[52];
  int id;
};

class SApplication {
 public:
  using WindowFactory = std::function<std::unique_ptr<SWindow>()>;
  using SkinFactory = std::function<std::shared_ptr<SSkinObj>()>;

  // Registers the toolkit's own classes and the window class `hostClassName`;
  // images are decoded by the render factory's decoder.
  SApplication(std::shared_ptr<RenderFactory> renderFactory, HINSTANCE instance,
               const std::wstring& hostClassName);
  ~SApplication();
  SApplication(const SApplication&) = delete;
  SApplication& operator=(const SApplication&) = delete;
  static SApplication* Get();  // null when none exists

  bool Ok() const { return gdiplus_.Ok() && classAtom_ != 0; }
  HINSTANCE GetInstance() const { return instance_; }
  RenderFactory* GetRenderFactory() const { return renderFactory_.get(); }
  const std::wstring& GetHostClassName() const { return hostClassName_; }

  // Named ids: rows sorted by name when `sorted` (looked up by binary search).
  void InitXmlNamedID(const NamedId* rows, int count, bool sorted);
  int NameToID(const std::wstring& name) const;  // 0 when unknown

  // False when the name is taken and `replace` is false.
  bool RegisterWindowClass(const std::wstring& name, WindowFactory factory, bool replace = false);
  bool RegisterSkinClass(const std::wstring& name, SkinFactory factory, bool replace = false);
  template <class T>
  bool RegisterWindowClass(bool replace = false) {
    return RegisterWindowClass(
        T::kClassName, [] { return std::unique_ptr<SWindow>(new T()); }, replace);
  }
  template <class T>
  bool RegisterSkinClass(bool replace = false) {
    return RegisterSkinClass(
        T::kClassName, [] { return std::shared_ptr<SSkinObj>(new T()); }, replace);
  }
  std::unique_ptr<SWindow> CreateWindowByName(const std::wstring& name) const;
  std::shared_ptr<SSkinObj> CreateSkinByName(const std::wstring& name) const;

  // Resources.
  ResProviderMgr& Resources() { return resources_; }
  // Loads the system skins ("XML:SYS_XML_SKIN") from `provider`.
  bool LoadSystemNamedResource(IResProvider* provider);
  // Adds a provider and loads the UI definition `uidef` ("uidef:xml_init") from it.
  bool AddResProvider(std::unique_ptr<IResProvider> provider, const std::wstring& uidef);
  bool LoadResource(const std::wstring& typeAndName, std::vector<char>& out) const;
  std::shared_ptr<Image> LoadImage(const std::wstring& typeAndName);
  // Skins from XML text (<skin><imglist .../>...</skin>); the number loaded.
  int LoadSkins(const std::string& xml, const std::wstring& source);

  UiDef& Ui() { return ui_; }
  SkinPool& Skins() { return skins_; }
  FontCache& Fonts() { return fonts_; }

  // Loader reports: "<resource> line N: ...". Kept and sent to the debugger.
  void ReportError(const std::wstring& text);
  const std::vector<std::wstring>& Errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }

  // Runs the message loop until WM_QUIT and returns its code; destroys `mainWnd`
  // if it still exists.
  int Run(HWND mainWnd);

 private:
  bool LoadUiDef(const std::wstring& name);
  bool LoadValueTable(const std::wstring& element, const std::wstring& src);

  GdiplusSession gdiplus_;
  std::shared_ptr<RenderFactory> renderFactory_;
  HINSTANCE instance_;
  std::wstring hostClassName_;
  ATOM classAtom_ = 0;
  std::vector<NamedId> namedIds_;
  bool namedIdsSorted_ = false;
  std::map<std::wstring, WindowFactory> windowClasses_;
  std::map<std::wstring, SkinFactory> skinClasses_;
  ResProviderMgr resources_;
  UiDef ui_;
  SkinPool skins_;
  FontCache fonts_;
  std::map<std::wstring, std::shared_ptr<Image>> images_;
  std::vector<std::wstring> errors_;
};

}  // namespace tk
