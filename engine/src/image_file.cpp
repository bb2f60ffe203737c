#include "engine/image_file.h"

#include "core/format.h"
#include "core/paths.h"
#include "engine/image_size.h"
#include "engine/jpeg_scans.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

constexpr PROPID kOrientationTag = 274;  // PropertyTagOrientation

// RotateFlip that makes each EXIF orientation upright; index = orientation.
constexpr Gdiplus::RotateFlipType kUprightTurns[9] = {
    Gdiplus::RotateNoneFlipNone, Gdiplus::RotateNoneFlipNone, Gdiplus::RotateNoneFlipX,
    Gdiplus::Rotate180FlipNone,  Gdiplus::Rotate180FlipX,     Gdiplus::Rotate90FlipX,
    Gdiplus::Rotate90FlipNone,   Gdiplus::Rotate270FlipX,     Gdiplus::Rotate270FlipNone,
};

bool IsTurn(int orientation) {
  return orientation >= 2 && orientation <= 8;
}

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

std::vector<unsigned char> ReadWholeFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>());
}

}  // namespace

Gdiplus::Image* LoadGdipImage(const wchar_t* path) {
  return Gdiplus::Image::FromFile(path, FALSE);
}

bool FixExifOrientation(Gdiplus::Image* image) {
  if (image == nullptr)
    return false;
  const UINT size = image->GetPropertyItemSize(kOrientationTag);
  if (size < 1 || size > 1024)
    return false;
  std::unique_ptr<Gdiplus::PropertyItem, FreeDeleter> item(
      static_cast<Gdiplus::PropertyItem*>(malloc(size)));
  if (!item)
    return false;
  if (image->GetPropertyItem(kOrientationTag, size, item.get()) != Gdiplus::Ok ||
      item->type != PropertyTagTypeShort || item->length <= 1 || item->value == nullptr)
    return false;
  uint16_t orientation;
  memcpy(&orientation, item->value, sizeof(orientation));
  item.reset();
  if (!IsTurn(orientation))
    return false;
  image->RotateFlip(kUprightTurns[orientation]);
  image->RemovePropertyItem(kOrientationTag);
  return true;
}

int GetJpegEncoderClsid(CLSID* clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0)
    return -1;
  std::unique_ptr<Gdiplus::ImageCodecInfo, FreeDeleter> encoders(
      static_cast<Gdiplus::ImageCodecInfo*>(malloc(size)));
  if (!encoders)
    return -1;
  Gdiplus::GetImageEncoders(count, size, encoders.get());
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(encoders.get()[i].MimeType, L"image/jpeg") == 0) {
      *clsid = encoders.get()[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool SaveImageAsJpeg(const std::wstring& source, const std::wstring& target) {
  if (source.empty() || target.empty())
    return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return true;
  // GDI+ decodes with no cap: an image of too many pixels, or a JPEG of too
  // many scans, would keep it busy for minutes and take gigabytes. Only what
  // the engines decode is let through, its size read from the header.
  const std::vector<unsigned char> bytes = ReadWholeFile(source);
  const size_t scans = CountJpegScans(bytes);
  DeclaredSize size;
  if (scans > kMaxJpegScans || !ReadDeclaredSize(bytes, size) || !IsDecodable(size, scans))
    return false;
  std::unique_ptr<Gdiplus::Image> image(LoadGdipImage(source.c_str()));
  if (!image || image->GetLastStatus() != Gdiplus::Ok)
    return false;
  if (!FixExifOrientation(image.get()) && image->GetLastStatus() == Gdiplus::PropertyNotFound) {
    // Wine's JPEG decoder exposes no EXIF properties: read the tag from the
    // file itself. Where GDI+ has the property this path is never taken.
    const int orientation = ReadJpegExifOrientation(bytes);
    if (IsTurn(orientation))
      image->RotateFlip(kUprightTurns[orientation]);
  }
  CLSID jpeg;
  if (GetJpegEncoderClsid(&jpeg) < 0)
    return false;
  ULONG quality = 100;
  Gdiplus::EncoderParameters parameters;
  parameters.Count = 1;
  parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
  parameters.Parameter[0].NumberOfValues = 1;
  parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  parameters.Parameter[0].Value = &quality;
  // Written beside the target, under a name of this writer's own: an existing
  // target counts as finished. Another writer of the same photo may have put
  // its copy in place first.
  const std::wstring part = PartFileName(target);
  bool saved = image->Save(part.c_str(), &jpeg, &parameters) == Gdiplus::Ok;
  image.reset();
  if (saved && MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFileW(part.c_str());
  return saved && FileExists(target);
}
