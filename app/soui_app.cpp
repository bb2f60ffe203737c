/*
 * Builds the toolkit application in a fixed order: a translator probe, then renderer and image
 * decoder, then the application with its named ids, the control and skin classes, and two resource
 * providers over the executable. CreateSouiApplication runs these steps in turn and stops at the
 * first that fails. On any failure it deletes what was made and leaves the caller's pointer null.
 */
#include "soui_app.h"

#include <memory>

#include "ui/image_wnd_ex.h"
#include "ui/listbox_ex.h"
#include "ui/local_image.h"
#include "ui/richedit2.h"
#include "ui/simple_scrollbar_skin.h"
#include "ui_named_ids.h"

namespace ux {

bool CanCreateTranslator(const tk::ComponentLoader* loader) {
  // The bootstrap goes no further when the loader cannot make a translator manager.
  return loader && loader->CreateTranslatorMgr() != nullptr;  // released at once
}

tk::SApplication* CreateSApplication(const tk::ComponentLoader* loader, HINSTANCE instance,
                                     const wchar_t* windowClassName) {
  if (!loader || !windowClassName)
    return nullptr;
  std::shared_ptr<tk::RenderFactory> render = loader->CreateRenderFactory();
  if (!render)
    return nullptr;
  std::shared_ptr<tk::IImgDecoderFactory> decoder = loader->CreateImgDecoderFactory();
  if (!decoder)
    return nullptr;
  // The decoder is attached to the renderer before the application is built from that renderer.
  render->SetImgDecoderFactory(decoder);
  auto* app = new tk::SApplication(render, instance, windowClassName);
  if (!app->Ok()) {
    delete app;
    return nullptr;
  }
  // Named ids are loaded only into an application that reported Ok.
  app->InitXmlNamedID(UiNamedIds, kUiNamedIdCount, true);
  return app;
}

bool RegisterControls(tk::SApplication* app) {
  // The && chain stops at the first class that fails, so the classes after it are never
  // registered.
  return app && app->RegisterWindowClass<SImageWndEx>() && app->RegisterWindowClass<SListBoxEx>() &&
         app->RegisterWindowClass<SLocalImage>() && app->RegisterWindowClass<SRichEdit2>();
}

bool RegisterSkins(tk::SApplication* app) {
  return app && app->RegisterSkinClass<SSkinSimpleScrollbar>();
}

bool LoadSystemResources(tk::SApplication* app, HINSTANCE instance) {
  if (!app)
    return false;
  // This provider lives only for the call, so the system resources must be loaded here.
  tk::SResProviderPE provider;
  if (!provider.Init(instance))
    return false;
  app->LoadSystemNamedResource(&provider);  // its result is not examined
  return true;
}

bool AddAppResources(tk::SApplication* app, HINSTANCE instance) {
  if (!app)
    return false;
  // Ownership passes to the application; when Init fails, the unique_ptr deletes the provider.
  auto provider = std::make_unique<tk::SResProviderPE>();
  if (!provider->Init(instance))
    return false;
  app->AddResProvider(std::move(provider), L"uidef:xml_init");  // its result is not examined
  return true;
}

tk::SApplication* CreateSouiApplication(HINSTANCE instance, tk::SApplication*& souiApplication) {
  if (souiApplication)
    return souiApplication;
  tk::ComponentLoader loader(tk::ComponentLoader::kGdipDecoder);
  bool ok = CanCreateTranslator(&loader);
  if (ok) {
    souiApplication = CreateSApplication(&loader, instance, kWindowClassName);
    ok = souiApplication && RegisterControls(souiApplication) && RegisterSkins(souiApplication) &&
         LoadSystemResources(souiApplication, instance) &&
         AddAppResources(souiApplication, instance);
  }
  // A half-made application is deleted here; when CreateSApplication itself failed, the pointer is
  // already null and delete does nothing.
  if (!ok) {
    delete souiApplication;
    souiApplication = nullptr;
  }
  return souiApplication;
}

}  // namespace ux
