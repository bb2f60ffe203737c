/*
 * Checks the request types' validity rules and defaults, GetFileStem, the command-line text built
 * for each engine, and the choice of engine executables. Each test builds one base request, copies
 * it with one field changed, and puts the computed result next to the expected one in a table. The
 * rows are then checked in a loop, each with its name attached. The argument tests compare whole
 * wide strings, so any change in option order, spacing or quoting fails them. The paths test hands
 * Use64BitEnginesFor a counting lambda to see whether the no64 value is read at all.
 */
#include "engine/requests.h"
#include "engine/engine_commands.h"
#include "engine/engine_paths.h"

#include <gtest/gtest.h>

TEST(Requests, Validity) {
  const CropRequest crop{L"in", L"out", true, 295, 413, 0};
  // Copies the const base so each crop case differs from the valid 295x413 request only in its
  // size.
  auto cropWith = [&](uint32_t width, uint32_t height) {
    CropRequest r = crop;
    r.width = width;
    r.height = height;
    return r;
  };
  ResizeRequest resize;
  // Assigning through a CropRequest reference copies only the base part into the resize request,
  // which is why the extension is set on its own afterwards; clearing it gives the one invalid
  // resize case.
  static_cast<CropRequest&>(resize) = crop;
  resize.extension = L".jpg";
  ResizeRequest resizeNoExtension = resize;
  resizeNoExtension.extension.clear();
  const BackgroundRequest background{L"in", L"out", 0, L"ffffff", 300, 50};
  // Sets colour, dpi and size limit together, so each background case states all three checked
  // fields.
  auto backgroundWith = [&](const std::wstring& colour, uint16_t dpi, uint64_t kb) {
    BackgroundRequest r = background;
    r.colour = colour;
    r.dpi = dpi;
    r.sizeLimitKb = kb;
    return r;
  };
  auto stampWith = [](uint32_t selector) { return StampRequest{L"in", L"out", selector}; };
  // A convert request is valid with quality 90, or with quality 0 if lossless is set; with neither
  // it has no output option and fails.
  ConvertRequest convert;
  convert.input = L"in";
  convert.outputDir = L"dir";
  convert.quality = 90;
  ConvertRequest convertNoOption = convert;
  convertNoOption.quality = 0;
  ConvertRequest convertLossless = convertNoOption;
  convertLossless.lossless = 1;

  // Results are computed while the table is built, so every IsValid call runs before the first
  // check.
  struct Case {
    const char* name;
    bool valid;
    bool expected;
  };
  // Together the rows fix the rules: crop sides from 1 to 9999, a resize extension, a colour that
  // is lowercase "transparent" or six hex digits with at most one leading '#', nonzero dpi and
  // size limit, and stamp selectors 101 to 110. Colours holding spaces, quotes or path characters
  // are refused, as the injected-option and path rows show.
  const Case cases[] = {
      {"matte", MatteRequest{L"in", L"out"}.IsValid(), true},
      {"matte without output", MatteRequest{L"in", L""}.IsValid(), false},
      {"matte without input", MatteRequest{L"", L"out"}.IsValid(), false},
      {"crop 295x413", crop.IsValid(), true},
      {"crop width 0", cropWith(0, 413).IsValid(), false},
      {"crop width 10000", cropWith(10000, 413).IsValid(), false},
      {"crop 9999x9999", cropWith(9999, 9999).IsValid(), true},
      {"crop 1x1", cropWith(1, 1).IsValid(), true},
      {"crop height 0", cropWith(295, 0).IsValid(), false},
      {"resize", resize.IsValid(), true},
      {"resize without extension", resizeNoExtension.IsValid(), false},
      {"background", background.IsValid(), true},
      {"background transparent", backgroundWith(L"transparent", 300, 50).IsValid(), true},
      {"background #D74532", backgroundWith(L"#D74532", 300, 50).IsValid(), true},
      {"background 638cce", backgroundWith(L"638cce", 300, 50).IsValid(), true},
      {"background empty colour", backgroundWith(L"", 300, 50).IsValid(), false},
      {"background Transparent", backgroundWith(L"Transparent", 300, 50).IsValid(), false},
      {"background five digits", backgroundWith(L"fffff", 300, 50).IsValid(), false},
      {"background seven digits", backgroundWith(L"fffffff", 300, 50).IsValid(), false},
      {"background two hashes", backgroundWith(L"##ffffff", 300, 50).IsValid(), false},
      {"background not hex", backgroundWith(L"ffgfff", 300, 50).IsValid(), false},
      {"background name", backgroundWith(L"white", 300, 50).IsValid(), false},
      {"background injected option", backgroundWith(L"ffffff -o \"C:\\x.jpg\"", 300, 50).IsValid(),
       false},
      {"background path in colour", backgroundWith(L"..\\..\\a", 300, 50).IsValid(), false},
      {"background dpi 0", backgroundWith(L"ffffff", 0, 50).IsValid(), false},
      {"background limit 0", backgroundWith(L"ffffff", 300, 0).IsValid(), false},
      {"stamp 101", stampWith(101).IsValid(), true},
      {"stamp 110", stampWith(110).IsValid(), true},
      {"stamp 100", stampWith(100).IsValid(), false},
      {"stamp 111", stampWith(111).IsValid(), false},
      {"convert with quality", convert.IsValid(), true},
      {"convert lossless", convertLossless.IsValid(), true},
      {"convert without output option", convertNoOption.IsValid(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, c.expected) << c.name;
}

// The crop size and colour start at zero and empty, which the table above shows are invalid, while
// dpi already holds 300.
TEST(RequestSet, Defaults) {
  const RequestSet set;
  EXPECT_EQ(set.background.dpi, 300);
  EXPECT_EQ(set.crop.width, 0u);
  EXPECT_TRUE(set.background.colour.empty());
  EXPECT_EQ(set.stamp.selector, 0u);
  const ConvertRequest convert;
  // Format 1 is the one that ConvertArguments below turns into "jpeg".
  EXPECT_EQ(convert.format, 1);
  EXPECT_EQ(convert.maxSize, 0u);
}

// GetFileStem cuts at the last '/' or '\', whichever comes later, then drops text from the last
// dot, except a dot at the start of the name, so .hidden stays whole. A dot in a folder name, as
// in C:/x.y/name, is not taken as an extension, and a path ending in a separator gives an empty
// stem.
TEST(GetFileStem, DropsFolderAndLastExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* stem;
  };
  const Case cases[] = {
      {L"C:\\in\\photo.webp", L"photo"},
      {L"dir/a.b.jpg", L"a.b"},
      {L".hidden", L".hidden"},
      {L"dir\\.hidden", L".hidden"},
      {L"name", L"name"},
      {L"C:/x.y/name", L"name"},
      {L"", L""},
      {L"dir/", L""},
      {L"mixed/dir\\f.png", L"f"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetFileStem(c.path), c.stem) << c.path;
}

TEST(EngineCommands, ArgumentTexts) {
  // The last value, 50, is the size limit: the resize command shows it and the crop command leaves
  // it out.
  CropRequest crop{L"C:\\w\\a.png", L"C:\\w\\b.png", true, 295, 413, 50};
  CropRequest cropNoCover = crop;
  cropNoCover.cover = false;
  ResizeRequest resize;
  static_cast<CropRequest&>(resize) = crop;
  resize.extension = L".jpg";
  ResizeRequest resizeNoLimit = resize;
  resizeNoLimit.sizeLimitKb = 0;
  struct Case {
    const char* name;
    std::wstring actual;
    std::wstring expected;
  };
  // Every path goes inside double quotes, and --cover appears only when cover is set. The
  // background command passes colour and limit but not dpi. Resize fills the box with ^, then
  // crops it centred to the exact size, adding the JPEG extent only when the limit is nonzero. In
  // the last row an inner quotation mark gains a backslash and the trailing backslash is doubled,
  // so the closing quote stays a quote.
  const Case cases[] = {
      {"matte", MatteArguments({L"C:\\w\\a.jpg", L"C:\\w\\a_hm.png"}),
       L"-t human_matting --matting_model hivision_modnet -i \"C:\\w\\a.jpg\" -o "
       L"\"C:\\w\\a_hm.png\" --verbose"},
      {"crop with cover", CropArguments(crop),
       L"-t crop3 -i \"C:\\w\\a.png\" -o \"C:\\w\\b.png\" --width 295 --height 413 --cover "
       L"--verbose"},
      {"crop without cover", CropArguments(cropNoCover),
       L"-t crop3 -i \"C:\\w\\a.png\" -o \"C:\\w\\b.png\" --width 295 --height 413 --verbose"},
      {"background", BackgroundArguments({L"i.png", L"o.jpg", 0, L"638cce", 300, 50}),
       L"-t add_background -i \"i.png\" -o \"o.jpg\" -c 638cce -k 50 --verbose"},
      {"resize with limit", ResizeArguments(resize),
       L"convert -resize 295x413^ -gravity Center -extent 295x413 -define jpeg:extent=50KB "
       L"\"C:\\w\\a.png\" \"C:\\w\\b.png\""},
      {"resize without limit", ResizeArguments(resizeNoLimit),
       L"convert -resize 295x413^ -gravity Center -extent 295x413 \"C:\\w\\a.png\" "
       L"\"C:\\w\\b.png\""},
      {"size pass", SizePassArguments(50, L"C:\\w\\b.jpg", L"C:\\w/rs_17.jpg"),
       L"-t jout --kib 50 -i \"C:\\w\\b.jpg\" -o \"C:\\w/rs_17.jpg\" --verbose"},
      // As the C runtime splits it: C:\a"b\c.jpg and C:\w\ stay whole.
      {"quotation mark and trailing backslash", MatteArguments({L"C:\\a\"b\\c.jpg", L"C:\\w\\"}),
       L"-t human_matting --matting_model hivision_modnet -i \"C:\\a\\\"b\\c.jpg\" -o "
       L"\"C:\\w\\\\\" --verbose"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(EngineCommands, ConvertArgumentsAndOutput) {
  // Every convert case starts lossless. Format picks both --format and the output extension: 0
  // keeps the input's, 1 gives jpeg, 2 png and 3 webp.
  auto request = [](uint8_t format) {
    ConvertRequest r;
    r.input = L"C:\\in\\photo.webp";
    r.outputDir = L"C:\\work";
    r.format = format;
    r.lossless = 1;
    return r;
  };
  // deleteFirst is set, yet no option for it appears in the expected argument text.
  ConvertRequest import = request(1);
  import.deleteFirst = 1;
  import.exif = 1;
  import.overwrite = L"all";
  ConvertRequest shrink = request(0);
  shrink.exif = 1;
  shrink.width = 2000;
  shrink.overwrite = L"all";
  // With maxSize set, quality and lossless are left out. The negative width gives no --width,
  // while the height still does.
  ConvertRequest allOptions = request(2);
  allOptions.maxSize = 300;
  allOptions.quality = 90;
  allOptions.width = -5;
  allOptions.height = 40;
  ConvertRequest quality = request(3);
  quality.lossless = 0;
  quality.quality = 90;
  // A folder already ending in '\' is joined without '/', but its backslash is doubled inside the
  // quotes.
  quality.outputDir = L"C:\\work\\";
  struct Case {
    const char* name;
    ConvertRequest request;
    std::wstring arguments;
    std::wstring output;
  };
  const Case cases[] = {
      {"import to JPEG", import,
       L"-o \"C:\\work\" --format \"jpeg\" --suffix \"_conv_9\" --exif --lossless --overwrite all "
       L"--verbose 3 \"C:\\in\\photo.webp\"",
       L"C:\\work/photo_conv_9.jpg"},
      {"shrink keeps the format", shrink,
       L"-o \"C:\\work\" --format \"original\" --suffix \"_conv_9\" --exif --width 2000 "
       L"--lossless --overwrite all --verbose 3 \"C:\\in\\photo.webp\"",
       L"C:\\work/photo_conv_9.webp"},
      {"max size wins, negative width dropped", allOptions,
       L"-o \"C:\\work\" --format \"png\" --suffix \"_conv_9\" --height 40 --max-size 300 "
       L"--verbose 3 \"C:\\in\\photo.webp\"",
       L"C:\\work/photo_conv_9.png"},
      {"quality, folder with separator", quality,
       L"-o \"C:\\work\\\\\" --format \"webp\" --suffix \"_conv_9\" --quality 90 --verbose 3 "
       L"\"C:\\in\\photo.webp\"",
       L"C:\\work\\photo_conv_9.webp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertArguments(c.request, L"_conv_9"), c.arguments) << c.name;
    EXPECT_EQ(ConvertOutputPath(c.request, L"_conv_9"), c.output) << c.name;
  }
  // An unknown format, 7 here, gives an empty output path.
  EXPECT_EQ(ConvertOutputPath(request(7), L"_conv_9"), L"");
}

TEST(EnginePaths, ChoiceOverBitnessAndNo64) {
  struct Case {
    const char* name;
    int bitness;
    int no64;
    bool reads;
    const wchar_t* inference;
    const wchar_t* imc;
    const wchar_t* imageCore;
  };
  // By the case names, bitness 1 is 32-bit and 2 is 64-bit Windows. Only on 64-bit is no64 read.
  // Any positive value there picks the 32-bit inference engine, while imc and imagecore still
  // follow the system's bitness, and -1 counts as unset.
  const Case cases[] = {
      {"32-bit Windows", 1, 0, false, L"D:\\app/vemo32/inference_5.exe", L"D:\\app/imc.exe",
       L"D:\\app/imagecore32.exe"},
      {"32-bit Windows ignores no64", 1, 1, false, L"D:\\app/vemo32/inference_5.exe",
       L"D:\\app/imc.exe", L"D:\\app/imagecore32.exe"},
      {"64-bit Windows", 2, 0, true, L"D:\\app/vemo64/inference64_5.exe", L"D:\\app/imc64.exe",
       L"D:\\app/imagecore64.exe"},
      {"64-bit Windows, no64=1", 2, 1, true, L"D:\\app/vemo32/inference_5.exe",
       L"D:\\app/imc64.exe", L"D:\\app/imagecore64.exe"},
      {"64-bit Windows, no64=5", 2, 5, true, L"D:\\app/vemo32/inference_5.exe",
       L"D:\\app/imc64.exe", L"D:\\app/imagecore64.exe"},
      {"64-bit Windows, no64=-1", 2, -1, true, L"D:\\app/vemo64/inference64_5.exe",
       L"D:\\app/imc64.exe", L"D:\\app/imagecore64.exe"},
  };
  for (const Case& c : cases) {
    int reads = 0;
    // The counter shows whether the setting was read, since on a 32-bit system the choice is made
    // without it.
    const bool use64 = Use64BitEnginesFor(c.bitness, [&] {
      ++reads;
      return c.no64;
    });
    EXPECT_EQ(reads > 0, c.reads) << c.name;
    const EnginePaths paths = MakeEnginePaths(L"D:\\app", c.bitness, use64);
    EXPECT_EQ(paths.inference, c.inference) << c.name;
    EXPECT_EQ(paths.imc, c.imc) << c.name;
    EXPECT_EQ(paths.imageCore, c.imageCore) << c.name;
    // componentDir must be the folder the inference executable sits in, joined to it with '/'.
    EXPECT_EQ(paths.componentDir + L"/" + (use64 ? L"inference64_5.exe" : L"inference_5.exe"),
              paths.inference)
        << c.name;
  }
}
