#pragma once
// Request records of the engine steps and what a step produces. A step runs
// only for a valid request; its output name carries every parameter.

#include <cstdint>
#include <string>

// A step's output: {"", 0} when it produced nothing.
struct StepResult {
  std::wstring path;
  uint64_t fileSize = 0;
};

struct MatteRequest {
  std::wstring input;
  std::wstring output;
  bool IsValid() const;
};

struct CropRequest {
  std::wstring input;
  std::wstring output;
  bool cover = false;
  uint32_t width = 0;   // pixels, 1 to 9999
  uint32_t height = 0;  // pixels, 1 to 9999
  uint64_t sizeLimitKb = 0;
  bool IsValid() const;
};

struct ResizeRequest : CropRequest {
  std::wstring extension;
  bool IsValid() const;
};

struct BackgroundRequest {
  std::wstring input;
  std::wstring output;
  uint32_t render = 0;
  std::wstring colour;  // six hex digits, optionally after "#", or kNoBackgroundColour
  uint16_t dpi = 300;
  uint64_t sizeLimitKb = 0;
  bool IsValid() const;
};

struct StampRequest {
  std::wstring input;
  std::wstring output;
  uint32_t selector = 0;  // the specification's "method", 101 to 110
  bool IsValid() const;
};

struct ConvertRequest {
  std::wstring input;
  std::wstring outputDir;
  uint8_t deleteFirst = 0;
  uint8_t exif = 0;
  uint8_t format = 1;  // 0 original, 1 JPEG, 2 PNG, 3 WebP
  int32_t width = 0;
  int32_t height = 0;
  uint64_t maxSize = 0;
  uint8_t lossless = 0;
  uint8_t quality = 0;
  std::wstring overwrite;
  bool HasOutputOption() const;
  bool IsValid() const;
};

struct RequestSet {
  MatteRequest matte;
  CropRequest crop;
  BackgroundRequest background;
  StampRequest stamp;
};

inline constexpr wchar_t kNoBackgroundColour[] = L"transparent";

bool IsStampSelector(uint32_t selector);
// A side in pixels that the crop and resize steps make: 1 to 9999.
bool IsPixelSide(uint32_t side);

// A colour that may reach an engine command line and a file name: six hex
// digits, optionally after "#", or the no-background word.
bool IsAcceptedColour(const std::wstring& colour);

// The file name after the last "/" or "\" without its last extension; a
// leading dot does not start an extension.
std::wstring GetFileStem(const std::wstring& path);
