// Step frames that need no engine executable: validity, the output cache and
// the in-process stamp.
#include "engine/image_engine.h"

#include "jpeg_bytes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Collects what a step call touches. out starts stale, holding a path and size 7, so each test can
// see whether the step cleared or set it. onStart counts how often the step announced it was
// starting an engine.
struct StepProbe {
  ImageEngine engine;
  StepResult out{L"stale", 7};
  int starts = 0;
  ImageEngine::OnStart onStart = [this] { ++starts; };
};

}  // namespace

TEST(EngineSteps, InvalidRequestsRunNothing) {
  struct Case {
    const char* name;
    std::function<bool(StepProbe&)> step;
  };
  // Each case breaks one rule of its request: an empty output path, a crop width of 10000, a
  // background colour carrying extra text, stamp selector 111, a resize with no extension, or a
  // convert with no output option.
  const Case cases[] = {
      {"matte without output",
       [](StepProbe& p) {
         return p.engine.MattePortrait({L"in", L""}, p.out, p.onStart);
       }},
      {"crop width 10000",
       [](StepProbe& p) {
         return p.engine.CropToSpec({L"in", L"out", false, 10000, 413, 0}, p.out, p.onStart);
       }},
      {"background colour with options",
       [](StepProbe& p) {
         return p.engine.AddBackground({L"in", L"out", 0, L"fff -o x", 300, 50}, p.out, p.onStart);
       }},
      {"stamp selector 111",
       [](StepProbe& p) {
         return p.engine.StampOutput({L"in", L"out", 111}, p.out, p.onStart);
       }},
      {"resize without extension",
       [](StepProbe& p) {
         ResizeRequest r;
         // Assigns only the CropRequest base through the cast, so ResizeRequest's own fields,
         // extension among them, keep the values the declaration gave them.
         static_cast<CropRequest&>(r) = {L"in", L"out", false, 295, 413, 50};
         return p.engine.ResizeToSpec(r, p.out, p.onStart);
       }},
      {"convert without output option",
       [](StepProbe& p) {
         ConvertRequest r;
         r.input = L"in";
         r.outputDir = L"dir";
         // ConvertImage takes no onStart callback, so probe.starts can only stay zero here.
         return p.engine.ConvertImage(r, p.out);
       }},
  };
  for (const Case& c : cases) {
    StepProbe probe;
    // A refused request fails before anything starts. onStart never fires, out is cleared to an
    // empty path and zero size, and neither status nor engineMissing changes.
    EXPECT_FALSE(c.step(probe)) << c.name;
    EXPECT_EQ(probe.starts, 0) << c.name;
    EXPECT_TRUE(probe.out.path.empty()) << c.name;
    EXPECT_EQ(probe.out.fileSize, 0u) << c.name;
    EXPECT_EQ(probe.engine.status.load(), kStatusUnset) << c.name;
    EXPECT_EQ(probe.engine.engineMissing.load(), 0) << c.name;
  }
}

// The test executable's folder holds no engines: a step runs only when its
// output is absent, and then finds its engine missing.
TEST(EngineSteps, ExistingOutputIsTheResult) {
  TempFolder dir;
  const std::wstring done = dir / L"done.png";
  const std::wstring empty = dir / L"empty.png";
  // done.png holds five bytes, the size a cached result must report in fileSize.
  ASSERT_TRUE(WriteBytes(done, "12345"));
  struct Case {
    const char* name;
    std::function<bool(StepProbe&, const std::wstring&)> step;
    uint8_t failedCode;
  };
  const Case cases[] = {
      {"matte",
       [](StepProbe& p, const std::wstring& out) {
         return p.engine.MattePortrait({L"in.jpg", out}, p.out, p.onStart);
       },
       kMatteFailed},
      {"crop",
       [](StepProbe& p, const std::wstring& out) {
         return p.engine.CropToSpec({L"in.png", out, true, 295, 413, 0}, p.out, p.onStart);
       },
       kCropFailed},
      {"background",
       [](StepProbe& p, const std::wstring& out) {
         return p.engine.AddBackground({L"in.png", out, 0, L"ffffff", 300, 50}, p.out, p.onStart);
       },
       kBackgroundFailed},
      {"resize",
       [](StepProbe& p, const std::wstring& out) {
         ResizeRequest r;
         static_cast<CropRequest&>(r) = {L"in.jpg", out, false, 295, 413, 50};
         r.extension = L".jpg";
         return p.engine.ResizeToSpec(r, p.out, p.onStart);
       },
       kResizeFailed},
  };
  for (const Case& c : cases) {
    StepProbe cached;
    // An existing non-empty output is taken as the result: the step returns true without starting
    // an engine and reports that file's path and size.
    EXPECT_TRUE(c.step(cached, done)) << c.name;
    EXPECT_EQ(cached.starts, 0) << c.name;
    EXPECT_EQ(cached.out.path, done) << c.name;
    EXPECT_EQ(cached.out.fileSize, 5u) << c.name;
    EXPECT_EQ(cached.engine.engineMissing.load(), 0) << c.name;

    // An empty output file does not count as done. The step starts once, finds no engine in the
    // test folder, and sets its own failure code and engineMissing. It then leaves no empty file
    // behind.
    ASSERT_TRUE(WriteBytes(empty, "")) << c.name;
    StepProbe rerun;
    EXPECT_FALSE(c.step(rerun, empty)) << c.name;
    EXPECT_EQ(rerun.starts, 1) << c.name;
    EXPECT_EQ(rerun.engine.status.load(), c.failedCode) << c.name;
    EXPECT_EQ(rerun.engine.engineMissing.load(), 1) << c.name;
    EXPECT_TRUE(rerun.out.path.empty()) << c.name;
    EXPECT_FALSE(fs::exists(empty)) << c.name;
  }
}

TEST(StampOutput, OutcomesAndCodes) {
  TempFolder dir;
  const std::string image = jpeg_bytes::Image();
  const std::wstring jpeg = dir / L"in.jpg";
  const std::wstring notJpeg = dir / L"in.png";
  ASSERT_TRUE(WriteBytes(jpeg, image));
  ASSERT_TRUE(WriteBytes(notJpeg, std::string(300, 'p')));
  struct Case {
    const char* name;
    std::wstring input;
    std::wstring output;
    uint8_t cancel;
    bool result;
    uint8_t status;
    bool written;
  };
  // Every case uses stamp selector 107. The stamped file is expected to be exactly ten bytes
  // longer than the input JPEG.
  const Case cases[] = {
      {"stamped", jpeg, dir / L"a_vidp.jpg", 0, true, kStatusUnset, true},
      {"input not a JPEG", notJpeg, dir / L"b_vidp.jpg", 0, false, kStampNotBuilt, false},
      {"cancelled after building", jpeg, dir / L"c_vidp.jpg", 1, false, kStatusUnset, false},
      {"output folder missing", jpeg, dir / L"no\\d_vidp.jpg", 0, false, kStampNotWritten, false},
  };
  for (const Case& c : cases) {
    StepProbe probe;
    // The flag is set before the call, yet onStart fires once in every case. The "cancelled after
    // building" row expects the flag to be checked only after the stamp is built, and then nothing
    // is written while status stays unset.
    probe.engine.cancelRequested.exchange(c.cancel);
    EXPECT_EQ(probe.engine.StampOutput({c.input, c.output, 107}, probe.out, probe.onStart),
              c.result)
        << c.name;
    EXPECT_EQ(probe.engine.status.load(), c.status) << c.name;
    // Only the stamped case leaves a file; a failed build, a cancel and a missing output folder
    // all leave none.
    EXPECT_EQ(fs::exists(c.output), c.written) << c.name;
    EXPECT_EQ(probe.starts, 1) << c.name;
    if (c.written) {
      EXPECT_EQ(probe.out.path, c.output) << c.name;
      EXPECT_EQ(probe.out.fileSize, image.size() + 10) << c.name;
    }
  }
}
