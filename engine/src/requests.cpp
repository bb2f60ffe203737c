/*
 * Validity checks for the processing requests and helpers for their fields. Each IsValid needs
 * non-empty input and output paths plus in-range parameters, and ResizeRequest adds an extension
 * to the crop check. GetFileStem strips the folder and the last extension from a path.
 */
#include "engine/requests.h"

namespace {

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

bool MatteRequest::IsValid() const {
  return !input.empty() && !output.empty();
}

bool CropRequest::IsValid() const {
  return !input.empty() && !output.empty() && IsPixelSide(width) && IsPixelSide(height);
}

bool ResizeRequest::IsValid() const {
  return CropRequest::IsValid() && !extension.empty();
}

bool BackgroundRequest::IsValid() const {
  return !input.empty() && !output.empty() && IsAcceptedColour(colour) && dpi != 0 &&
         sizeLimitKb != 0;
}

bool StampRequest::IsValid() const {
  return !input.empty() && !output.empty() && IsStampSelector(selector);
}

bool ConvertRequest::HasOutputOption() const {
  // At least one of the three output options must be non-zero.
  return maxSize != 0 || lossless != 0 || quality != 0;
}

bool ConvertRequest::IsValid() const {
  return !input.empty() && !outputDir.empty() && HasOutputOption();
}

bool IsPixelSide(uint32_t side) {
  return side >= 1 && side <= 9999;
}

bool IsStampSelector(uint32_t selector) {
  return selector >= 101 && selector <= 110;
}

bool IsAcceptedColour(const std::wstring& colour) {
  if (colour == kNoBackgroundColour)
    return true;
  // The leading # is optional, so "#1a2B3c" and "1a2B3c" both pass and "#12345" fails on length;
  // an empty string gives length 0 and fails.
  const size_t start = !colour.empty() && colour[0] == L'#' ? 1 : 0;
  if (colour.size() - start != 6)
    return false;
  for (size_t i = start; i < colour.size(); ++i)
    if (!IsHexDigit(colour[i]))
      return false;
  return true;
}

std::wstring GetFileStem(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  // Because dot != 0 is required, ".hidden" stays whole, while "a/b.tar.gz" gives "b.tar".
  if (dot != std::wstring::npos && dot != 0)
    name.resize(dot);
  return name;
}
