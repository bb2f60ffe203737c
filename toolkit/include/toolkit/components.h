#pragma once
// The component loader: hands out the render factory, the image decoder
// factory and the translator manager that make up an application.

#include <memory>
#include <string>

#include "toolkit/render.h"

namespace tk {

class SBitmap;

class IImgDecoderFactory {
 public:
  virtual ~IImgDecoderFactory() = default;
  virtual std::shared_ptr<Image> Decode(const void* data, size_t size) const = 0;
};

// Decodes PNG with libpng, JPEG with libjpeg-turbo, anything else with GDI+ (DecodeImage).
class GdipImgDecoderFactory final : public IImgDecoderFactory {
 public:
  std::shared_ptr<Image> Decode(const void* data, size_t size) const override {
    return DecodeImage(data, size);
  }
};

// Makes render targets (GDI+ into premultiplied buffers) and decodes images
// through the decoder it is given.
class RenderFactory {
 public:
  void SetImgDecoderFactory(std::shared_ptr<IImgDecoderFactory> decoder) {
    decoder_ = std::move(decoder);
  }
  const IImgDecoderFactory* GetImgDecoderFactory() const { return decoder_.get(); }
  // An empty bitmap that loads through the decoder; null without one.
  std::shared_ptr<SBitmap> CreateBitmap() const;

 private:
  std::shared_ptr<IImgDecoderFactory> decoder_;
};

// Translations of layout texts; the program installs none.
class TranslatorMgr {};

class ComponentLoader {
 public:
  static constexpr const wchar_t* kGdipDecoder = L"imgdecoder-gdip";
  explicit ComponentLoader(std::wstring imgDecoderName) : decoderName_(std::move(imgDecoderName)) {}

  std::shared_ptr<RenderFactory> CreateRenderFactory() const;
  // Only the GDI+ decoder exists: null for any other name.
  std::shared_ptr<IImgDecoderFactory> CreateImgDecoderFactory() const;
  std::unique_ptr<TranslatorMgr> CreateTranslatorMgr() const;

 private:
  std::wstring decoderName_;
};

}  // namespace tk
