/*
 * Builds the command-line argument strings for the external engine executables, one function per
 * kind of request, with every path passed through Quote. The crop, matting, background and
 * size-pass commands all end in --verbose. ConvertOutputPath predicts the file the converter will
 * write, so the caller can look for it afterwards. It and ConvertArguments must be given the same
 * suffix for that prediction to match.
 */
#include "engine/engine_commands.h"

#include "core/format.h"
#include "core/paths.h"

namespace {

// Both tables are indexed by request.format from 0 to 3; entry 0 means the input's own format, so
// it has no fixed extension.
const wchar_t* const kFormatWords[] = {L"original", L"jpeg", L"png", L"webp"};
const wchar_t* const kFormatExtensions[] = {nullptr, L"jpg", L"png", L"webp"};

// One argument in quotation marks as the C runtime splits a command line:
// backslashes before a quotation mark or the closing mark are doubled and a
// quotation mark inside is escaped, so a path ending in a backslash cannot
// swallow the next option. Ordinary paths come out as "path".
std::wstring Quote(const std::wstring& text) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes is kept as is before an ordinary character, but before a quotation mark
    // it is doubled plus one escape. For example, a\"b becomes "a\\\"b".
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

}  // namespace

std::wstring MatteArguments(const MatteRequest& request) {
  return FormatString(L"-t human_matting --matting_model hivision_modnet -i {} -o {} --verbose",
                      Quote(request.input), Quote(request.output));
}

std::wstring CropArguments(const CropRequest& request) {
  // The cover text carries its own trailing space, so --verbose stays a separate word whether or
  // not it is present.
  return FormatString(L"-t crop3 -i {} -o {} --width {} --height {} {}--verbose",
                      Quote(request.input), Quote(request.output), request.width, request.height,
                      std::wstring(request.cover ? L"--cover " : L""));
}

std::wstring BackgroundArguments(const BackgroundRequest& request) {
  return FormatString(L"-t add_background -i {} -o {} -c {} -k {} --verbose", Quote(request.input),
                      Quote(request.output), request.colour, request.sizeLimitKb);
}

std::wstring ResizeArguments(const ResizeRequest& request) {
  // The same WxH string is used twice: a request of 295 by 413 gives "-resize 295x413^ -gravity
  // Center -extent 295x413".
  const std::wstring size = FormatString(L"{}x{}", request.width, request.height);
  std::wstring arguments =
      FormatString(L"convert -resize {}^ -gravity Center -extent {}", size, size);
  // A limit of zero means no size option at all.
  if (request.sizeLimitKb != 0)
    arguments += FormatString(L" -define jpeg:extent={}KB", request.sizeLimitKb);
  // Input and output go last, after every option.
  return arguments + FormatString(L" {} {}", Quote(request.input), Quote(request.output));
}

std::wstring SizePassArguments(uint64_t sizeLimitKb, const std::wstring& input,
                               const std::wstring& passFile) {
  return FormatString(L"-t jout --kib {} -i {} -o {} --verbose", sizeLimitKb, Quote(input),
                      Quote(passFile));
}

std::wstring ConvertOutputPath(const ConvertRequest& request, const std::wstring& suffix) {
  // Formats above 3 have no table entry; the empty path tells ConvertImage to stop before running
  // anything.
  if (request.format > 3)
    return {};
  std::wstring extension;
  if (request.format == 0) {
    extension = GetExtension(request.input);
    if (!extension.empty())
      extension.erase(0, 1);
  } else {
    extension = kFormatExtensions[request.format];
  }
  std::wstring path = request.outputDir;
  // A slash is added only when the folder does not already end in either kind of separator.
  if (path.empty() || (path.back() != L'/' && path.back() != L'\\'))
    path += L'/';
  // For outputDir C:\out, input photo.png, suffix _conv_123 and format 2, this gives
  // C:\out/photo_conv_123.png.
  return path + GetFileStem(request.input) + suffix + L"." + extension;
}

std::wstring ConvertArguments(const ConvertRequest& request, const std::wstring& suffix) {
  std::wstring arguments =
      FormatString(L"-o {} --format \"{}\" --suffix \"{}\"", Quote(request.outputDir),
                   std::wstring(request.format <= 3 ? kFormatWords[request.format] : L""), suffix);
  if (request.exif != 0)
    arguments += L" --exif";
  if (request.width > 0)
    arguments += FormatString(L" --width {}", request.width);
  if (request.height > 0)
    arguments += FormatString(L" --height {}", request.height);
  // Only one of these three options is sent, with the size limit taking priority over lossless and
  // lossless over quality; a quality of zero sends none.
  if (request.maxSize != 0)
    arguments += FormatString(L" --max-size {}", request.maxSize);
  else if (request.lossless != 0)
    arguments += L" --lossless";
  else if (request.quality != 0)
    arguments += FormatString(L" --quality {}", static_cast<unsigned>(request.quality));
  // The overwrite value is passed unquoted, exactly as given.
  if (!request.overwrite.empty())
    arguments += FormatString(L" --overwrite {}", request.overwrite);
  return arguments + FormatString(L" --verbose 3 {}", Quote(request.input));
}
