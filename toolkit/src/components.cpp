/*
 * Factories for the rendering, image decoding and translation components. An image decoder factory
 * is returned only when the configured decoder name is the GDI+ one; otherwise it is null.
 */
#include "toolkit/components.h"

namespace tk {

std::shared_ptr<RenderFactory> ComponentLoader::CreateRenderFactory() const {
  return std::make_shared<RenderFactory>();
}

std::shared_ptr<IImgDecoderFactory> ComponentLoader::CreateImgDecoderFactory() const {
  if (decoderName_ != kGdipDecoder)
    return nullptr;
  return std::make_shared<GdipImgDecoderFactory>();
}

std::unique_ptr<TranslatorMgr> ComponentLoader::CreateTranslatorMgr() const {
  return std::make_unique<TranslatorMgr>();
}

}  // namespace tk
