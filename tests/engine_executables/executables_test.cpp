/*
 * Runs the inference, imagecore and imc executables of the 32-bit and the 64-bit build as child
 * processes through RunEngineExe, and checks their exit codes, messages, progress timing and the
 * files they write. Each test gets an empty folder of its own under the temp folder, named by this
 * process's id and the test's name, and removes it afterwards. A chain test feeds the matte into
 * the crop and the crop into the background step. The other tests cover framing rules, resizing,
 * converter naming, bad input, damaged models and the LUMIDOR_ENGINE_TEST switch. Helpers read
 * elapsed times from progress lines and count opaque pixels through the alpha byte.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bitness.h"
#include "engine_process.h"
#include "fixtures.h"
#include "imaging/codec.h"
#include "imaging/io.h"

namespace {

namespace fs = std::filesystem;
using imaging::Decode;
using imaging::ReadFileBytes;

// Progress comes every 150 ms (hang's lines every 100 ms), by the engine's
// own clock. The bound is ten times that: on a loaded machine the printing
// thread wakes late (a 302 ms gap has been seen); the check is for an engine
// that goes silent while it works, not for a late line.
constexpr int kMaxProgressGapMs = 1500;

// The paths of the three executables of one build, and whether that build is 64-bit.
struct Engines {
  bool sixtyFourBit;
  const wchar_t* inference;
  const wchar_t* imagecore;
  const wchar_t* imc;
};

// Every test runs the 32-bit and the 64-bit build.
class EngineExe : public testing::TestWithParam<Engines> {
 protected:
  void SetUp() override {
    // A 32-bit build is skipped on a machine that cannot run it. A missing executable fails the
    // test instead.
    if (!GetParam().sixtyFourBit && !MachineRuns32BitCode())
      GTEST_SKIP() << "this machine runs no 32-bit code";
    for (const wchar_t* exe : {GetParam().inference, GetParam().imagecore, GetParam().imc})
      ASSERT_TRUE(fs::exists(exe)) << fs::path(exe).u8string() << " is not built";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps concurrent test processes apart, and the test name keeps each test's
    // files apart.
    dir_ = fs::path(temp) / (L"engines_test_" + std::to_wstring(GetCurrentProcessId())) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // Any leftovers are cleared first, because BadInputFailsCleanlyWithoutOutput requires the
    // folder to start empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload, so cleanup does not throw when a file cannot be removed.
    fs::remove_all(dir_, ec);
  }
  // Wraps a path in double quotes, so blanks and non-ASCII names stay one argument on the command
  // line.
  static std::wstring Q(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }
  static std::wstring Fx(const std::string& name) { return Q(Fixture(name)); }
  fs::path dir_;
};

// The longest gap between the "... <elapsed> ms" lines of an engine's output,
// from the elapsed times the engine printed: the process start and this
// reader's delays do not count. -1 with fewer than two such lines.
int LongestProgressGapMs(const std::string& output) {
  // -1 stays the result until a second timed line has been seen.
  int longest = -1;
  long previous = -1;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Lines may end in "\r\n" and getline leaves the '\r'.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // The search starts four characters from the end, which skips the blank before "ms". For "x
    // 450 ms" it starts at index 4 and finds the blank at index 1, so the number parsed next is
    // 450.
    const size_t space = line.rfind(' ', line.size() < 4 ? 0 : line.size() - 4);
    // Only lines of at least five characters that end in " ms" and hold an earlier blank count as
    // timed lines.
    if (line.size() < 5 || line.compare(line.size() - 3, 3, " ms") != 0 ||
        space == std::string::npos)
      continue;
    const long ms = strtol(line.c_str() + space + 1, nullptr, 10);
    if (previous >= 0)
      longest = std::max(longest, static_cast<int>(ms - previous));
    previous = ms;
  }
  return longest;
}

std::string Describe(const EngineRun& r) {
  return "exit " + std::to_string(r.exitCode) + ", output: " + r.output;
}

// Share of the bottom row of an RGBA image that is the person.
double BottomPersonShare(const imaging::Image& rgba) {
  int person = 0;
  // Alpha at or above 128 in the last row counts as person. The pixel stride is 4 and offset 3 is
  // alpha.
  for (int x = 0; x < rgba.width; ++x)
    person += rgba.Row(rgba.height - 1)[x * 4 + 3] >= 128;
  return double(person) / rgba.width;
}

bool HasExifOrThumbnail(const std::vector<uint8_t>& bytes) {
  // A byte run spelling "Exif" (JPEG) or "eXIf" (a PNG chunk name) anywhere in the file counts.
  const std::string s(bytes.begin(), bytes.end());
  return s.find("Exif") != std::string::npos || s.find("eXIf") != std::string::npos;
}

TEST_P(EngineExe, ChainMakesADocumentPhoto) {
  // The matte's name holds non-ASCII text and a blank, so the engine's path handling is exercised
  // too.
  const fs::path matte = dir_ / L"照片 base_hm.png", crop = dir_ / "base_crop_295_413_1.png",
                 bg = dir_ / "base_bgc_295_413_1_0_ffffff_20.jpg";
  EngineRun r = RunEngineExe(GetParam().inference,
                             L"-t human_matting --matting_model hivision_modnet -i " +
                                 Fx("portrait_blue.jpg") + L" -o " + Q(matte) + L" --verbose");
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  EXPECT_NE(r.output.find("inference: "), std::string::npos) << "no progress printed";
  // With fewer than two timed lines the gap is -1, which also passes this bound.
  EXPECT_LE(LongestProgressGapMs(r.output), kMaxProgressGapMs) << r.output;
  imaging::Decoded d = Decode(ReadFileBytes(matte));
  EXPECT_EQ(d.format, imaging::Format::Png);
  EXPECT_EQ(d.image.channels, 4);
  EXPECT_EQ(d.image.width, 420);
  EXPECT_EQ(d.image.height, 520);

  // The crop takes the matte, not the original photo.
  r = RunEngineExe(GetParam().inference, L"-t crop3 -i " + Q(matte) + L" -o " + Q(crop) +
                                             L" --width 295 --height 413 --cover --verbose");
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  d = Decode(ReadFileBytes(crop));
  EXPECT_EQ(d.image.channels, 4);
  EXPECT_EQ(d.image.width, 295);
  EXPECT_EQ(d.image.height, 413);
  {
    // Head placement: the crown below the top margin, the head centred.
    const imaging::Image& img = d.image;
    int crown = -1;
    double sumX = 0, count = 0;
    // Only the top half is scanned, both for the crown row and for the centroid.
    for (int y = 0; y < img.height / 2; ++y) {
      int person = 0;
      for (int x = img.width / 4; x < img.width * 3 / 4; ++x)
        person += img.Row(y)[x * 4 + 3] >= 128;
      // The crown is the first row where at least width/20 of the middle half's pixels are person.
      // For width 295 that is person * 10 >= 147, so 15 pixels.
      if (crown < 0 && person * 10 >= img.width / 2)
        crown = y;
      // The centroid uses rows from height/5 to height/2, roughly the head and neck, below the
      // crown rows that cover little width.
      for (int x = 0; x < img.width && y > img.height / 5; ++x)
        if (img.Row(y)[x * 4 + 3] >= 128)
          sumX += x, ++count;
    }
    // The crown should sit at about 9% of the height: 0.09 × 413 ≈ 37 rows, give or take 12.
    EXPECT_NEAR(crown, 0.09 * 413, 12);
    ASSERT_GT(count, 0);
    // The head's mean column should be within 15 px of the middle, 147.5.
    EXPECT_NEAR(sumX / count, 295 / 2.0, 15);
    EXPECT_GT(BottomPersonShare(img), 0.6) << "the bust reaches the bottom edge";
  }

  r = RunEngineExe(GetParam().inference, L"-t add_background -i " + Q(crop) + L" -o " + Q(bg) +
                                             L" -c ffffff -k 20 --verbose");
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  const auto bytes = ReadFileBytes(bg);
  // "-k 20" is held to 20 × 1000 bytes here.
  EXPECT_LE(bytes.size(), 20u * 1000);
  EXPECT_FALSE(HasExifOrThumbnail(bytes));
  d = Decode(bytes);
  EXPECT_EQ(d.format, imaging::Format::Jpeg);
  EXPECT_EQ(d.image.width, 295);
  EXPECT_EQ(d.image.height, 413);
  // The corner was transparent background: now white.
  EXPECT_GT(d.image.Row(2)[3 * 3], 240);
}

// A photo cut just below the chin is refused with a message that says what
// it lacks; a small
// person is framed with the bust to the bottom edge, and the enlargement is
// told, but not on the couple size, which needs two people.
TEST_P(EngineExe, CropFramesTheBustOrRefuses) {
  const fs::path out = dir_ / "crop.png", matte = dir_ / "small_hm.png";
  EngineRun r = RunEngineExe(GetParam().inference,
                             L"-t crop3 -i " + Fx("portrait_chin.jpg") + L" -o " + Q(out) +
                                 L" --width 295 --height 413 --cover --verbose");
  // A refusal exits with 1, names the lacking part in its message, and writes no file.
  EXPECT_EQ(r.exitCode, 1u) << Describe(r);
  EXPECT_NE(r.output.find("error: the photo cannot be framed at this size: the shoulders are not "
                          "in view"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(out));

  r = RunEngineExe(GetParam().inference,
                   L"-t human_matting -i " + Fx("small.jpg") + L" -o " + Q(matte));
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  // A small person is framed down to the bottom edge both with and without --cover.
  for (const wchar_t* cover : {L"--cover ", L""}) {
    r = RunEngineExe(GetParam().inference, L"-t crop3 -i " + Q(matte) + L" -o " + Q(out) +
                                               L" --width 295 --height 413 " + cover +
                                               L"--verbose");
    ASSERT_EQ(r.exitCode, 0u) << Describe(r);
    EXPECT_NE(r.output.find("inference: the photo is small for this size: its pixels are enlarged"),
              std::string::npos)
        << r.output;
    const imaging::Image img = Decode(ReadFileBytes(out)).image;
    // The bound here is 0.5, lower than the chain test's 0.6.
    EXPECT_GT(BottomPersonShare(img), 0.5) << fs::path(cover).u8string();
    fs::remove(out);
  }
  // The couple size with one person.
  r = RunEngineExe(GetParam().inference, L"-t crop3 -i " + Q(matte) + L" -o " + Q(out) +
                                             L" --width 626 --height 413 --cover --verbose");
  EXPECT_EQ(r.exitCode, 1u) << Describe(r);
  EXPECT_NE(r.output.find("error: the photo cannot be framed at this size: it needs two people"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(out));
}

TEST_P(EngineExe, CropWithoutCoverMayShowTransparentMargins) {
  const fs::path out = dir_ / "crop.png";
  // An opaque JPEG: its head estimate comes from the face alone.
  const EngineRun r =
      RunEngineExe(GetParam().inference, L"-t crop3 -i " + Fx("portrait_green.jpg") + L" -o " +
                                             Q(out) + L" --width 358 --height 441 --verbose");
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  // Without --cover only the output's size is held to the request. Transparent margins are
  // allowed.
  const auto d = Decode(ReadFileBytes(out));
  EXPECT_EQ(d.image.width, 358);
  EXPECT_EQ(d.image.height, 441);
}

TEST_P(EngineExe, ResizeAndSizePass) {
  const fs::path first = dir_ / "base_jcrop_295_413_12.jpg", pass = dir_ / "rs_1.jpg";
  // A fill resize ("^") followed by a centred extent to the same size, with a JPEG size limit.
  // These are the argument forms the bad-input cases reject when changed.
  EngineRun r = RunEngineExe(GetParam().imagecore,
                             L"convert -resize 295x413^ -gravity Center -extent 295x413"
                             L" -define jpeg:extent=12KB " +
                                 Fx("portrait_white.jpg") + L" " + Q(first));
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  auto bytes = ReadFileBytes(first);
  // "jpeg:extent=12KB" is held to 12 × 1000 bytes.
  EXPECT_LE(bytes.size(), 12u * 1000);
  auto d = Decode(bytes);
  EXPECT_EQ(d.image.width, 295);
  EXPECT_EQ(d.image.height, 413);

  r = RunEngineExe(GetParam().imagecore,
                   L"convert -resize 100x100^ -gravity Center -extent 100x100 " +
                       Fx("sample.webp") + L" " + Q(dir_ / "plain.jpg"));
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  EXPECT_EQ(Decode(ReadFileBytes(dir_ / "plain.jpg")).image.width, 100);

  r = RunEngineExe(GetParam().inference,
                   L"-t jout --kib 8 -i " + Q(first) + L" -o " + Q(pass) + L" --verbose");
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  bytes = ReadFileBytes(pass);
  EXPECT_LE(bytes.size(), 8u * 1000);
  EXPECT_EQ(Decode(bytes).image.width, 295);
}

TEST_P(EngineExe, ConverterWritesThePredictedName) {
  struct Case {
    const char* name;
    std::string input;
    std::wstring options;
    std::wstring expected;  // file name in the output folder
    int width, height;
  };
  // orient_6.jpg is stored 16 × 24. With --exif the orientation turns it to 24 × 16, and without
  // --exif it stays 16 × 24. The width and height limits keep the aspect ratio: 50 wide gives 62
  // high, and 65 high gives 53 wide.
  const Case cases[] = {
      {"webp to jpeg", "sample.webp",
       L"--format \"jpeg\" --suffix \"_conv_1\" --exif --lossless --overwrite all",
       L"sample_conv_1.jpg", 105, 130},
      {"exif 6 applied", "orient_6.jpg",
       L"--format \"original\" --suffix \"_conv_2\" --exif --lossless", L"orient_6_conv_2.jpg", 24,
       16},
      {"exif ignored", "orient_6.jpg", L"--format \"png\" --suffix \"_conv_3\" --quality 80",
       L"orient_6_conv_3.png", 16, 24},
      {"limit to a width", "cmyk.jpg",
       L"--format \"original\" --suffix \"_conv_4\" --exif --width 50 --lossless",
       L"cmyk_conv_4.jpg", 50, 62},
      {"limit to a height", "progressive.jpg",
       L"--format \"webp\" --suffix \"_conv_5\" --height 65 --max-size 3",
       L"progressive_conv_5.webp", 53, 65},
  };
  for (const Case& c : cases) {
    const EngineRun r = RunEngineExe(
        GetParam().imc, L"-o " + Q(dir_) + L" " + c.options + L" --verbose 3 " + Fx(c.input));
    ASSERT_EQ(r.exitCode, 0u) << c.name << ": " << Describe(r);
    const auto bytes = ReadFileBytes(dir_ / c.expected);
    // Whatever the options, no output carries an Exif block.
    EXPECT_FALSE(HasExifOrThumbnail(bytes)) << c.name;
    const auto d = Decode(bytes);
    EXPECT_EQ(d.image.width, c.width) << c.name;
    EXPECT_EQ(d.image.height, c.height) << c.name;
  }
  // Without --overwrite an existing output is kept and the run fails.
  const EngineRun again =
      RunEngineExe(GetParam().imc, L"-o " + Q(dir_) +
                                       L" --format \"jpeg\" --suffix \"_conv_1\" --lossless"
                                       L" --verbose 3 " +
                                       Fx("sample.webp"));
  // sample_conv_1.jpg already exists from the first case, so the run without --overwrite must
  // fail.
  EXPECT_NE(again.exitCode, 0u);

  // Non-ASCII names with blanks, mixed separators, a folder with a trailing
  // separator and a stem holding a dot.
  const fs::path folder = dir_ / L"证件 照";
  fs::create_directories(folder);
  fs::copy_file(Fixture("sample.webp"), folder / L"a.b.webp");
  // The input path mixes '/' and '\\', and the output folder ends with a separator. The stem "a.b"
  // keeps its dot in the output name.
  const std::wstring mixed = dir_.wstring() + L"/证件 照\\a.b.webp";
  const EngineRun r = RunEngineExe(
      GetParam().imc, L"-o \"" + folder.wstring() +
                          L"/\" --format \"jpeg\" --suffix"
                          L" \"_conv_9\" --exif --lossless --overwrite all --verbose 3 \"" +
                          mixed + L"\"");
  ASSERT_EQ(r.exitCode, 0u) << Describe(r);
  EXPECT_EQ(Decode(ReadFileBytes(folder / L"a.b_conv_9.jpg")).image.width, 105);
}

TEST_P(EngineExe, BadInputFailsCleanlyWithoutOutput) {
  struct Case {
    const char* name;
    // Index into exes below.
    int engine;  // 0 inference, 1 imagecore, 2 imc
    std::wstring args;
  };
  const std::wstring out = Q(dir_ / "out.png"), outJpg = Q(dir_ / "out.jpg");
  const Case cases[] = {
      {"matting: not an image", 0,
       L"-t human_matting -i " + Fx("broken_text.jpg") + L" -o " + out + L" --verbose"},
      {"matting: empty file", 0, L"-t human_matting -i " + Fx("broken_empty.png") + L" -o " + out},
      {"matting: truncated JPEG", 0,
       L"-t human_matting -i " + Fx("broken_truncated.jpg") + L" -o " + out},
      {"matting: huge PNG", 0, L"-t human_matting -i " + Fx("broken_huge.png") + L" -o " + out},
      {"matting: missing file", 0, L"-t human_matting -i " + Q(dir_ / "none.jpg") + L" -o " + out},
      {"crop: no face", 0,
       L"-t crop3 -i " + Fx("orient_1.jpg") + L" -o " + out + L" --width 295 --height 413"},
      {"crop: no face in a photo of a cat", 0,
       L"-t crop3 -i " + Fx("noface_cat.jpg") + L" -o " + out + L" --width 295 --height 413"},
      {"crop: zero width", 0,
       L"-t crop3 -i " + Fx("portrait_blue.jpg") + L" -o " + out + L" --width 0 --height 9"},
      {"crop: width 10000", 0,
       L"-t crop3 -i " + Fx("portrait_blue.jpg") + L" -o " + out + L" --width 10000 --height 9"},
      {"background: not a colour", 0,
       L"-t add_background -i " + Fx("sample.webp") + L" -o " + outJpg + L" -c zzz -k 9"},
      {"background: transparent", 0,
       L"-t add_background -i " + Fx("sample.webp") + L" -o " + outJpg + L" -c transparent -k 9"},
      {"background: zero limit", 0,
       L"-t add_background -i " + Fx("sample.webp") + L" -o " + outJpg + L" -c ffffff -k 0"},
      {"jout: limit too small", 0,
       L"-t jout --kib 1 -i " + Fx("portrait_blue.jpg") + L" -o " + outJpg},
      {"unknown task", 0, L"-t sharpen -i " + Fx("sample.webp") + L" -o " + out},
      {"unknown option", 0, L"-t jout --kib 9 --fast -i " + Fx("sample.webp") + L" -o " + outJpg},
      {"option of another task", 0,
       L"-t jout --kib 9 --cover -i " + Fx("sample.webp") + L" -o " + outJpg},
      {"resize: other command", 1,
       L"mogrify -resize 9x9^ -gravity Center -extent 9x9 " + Fx("sample.webp") + L" " + outJpg},
      {"resize: no caret", 1,
       L"convert -resize 9x9 -gravity Center -extent 9x9 " + Fx("sample.webp") + L" " + outJpg},
      {"resize: sizes differ", 1,
       L"convert -resize 9x9^ -gravity Center -extent 9x8 " + Fx("sample.webp") + L" " + outJpg},
      {"resize: extra argument", 1,
       L"convert -resize 9x9^ -gravity Center -extent 9x9 -strip " + Fx("sample.webp") + L" " +
           outJpg},
      {"resize: bad define", 1,
       L"convert -resize 9x9^ -gravity Center -extent 9x9 -define png:x=1 " + Fx("sample.webp") +
           L" " + outJpg},
      {"resize: limit too small", 1,
       L"convert -resize 900x900^ -gravity Center -extent 900x900 -define jpeg:extent=1KB " +
           Fx("portrait_blue.jpg") + L" " + outJpg},
      {"resize: broken input", 1,
       L"convert -resize 9x9^ -gravity Center -extent 9x9 " + Fx("broken_truncated.png") + L" " +
           outJpg},
      {"convert: truncated PNG", 2,
       L"-o " + Q(dir_) + L" --format \"jpeg\" --suffix \"_x\" --lossless --verbose 3 " +
           Fx("broken_truncated.png")},
      {"convert: unknown format", 2,
       L"-o " + Q(dir_) + L" --format \"gif\" --suffix \"_x\" --lossless --verbose 3 " +
           Fx("sample.webp")},
      {"convert: suffix with a path", 2,
       L"-o " + Q(dir_) + L" --format \"jpeg\" --suffix \"\\..\\x\" --lossless --verbose 3 " +
           Fx("sample.webp")},
      {"convert: limit too small", 2,
       L"-o " + Q(dir_) + L" --format \"png\" --suffix \"_x\" --max-size 1 --verbose 3 " +
           Fx("progressive.jpg")},
      {"convert: too many scans", 2,
       L"-o " + Q(dir_) + L" --format \"jpeg\" --suffix \"_x\" --lossless --verbose 3 " +
           Q(TestData() / "jpeg" / "scans-101.jpg")},
  };
  const wchar_t* exes[] = {GetParam().inference, GetParam().imagecore, GetParam().imc};
  for (const Case& c : cases) {
    // A 30 s limit. A hang on bad input shows as timedOut.
    const EngineRun r = RunEngineExe(exes[c.engine], c.args, 30000);
    EXPECT_FALSE(r.timedOut) << c.name;
    EXPECT_EQ(r.exitCode, 1u) << c.name << ": " << Describe(r);
    const size_t err = r.output.find("error: ");
    ASSERT_NE(err, std::string::npos) << c.name << ": " << r.output;
    // The newline after the first "error: " must be the output's last character, so the message is
    // one line and ends the output.
    EXPECT_EQ(r.output.find('\n', err), r.output.size() - 1)
        << c.name << ": not one line at the end";
    // A failed run leaves no file, partial or not. On failure the message names the first file
    // left behind.
    EXPECT_TRUE(fs::is_empty(dir_))
        << c.name << ": left " << fs::begin(fs::directory_iterator(dir_))->path().u8string();
    // The folder is emptied so the next case's check sees only its own leftovers.
    for (const auto& e : fs::directory_iterator(dir_))
      fs::remove(e.path());
  }
}

// A damaged or missing model of the engine's own folder: one line, no output.
// A changed byte that keeps the model valid is refused too (its digest differs).
TEST_P(EngineExe, DamagedModelFailsCleanly) {
  // The copy of the executable gets a models folder beside it, which holds only the two JSON files
  // and a selfie.bin written per case. blazeface-front.bin is never copied, so the crop case fails
  // on it.
  const fs::path engine = dir_ / L"engine", models = engine / L"models";
  fs::create_directories(models);
  const fs::path exe = engine / fs::path(GetParam().inference).filename();
  fs::copy_file(GetParam().inference, exe);
  const fs::path shipped = fs::path(GetParam().inference).parent_path() / L"models";
  for (const wchar_t* file : {L"selfie.json", L"blazeface-front.json"})
    fs::copy_file(shipped / file, models / file);
  const auto bin = ReadFileBytes(shipped / L"selfie.bin");
  auto flipped = bin;
  // One bit of the middle byte is flipped, keeping the file's size.
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> selfieBin;
    std::wstring args;
    const char* message;
  };
  const fs::path out = dir_ / "out.png";
  const std::wstring matting = L"-t human_matting -i " + Fx("portrait_blue.jpg") + L" -o " + Q(out);
  const Case cases[] = {
      {"truncated weights", std::vector<uint8_t>(bin.begin(), bin.end() - 100), matting,
       "error: model selfie.json: selfie.bin is damaged"},
      {"one weight byte changed", flipped, matting,
       "error: model selfie.json: selfie.bin is damaged"},
      {"missing weights", bin,
       L"-t crop3 -i " + Fx("portrait_blue.jpg") + L" -o " + Q(out) + L" --width 9 --height 9",
       "error: model blazeface-front.json: cannot open blazeface-front.bin"},
  };
  for (const Case& c : cases) {
    // Each case puts its own selfie.bin in place before the run.
    imaging::WriteFileAtomic(models / L"selfie.bin", c.selfieBin);
    const EngineRun r = RunEngineExe(exe.wstring(), c.args, 30000);
    EXPECT_EQ(r.exitCode, 1u) << c.name << ": " << Describe(r);
    // The output must begin with the expected message and, as the next check requires, hold only
    // that one line.
    EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << c.name << ": " << r.output;
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << c.name << ": " << r.output;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

TEST_P(EngineExe, TestSwitchMakesTheEngineMisbehave) {
  const fs::path out = dir_ / "out.jpg", log = dir_ / "log.txt";
  const std::wstring args =
      L"-t jout --kib 30 -i " + Fx("sample.webp") + L" -o " + Q(out) + L" --verbose";

  // "fail" makes the run exit with 1 and write no file.
  EngineRun r = RunEngineExe(GetParam().inference, args, 30000, L"fail");
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_FALSE(fs::exists(out));

  // "silent" completes the work with no output at all.
  r = RunEngineExe(GetParam().inference, args, 30000, L"silent");
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(fs::exists(out));
  fs::remove(out);

  r = RunEngineExe(GetParam().imc,
                   L"-o " + Q(dir_) + L" --format \"png\" --suffix \"_s\" --lossless --verbose 3 " +
                       Fx("sample.webp"),
                   60000, L"hang", 5);
  EXPECT_TRUE(r.stopped) << Describe(r);
  EXPECT_NE(r.output.find("working"), std::string::npos);
  const int gap = LongestProgressGapMs(r.output);
  // At least two timed lines are needed for a gap to be measured.
  EXPECT_GE(gap, 0) << r.output;
  EXPECT_LE(gap, kMaxProgressGapMs) << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "sample_s.png"));

  r = RunEngineExe(
      GetParam().imagecore,
      L"convert -resize 9x9^ -gravity Center -extent 9x9 " + Fx("sample.webp") + L" " + Q(out),
      30000, L"log=" + log.wstring());
  EXPECT_EQ(r.exitCode, 0u) << Describe(r);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("convert -resize 9x9^ -gravity Center -extent 9x9"), std::string::npos)
      << line;
}

// The two builds are named i686 and x86_64 in the test names.
INSTANTIATE_TEST_SUITE_P(Bitness, EngineExe,
                         testing::Values(Engines{false, INFERENCE32, IMAGECORE32, IMC32},
                                         Engines{true, INFERENCE64, IMAGECORE64, IMC64}),
                         [](const testing::TestParamInfo<Engines>& p) {
                           return p.param.sixtyFourBit ? std::string("x86_64")
                                                       : std::string("i686");
                         });

}  // namespace
