/*
 * Makes the one application of the test process on first use, and builds window trees for tests to
 * lay out and query.
 */
#include "test_app.h"

tk::SApplication& TestApp() {
  // A function-local static is set up once, even with callers racing. The application is never
  // deleted, so it lasts until the process ends.
  static tk::SApplication* app = [] {
    tk::ComponentLoader loader(tk::ComponentLoader::kGdipDecoder);
    auto render = loader.CreateRenderFactory();
    render->SetImgDecoderFactory(loader.CreateImgDecoderFactory());
    HINSTANCE self = GetModuleHandleW(nullptr);
    auto* created = new tk::SApplication(render, self, L"lumidor_toolkit_tests");
    auto provider = std::make_unique<tk::SResProviderPE>();
    provider->Init(self);
    created->AddResProvider(std::move(provider), L"uidef:xml_init");
    return created;
  }();
  return *app;
}

TestTree::TestTree(const std::wstring& xml, int width, int height, int scale) {
  TestApp();
  // The scale is set before the children are created, so dp values in the XML resolve at it.
  root.SetScale(scale);
  created = root.CreateChildren(xml);
  root.Move({0, 0, width, height});
}

RECT TestTree::Rect(const std::wstring& name) const {
  tk::SWindow* w = root.FindChildByName(name);
  // A missing name gives {-1,-1,-1,-1} instead of a null dereference.
  return w ? w->GetWindowRect() : RECT{-1, -1, -1, -1};
}
