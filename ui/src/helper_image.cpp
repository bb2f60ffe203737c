#include "ui/helper_image.h"

#include <future>
#include <memory>
#include <system_error>

#include "core/paths.h"
#include "core/worker_threads.h"
#include "engine/image_file.h"
#include "toolkit/app.h"

namespace soui::helper {
namespace {

void ResetOutputs(uint64_t* fileSize, int* width, int* height) {
  if (fileSize)
    *fileSize = 0;
  if (width)
    *width = -1;
  if (height)
    *height = -1;
}

// GDI+'s image of the file; null when it cannot be loaded.
std::unique_ptr<Gdiplus::Image> LoadChecked(const std::wstring& path) {
  std::unique_ptr<Gdiplus::Image> image(LoadGdipImage(path.c_str()));
  if (image && image->GetLastStatus() != Gdiplus::Ok)
    image.reset();
  return image;
}

void WriteSizes(const std::wstring& path, Gdiplus::Image& image, uint64_t* fileSize, int* width,
                int* height) {
  if (fileSize)
    *fileSize = GetFileSize64(path);
  if (width)
    *width = static_cast<int>(image.GetWidth());
  if (height)
    *height = static_cast<int>(image.GetHeight());
}

}  // namespace

std::wstring LoadImageToWindow(tk::SImageWnd* control, std::wstring path,
                               const std::wstring& jpegTarget, uint64_t* outFileSize, int* outWidth,
                               int* outHeight, int filterLevel) {
  ResetOutputs(outFileSize, outWidth, outHeight);
  if (!control)
    return L"";
  if (!jpegTarget.empty()) {
    if (!SaveImageAsJpeg(path, jpegTarget))
      return L"";
    path = jpegTarget;
  }
  tk::SApplication* app = tk::SApplication::Get();
  tk::RenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
  std::shared_ptr<tk::SBitmap> bitmap = factory ? factory->CreateBitmap() : nullptr;
  // The toolkit's decode runs on a kept thread while GDI+ loads the same file
  // here: both must succeed, so the outcome is the same as one after the other.
  auto decode = std::make_shared<std::packaged_task<bool()>>(
      [bitmap, path] { return bitmap && bitmap->LoadFromFile(path); });
  std::future<bool> decoded = decode->get_future();
  try {
    RunDetached([decode] { (*decode)(); });
  } catch (const std::system_error&) {
    (*decode)();  // no thread to be had: decoded here, before GDI+'s load
  }
  std::unique_ptr<Gdiplus::Image> image = LoadChecked(path);
  if (!decoded.get() || !image)
    return L"";
  control->SetImage(bitmap, filterLevel);
  control->Invalidate();
  WriteSizes(path, *image, outFileSize, outWidth, outHeight);
  return path;
}

bool ReadImageInfo(std::wstring path, uint64_t* outFileSize, int* outWidth, int* outHeight) {
  ResetOutputs(outFileSize, outWidth, outHeight);
  std::unique_ptr<Gdiplus::Image> image = LoadChecked(path);
  if (!image)
    return false;
  WriteSizes(path, *image, outFileSize, outWidth, outHeight);
  return true;
}

}  // namespace soui::helper
