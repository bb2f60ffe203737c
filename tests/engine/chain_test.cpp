// The engine steps against the real engine executables: outcomes and codes,
// time limit and cancel, the size limit, and a photo taken from import to a
// stamped document photo.
#include "engine/engine_runner.h"
#include "engine/image_file.h"
#include "engine/image_size.h"
#include "engine/photo_session.h"
#include "engine/stamp.h"

#include "image_support.h"
#include "installed_engines.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Photo names handed to Portrait(); the import of kTurnedPortrait is expected to swap width and
// height (see ImportsEveryKindOfPhoto), and kWebp is found through TestData instead, by a path
// with a subfolder.
const wchar_t kPortrait[] = L"frontal-plain-01-woman-white.jpg";
const wchar_t kTurnedPortrait[] = L"exif-orient6-frontal-plain-01.jpg";
const wchar_t kPng[] = L"frontal-plain-03-glasses-lowres.png";
const wchar_t kWebp[] = L"engines\\sample.webp";

// Each getline call counts one line, with a last line that has no newline counted too; a file that
// cannot be opened fails the first getline and gives 0, so a log never written reads as zero
// engine runs.
int CountLines(const std::wstring& path) {
  std::ifstream file(fs::path(path), std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(file, line);)
    ++lines;
  return lines;
}

// Binary mode keeps every byte as it is, which the byte comparisons below need; a file that cannot
// be opened gives an empty string.
std::string ReadAll(const std::wstring& path) {
  std::ifstream file(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A session on a work folder of its own, with the photo imported.
struct Session {
  // The work folder is "<dir>\work" and is created before any import, and MakeWorkCopy becomes the
  // session's copyPhoto callback.
  explicit Session(const TempFolder& dir) {
    session.workDir = dir.Path() + L"\\work";
    fs::create_directories(session.workDir);
    session.copyPhoto = MakeWorkCopy;
  }
  PhotoSession session;
  // Counts onStart calls; onStart captures this, so a Session must stay where it was built, since
  // a copy or move would keep incrementing the original object's counter.
  int starts = 0;
  ImageEngine::OnStart onStart = [this] { ++starts; };
};

}  // namespace

// One InstalledEngines serves the whole suite: it is created before the first test and deleted
// after the last, and SetUp fails every test at once while Complete() reports false.
class EngineChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engines_ = new InstalledEngines(); }
  static void TearDownTestSuite() {
    delete engines_;
    engines_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(engines_->Complete()) << "engine executables not built"; }

  static InstalledEngines* engines_;
};

InstalledEngines* EngineChain::engines_ = nullptr;

// Every kind the program opens is decoded in process, WebP too (which GDI+
// cannot read): no converter runs for an import.
TEST_F(EngineChain, ImportsEveryKindOfPhoto) {
  struct Case {
    std::wstring source;
    bool gdiplusReadsIt;  // else its size is compared with its header's
  };
  const Case cases[] = {
      {Portrait(kTurnedPortrait), true},
      {Portrait(kPng), true},
      {TestData(kWebp), false},
  };
  // Each case gets its own temp folder and session, so outputs left by one case cannot be taken as
  // done by the next.
  for (const Case& c : cases) {
    TempFolder dir;
    Session s(dir);
    const std::wstring& source = c.source;
    ASSERT_TRUE(s.session.ImportPhoto(source)) << c.source;
    const std::wstring& imported = s.session.results.importedPath;
    // Every kind, PNG and WebP included, is expected to end up as basePath plus ".jpg".
    EXPECT_EQ(imported, s.session.results.basePath + L".jpg") << c.source;
    const std::string bytes = ReadAll(imported);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << c.source;
    // A converter's output would start with the source stem followed by "_conv_", the prefix
    // ConvertImage gives its files (see ConvertShrinksALargePhoto); find(...) == 0 tests for that
    // prefix on each work folder entry.
    bool converted = false;
    for (const auto& entry : fs::directory_iterator(s.session.workDir))
      converted |= entry.path().filename().wstring().find(GetFileStem(source) + L"_conv_") == 0;
    EXPECT_FALSE(converted) << c.source;
    ImageSize original = ReadImageSize(source);
    // For WebP, ReadImageSize cannot give the source size, so the width and height are taken from
    // the size the file's own bytes declare.
    if (!c.gdiplusReadsIt) {
      const std::string photo = ReadAll(source);
      DeclaredSize size;
      ASSERT_TRUE(ReadDeclaredSize(std::vector<unsigned char>(photo.begin(), photo.end()), size));
      original = {size.width, size.height};
    }
    const ImageSize copy = ReadImageSize(imported);
    // The turned portrait comes out upright.
    const bool turned = source == Portrait(kTurnedPortrait);
    // Width and height swap only for the turned portrait: a source read as 600x800 would be
    // expected to import as 800x600.
    EXPECT_EQ(copy.width, turned ? original.height : original.width) << c.source;
    EXPECT_EQ(copy.height, turned ? original.width : original.height) << c.source;
  }
}

TEST_F(EngineChain, ConvertShrinksALargePhoto) {
  TempFolder dir;
  const std::wstring large = dir / L"large.jpg";
  // A 4000x3000 source, so a 2000 width target has a clear expected height.
  ASSERT_TRUE(WriteGradientJpeg(large, 4000, 3000));
  // The output folder as given, and with a trailing backslash.
  for (const std::wstring& outputDir : {dir.Path(), dir.Path() + L"\\"}) {
    ImageEngine engine;
    ConvertRequest request;
    request.input = large;
    request.outputDir = outputDir;
    request.format = 0;
    request.deleteFirst = 1;
    request.exif = 1;
    request.lossless = 1;
    request.overwrite = L"all";
    // Only the width is set: keeping the 4:3 shape gives 3000 * 2000 / 4000 = 1500 for the height
    // checked below.
    request.width = 2000;
    StepResult out;
    ASSERT_TRUE(engine.ConvertImage(request, out)) << outputDir;
    // find(...) == 0 means the output's stem begins with the input stem followed by "_conv_".
    EXPECT_EQ(GetFileStem(out.path).find(L"large_conv_"), 0u) << out.path;
    EXPECT_EQ(GetExtension(out.path), L".jpg");
    const ImageSize size = ReadImageSize(out.path);
    EXPECT_EQ(size.width, 2000u) << outputDir;
    EXPECT_EQ(size.height, 1500u) << outputDir;
    // A successful step leaves status at kStatusUnset; the failure codes are checked in
    // StepOutcomes.
    EXPECT_EQ(engine.status.load(), kStatusUnset);
  }
}

TEST_F(EngineChain, PortraitToStampedDocumentPhoto) {
  TempFolder dir;
  Session s(dir);
  PhotoSession& session = s.session;
  ASSERT_TRUE(session.ImportPhoto(Portrait(kTurnedPortrait)));
  RequestSet& applied = session.engine.applied;
  // These crop, background and stamp values (295, 413, cover, ffffff, 50, 101) reappear in the
  // output names checked below.
  applied.crop.width = 295;
  applied.crop.height = 413;
  applied.crop.cover = true;
  applied.background.colour = L"ffffff";
  applied.background.sizeLimitKb = 50;
  applied.stamp.selector = 101;
  const std::wstring log = dir / L"engines.log";
  // With this switch on, the test expects one line in engines.log for each engine run.
  EngineTestSwitch logging(L"log=" + log);

  // Each Prepare call is given the previous step's output path before its step runs, so the order
  // matte, crop, background, stamp is required; the lambda returns false at the first failing step
  // and skips the rest.
  auto runChain = [&] {
    PhotoSession::Results& r = session.results;
    ImageEngine& engine = session.engine;
    session.PrepareMatte();
    if (!engine.MattePortrait(applied.matte, r.matte, s.onStart))
      return false;
    session.PrepareCrop(r.matte.path);
    if (!engine.CropToSpec(applied.crop, r.crop, s.onStart))
      return false;
    session.PrepareBackground(r.crop.path);
    if (!engine.AddBackground(applied.background, r.background, s.onStart))
      return false;
    session.PrepareStamp(r.background.path);
    return engine.StampOutput(applied.stamp, r.stamp, s.onStart);
  };
  // On failure the message shows the engine's status code.
  ASSERT_TRUE(runChain()) << "status " << int(session.engine.status.load());
  // onStart fires for all four steps, while the log gets only three lines, so the test expects one
  // step to finish without a logged engine run.
  EXPECT_EQ(s.starts, 4);
  EXPECT_EQ(CountLines(log), 3) << "three engine runs";
  EXPECT_EQ(session.engine.status.load(), kStatusUnset);

  const std::wstring& base = session.results.basePath;
  // Each name extends the one before it with that step's parameters, for example the crop's
  // 295_413_1 carried into the background and stamp names.
  EXPECT_EQ(session.results.matte.path, base + L"_hm.png");
  EXPECT_EQ(session.results.crop.path, base + L"_crop_295_413_1.png");
  EXPECT_EQ(session.results.background.path, base + L"_bgc_295_413_1_0_ffffff_50.jpg");
  EXPECT_EQ(session.results.stamp.path, base + L"_vidp_295_413_1_0_ffffff_50_101.jpg");
  for (const StepResult* result :
       {&session.results.crop, &session.results.background, &session.results.stamp}) {
    const ImageSize size = ReadImageSize(result->path);
    EXPECT_EQ(size.width, 295u) << result->path;
    EXPECT_EQ(size.height, 413u) << result->path;
    // The size each step reports must match the file on disk.
    EXPECT_EQ(result->fileSize, GetFileSize64(result->path)) << result->path;
  }
  // The background's 50 KB limit is 50 * 1024 = 51200 bytes.
  EXPECT_LE(session.results.background.fileSize, 50u * 1024);
  std::vector<unsigned char> background;
  ASSERT_TRUE(LoadJpegToEoi(session.results.background.path, background));
  // The stamp file must be the background image as LoadJpegToEoi reads it, followed by exactly 10
  // more bytes, compared byte for byte on the next line.
  EXPECT_EQ(session.results.stamp.fileSize, background.size() + 10);
  EXPECT_EQ(ReadAll(session.results.stamp.path).substr(background.size()),
            std::string("\xFF\x02\x00\x08LMV101", 10));

  // Every output exists now: the same chain starts nothing.
  s.starts = 0;
  // On this second run every step finds its output already in place, so onStart is never called
  // and the log keeps its three lines.
  ASSERT_TRUE(runChain());
  EXPECT_EQ(s.starts, 0);
  EXPECT_EQ(CountLines(log), 3);
}

TEST_F(EngineChain, StepOutcomes) {
  TempFolder dir;
  const std::wstring input = Portrait(kPortrait);
  const std::wstring output = dir / L"photo_hm.png";
  struct Case {
    const char* name;
    const wchar_t* testSwitch;
    // With emptyFileBefore, a zero-byte file already sits at the output path; the expected
    // written=false shows it is neither accepted as output nor left in place.
    bool emptyFileBefore;
    // With hideEngine, engines_->inference is hidden for the case, which is expected to set
    // engineMissing to 1.
    bool hideEngine;
    int64_t limitMs;
    bool result;
    uint8_t status;
    uint8_t engineMissing;
    bool written;
  };
  // Only the "timed out" row lowers the limit (700 ms), together with the "hang" switch.
  const Case cases[] = {
      {"output written", L"", false, false, kEngineTimeLimitMs, true, kStatusUnset, 0, true},
      {"nothing written", L"fail", false, false, kEngineTimeLimitMs, false, kMatteFailed, 0, false},
      {"empty file left", L"fail", true, false, kEngineTimeLimitMs, false, kMatteFailed, 0, false},
      {"executable missing", L"", false, true, kEngineTimeLimitMs, false, kMatteFailed, 1, false},
      {"timed out", L"hang", false, false, 700, false, kMatteTimedOut, 0, false},
  };
  for (const Case& c : cases) {
    // All cases share one output path, so the previous case's file is removed first.
    fs::remove(output);
    if (c.emptyFileBefore) {
      ASSERT_TRUE(WriteBytes(output, "")) << c.name;
    }
    // The switch, the hidden file and the lowered limit are scoped objects that end with the loop
    // iteration, so each case starts from the defaults.
    EngineTestSwitch testSwitch(c.testSwitch);
    std::unique_ptr<HiddenFile> hidden;
    if (c.hideEngine)
      hidden = std::make_unique<HiddenFile>(engines_->inference);
    ScopedEngineTimeLimit limit(c.limitMs);
    ImageEngine engine;
    StepResult out;
    int starts = 0;
    EXPECT_EQ(engine.MattePortrait({input, output}, out, [&starts] { ++starts; }), c.result)
        << c.name;
    // onStart is expected exactly once in every case, even when the executable is missing.
    EXPECT_EQ(starts, 1) << c.name;
    EXPECT_EQ(engine.status.load(), c.status) << c.name;
    EXPECT_EQ(engine.engineMissing.load(), c.engineMissing) << c.name;
    EXPECT_EQ(fs::exists(output), c.written) << c.name;
    // out.path is filled only when the output was written and is empty otherwise.
    EXPECT_EQ(out.path, c.written ? output : L"") << c.name;
  }
}

// A lowered time limit stops an engine that keeps printing; each step stores
// its own timed-out code and leaves no output (matting: StepOutcomes).
TEST_F(EngineChain, TimedOutSteps) {
  TempFolder dir;
  const std::wstring jpeg = Portrait(kPortrait);
  const std::wstring png = Portrait(kPng);
  EngineTestSwitch hang(L"hang");
  ScopedEngineTimeLimit limit(700);
  struct Case {
    const char* name;
    std::function<bool(ImageEngine&, StepResult&)> step;
    std::wstring output;
    uint8_t status;
  };
  const std::wstring cropOut = dir / L"c.png", backgroundOut = dir / L"b.jpg",
                     resizeOut = dir / L"r.jpg";
  const Case cases[] = {
      {"crop",
       [&](ImageEngine& e, StepResult& out) {
         // The last CropRequest field is a size limit in KB (compare request() in
         // ResizeNeverHandsBackAnOversizedFile); 0 here.
         return e.CropToSpec({png, cropOut, false, 295, 413, 0}, out, nullptr);
       },
       cropOut, kCropTimedOut},
      {"background",
       [&](ImageEngine& e, StepResult& out) {
         return e.AddBackground({png, backgroundOut, 0, L"#638CCE", 300, 50}, out, nullptr);
       },
       backgroundOut, kBackgroundTimedOut},
      {"resize",
       [&](ImageEngine& e, StepResult& out) {
         ResizeRequest r;
         // ResizeRequest derives from CropRequest: assigning through the base reference fills the
         // inherited fields, and extension is then set on its own.
         static_cast<CropRequest&>(r) = {jpeg, resizeOut, false, 295, 413, 20};
         r.extension = L".jpg";
         return e.ResizeToSpec(r, out, nullptr);
       },
       resizeOut, kResizeTimedOut},
  };
  for (const Case& c : cases) {
    ImageEngine engine;
    StepResult out;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(c.step(engine, out)) << c.name;
    // The lowered limit stopped it, not the usual one.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kEngineTimeLimitMs)) << c.name;
    EXPECT_EQ(engine.status.load(), c.status) << c.name;
    EXPECT_FALSE(fs::exists(c.output)) << c.name;
  }
}

// An engine that never ends stops on a cancel (the time limit would give
// the timed-out code instead).
TEST_F(EngineChain, CancelStopsARunningEngine) {
  TempFolder dir;
  const std::wstring output = dir / L"photo_hm.png";
  EngineTestSwitch hang(L"hang");
  ImageEngine engine;
  // The cancel arrives after 500 ms; the usual time limit is not lowered here, so the cancel ends
  // the run first.
  std::thread canceller([&engine] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    engine.cancelRequested.exchange(1);
  });
  StepResult out;
  EXPECT_FALSE(engine.MattePortrait({Portrait(kPortrait), output}, out, nullptr));
  // join comes before the checks, so the flag has been set and the thread has ended by then.
  canceller.join();
  // A cancel gives kMatteFailed with engineMissing 0, unlike a timeout (kMatteTimedOut) or a
  // hidden executable (engineMissing 1).
  EXPECT_EQ(engine.status.load(), kMatteFailed);
  EXPECT_EQ(engine.engineMissing.load(), 0);
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(EngineChain, ResizeNeverHandsBackAnOversizedFile) {
  TempFolder dir;
  const std::wstring input = Portrait(kPortrait);
  const std::wstring log = dir / L"engines.log";
  // Builds a 295x413 JPEG resize of the portrait into dir/name, with kb as the size limit.
  auto request = [&](const std::wstring& name, uint64_t kb) {
    ResizeRequest r;
    static_cast<CropRequest&>(r) = {input, dir / name, false, 295, 413, kb};
    r.extension = L".jpg";
    return r;
  };
  {
    // An oversized file under the output name is not taken as done.
    const ResizeRequest r = request(L"r_20.jpg", 20);
    // 30 KB of filler under the output name exceeds the 20 KB limit, so ResizeToSpec must run
    // (starts == 1) and replace it rather than report it as done.
    ASSERT_TRUE(WriteBytes(r.output, std::string(30 * 1024, 'x')));
    ImageEngine engine;
    StepResult out;
    int starts = 0;
    ASSERT_TRUE(engine.ResizeToSpec(r, out, [&starts] { ++starts; }));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(out.path, r.output);
    // 20 KB is 20 * 1024 = 20480 bytes.
    EXPECT_LE(out.fileSize, 20u * 1024);
    EXPECT_EQ(out.fileSize, GetFileSize64(r.output));
    const ImageSize size = ReadImageSize(r.output);
    EXPECT_EQ(size.width, 295u);
    EXPECT_EQ(size.height, 413u);
  }
  {
    // Without a limit the resize tool runs alone.
    EngineTestSwitch logging(L"log=" + log);
    ImageEngine engine;
    StepResult out;
    // A 0 KB limit means no size pass: the log then gets a single line, from the resize tool
    // alone.
    ASSERT_TRUE(engine.ResizeToSpec(request(L"r_0.jpg", 0), out, nullptr));
    EXPECT_EQ(CountLines(log), 1);
  }
  {
    // The size pass cannot run: the resize tool's output is not left behind.
    const ResizeRequest r = request(L"r_5.jpg", 5);
    // Hiding the inference executable stops the size pass that the 5 KB limit needs.
    HiddenFile hidden(engines_->inference);
    ImageEngine engine;
    StepResult out;
    EXPECT_FALSE(engine.ResizeToSpec(r, out, nullptr));
    EXPECT_EQ(engine.status.load(), kResizeFailed);
    EXPECT_EQ(engine.engineMissing.load(), 1);
    EXPECT_TRUE(out.path.empty());
    EXPECT_FALSE(fs::exists(r.output));
    // rfind(L"rs_", 0) == 0 would mean a name starting with "rs_"; no such intermediate file may
    // remain in the folder.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      EXPECT_NE(entry.path().filename().wstring().rfind(L"rs_", 0), 0u) << entry.path();
  }
}
