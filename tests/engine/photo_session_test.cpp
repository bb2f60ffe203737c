/*
 * Checks the start-up rotation of the work folder and the PhotoSession steps around an imported
 * photo. RotateWorkFolder runs against a real folder and a settings file whose [tmp] section holds
 * rotate and counter, and each run is judged by those two values and by whether a cached file
 * survived. The PhotoSession tests derive work-file names from the base path and the applied
 * settings, apply the transparent-background rule, check what Reset clears and keeps, and import a
 * portrait whose copy is named after its content.
 */
#include "engine/photo_session.h"

#include "core/digest.h"
#include "core/text.h"
#include "engine/image_file.h"
#include "image_support.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Reads a key from the [tmp] section, giving an empty string when the file or key is missing;
// longer values come back cut to fit the 64-character buffer.
std::wstring ReadIni(const std::wstring& ini, const wchar_t* key) {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"tmp", key, L"", value, 64, ini.c_str());
  return value;
}

// Reads a whole file as raw bytes; a missing file yields an empty string because the stream never
// opens.
std::string ReadAll(const std::wstring& path) {
  std::ifstream file(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST(RotateWorkFolder, EmptiesOnFirstStartThenEveryNinth) {
  TempFolder dir;
  const std::wstring work = dir / L"work";
  const std::wstring ini = dir / L"vemo.ini";
  const std::wstring marker = work + L"\\cached.jpg";
  // Each start: what [tmp] holds afterwards and whether the cached file survived.
  struct Start {
    const wchar_t* rotate;
    const wchar_t* counter;
    bool kept;
  };
  // Start 1 finds no counter, empties the folder and leaves counter blank; starts 2 to 9 raise it
  // from 1 to 8 and keep the file; start 10 reads 8, wraps to 0 and empties again, nine starts
  // after the first emptying.
  const Start starts[] = {
      {L"2", L"", false}, {L"2", L"1", true},  {L"2", L"2", true}, {L"2", L"3", true},
      {L"2", L"4", true}, {L"2", L"5", true},  {L"2", L"6", true}, {L"2", L"7", true},
      {L"2", L"8", true}, {L"2", L"0", false}, {L"2", L"1", true},
  };
  ASSERT_TRUE(fs::create_directories(work));
  for (size_t i = 0; i < std::size(starts); ++i) {
    // The marker is rewritten only after a run removed it, so each run shows whether that run
    // emptied the folder.
    if (!fs::exists(marker)) {
      ASSERT_TRUE(WriteBytes(marker, "cached"));
    }
    RotateWorkFolder(work, ini);
    EXPECT_TRUE(fs::is_directory(work)) << "start " << i + 1;
    EXPECT_EQ(ReadIni(ini, L"rotate"), starts[i].rotate) << "start " << i + 1;
    EXPECT_EQ(ReadIni(ini, L"counter"), starts[i].counter) << "start " << i + 1;
    EXPECT_EQ(fs::exists(marker), starts[i].kept) << "start " << i + 1;
  }
}

// A rotate value other than 2 forces an emptying and is rewritten as 2 while its counter stays as
// read; a counter below 0 or above 8 is reset to 0 with an emptying; 7 simply steps to 8.
TEST(RotateWorkFolder, UnexpectedSettings) {
  struct Case {
    const char* name;
    std::string ini;
    const wchar_t* rotate;
    const wchar_t* counter;
    bool kept;
  };
  const Case cases[] = {
      {"rotate not 2", "[tmp]\r\nrotate=1\r\ncounter=3\r\n", L"2", L"3", false},
      {"negative counter", "[tmp]\r\nrotate=2\r\ncounter=-3\r\n", L"2", L"0", false},
      {"counter above 8", "[tmp]\r\nrotate=2\r\ncounter=12\r\n", L"2", L"0", false},
      {"counter 7", "[tmp]\r\nrotate=2\r\ncounter=7\r\n", L"2", L"8", true},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::wstring work = dir / L"deep\\work";
    ASSERT_TRUE(fs::create_directories(work));
    ASSERT_TRUE(WriteBytes(work + L"\\cached.jpg", "cached"));
    ASSERT_TRUE(WriteBytes(dir / L"vemo.ini", c.ini));
    RotateWorkFolder(work, dir / L"vemo.ini");
    EXPECT_EQ(ReadIni(dir / L"vemo.ini", L"rotate"), c.rotate) << c.name;
    EXPECT_EQ(ReadIni(dir / L"vemo.ini", L"counter"), c.counter) << c.name;
    EXPECT_EQ(fs::exists(work + L"\\cached.jpg"), c.kept) << c.name;
    EXPECT_TRUE(fs::is_directory(work)) << c.name;
  }
}

// The workspace is the temporary folder joined with a forward slash, and the call creates it.
TEST(RotateWorkspace, UsesTheTemporaryFolder) {
  std::wstring workDir;
  RotateWorkspace(workDir);
  EXPECT_EQ(workDir, GetTempDir() + L"/morvane_VEMO");
  EXPECT_TRUE(fs::is_directory(workDir));
}

// Each Prepare step records its input in the applied request and returns a name built from the
// base path, a stage tag and the settings of that stage and every earlier one; crop 295 by 413
// with cover gives _crop_295_413_1, and the background adds render 0, colour ffffff and the 50 kB
// limit.
TEST(PhotoSession, WorkFileNames) {
  PhotoSession session;
  session.results.basePath = L"C:\\t/0123";
  session.results.importedPath = L"C:\\t/0123.jpg";
  RequestSet& applied = session.engine.applied;
  applied.crop.width = 295;
  applied.crop.height = 413;
  applied.crop.cover = true;
  applied.background.render = 0;
  applied.background.colour = L"ffffff";
  applied.background.sizeLimitKb = 50;
  applied.stamp.selector = 104;

  // The matte step takes no argument; its input is the imported copy.
  EXPECT_EQ(session.PrepareMatte(), L"C:\\t/0123_hm.png");
  EXPECT_EQ(applied.matte.input, L"C:\\t/0123.jpg");
  EXPECT_EQ(session.PrepareCrop(L"m.png"), L"C:\\t/0123_crop_295_413_1.png");
  EXPECT_EQ(applied.crop.input, L"m.png");
  EXPECT_EQ(session.PrepareBackground(L"c.png"), L"C:\\t/0123_bgc_295_413_1_0_ffffff_50.jpg");
  EXPECT_EQ(applied.background.input, L"c.png");
  EXPECT_EQ(session.PrepareStamp(L"b.jpg"), L"C:\\t/0123_vidp_295_413_1_0_ffffff_50_104.jpg");
  EXPECT_EQ(applied.stamp.input, L"b.jpg");
  EXPECT_EQ(applied.stamp.output, L"C:\\t/0123_vidp_295_413_1_0_ffffff_50_104.jpg");

  // Without a base path or input nothing changes.
  EXPECT_EQ(session.PrepareCrop(L""), L"");
  // An empty input returns an empty name and leaves the earlier crop input alone.
  EXPECT_EQ(applied.crop.input, L"m.png");
  session.results.basePath.clear();
  EXPECT_EQ(session.PrepareMatte(), L"");
  EXPECT_EQ(session.PrepareBackground(L"x"), L"");
  EXPECT_EQ(session.PrepareStamp(L"x"), L"");
  EXPECT_EQ(applied.stamp.input, L"b.jpg");
}

// The colour counts as transparent when empty or exactly transparent; the match is case-sensitive,
// so Transparent is a solid colour.
TEST(PhotoSession, TransparentBackground) {
  struct Case {
    const wchar_t* colour;
    bool transparent;
  };
  const Case cases[] = {
      {L"", true}, {L"transparent", true}, {L"Transparent", false}, {L"ffffff", false}};
  PhotoSession session;
  for (const Case& c : cases) {
    session.engine.applied.background.colour = c.colour;
    EXPECT_EQ(session.IsTransparentBackground(), c.transparent) << c.colour;
  }
}

// Reset clears results and settings and restores the applied defaults, such as 300 dpi, while the
// work folder, the copy function and the engine's atomic status and cancel flag survive.
TEST(PhotoSession, ResetKeepsFolderCopyAndEngineBytes) {
  PhotoSession session;
  session.workDir = L"w";
  session.copyPhoto = [](const std::vector<unsigned char>&, const std::wstring&, ImportFailure&) {
    return true;
  };
  session.results.photoId = L"id";
  session.results.crop = {L"c.png", 10};
  session.engine.settings.crop.width = 295;
  session.engine.applied.background.dpi = 72;
  session.engine.status.exchange(kCropFailed);
  session.engine.cancelRequested.exchange(1);
  session.Reset();
  EXPECT_TRUE(session.results.photoId.empty());
  EXPECT_TRUE(session.results.crop.path.empty());
  EXPECT_EQ(session.results.crop.fileSize, 0u);
  EXPECT_EQ(session.engine.settings.crop.width, 0u);
  EXPECT_EQ(session.engine.applied.background.dpi, 300);
  EXPECT_EQ(session.workDir, L"w");
  EXPECT_TRUE(session.copyPhoto);
  EXPECT_EQ(session.engine.status.load(), kCropFailed);
  EXPECT_EQ(session.engine.cancelRequested.load(), 1);
}

// The id is the 32-character MD5 hex of the source bytes; the base path is the work folder plus /
// and the id, and the copy adds .jpg.
TEST(PhotoSession, ImportNamesTheCopyAfterTheContent) {
  TempFolder dir;
  const std::wstring source = Portrait(L"frontal-plain-01-woman-white.jpg");
  // A second copy of the same portrait under a non-ASCII name, so the second import goes through a
  // wide path.
  const std::wstring copy = dir / L"\x8bc1\x4ef6\x7167.jpg";
  fs::copy_file(source, copy);
  PhotoSession session;
  session.workDir = dir.Path() + L"\\work";
  fs::create_directories(session.workDir);
  int copies = 0;
  session.copyPhoto = [&copies](const std::vector<unsigned char>& photo, const std::wstring& to,
                                 ImportFailure& failure) {
    ++copies;
    return MakeWorkCopy(photo, to, failure);
  };
  ASSERT_TRUE(session.ImportPhoto(source));
  const std::wstring id = MultiByteToWString(Md5HexOfFile(source), 0);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(session.results.photoId, id);
  EXPECT_EQ(session.results.basePath, session.workDir + L"/" + id);
  EXPECT_EQ(session.results.importedPath, session.results.basePath + L".jpg");
  EXPECT_EQ(session.results.sourcePath, source);
  EXPECT_EQ(ReadImageSize(session.results.importedPath).width, 961u);

  // The same bytes under another name land on the same copy, which is not
  // written again.
  ASSERT_TRUE(WriteBytes(session.results.importedPath, "kept"));
  PhotoSession again;
  again.workDir = session.workDir;
  again.copyPhoto = session.copyPhoto;
  ASSERT_TRUE(again.ImportPhoto(copy));
  EXPECT_EQ(again.results.basePath, session.results.basePath);
  EXPECT_EQ(again.results.sourcePath, copy);
  EXPECT_EQ(ReadAll(again.results.importedPath), "kept");
  // The copy function still runs on both imports, so leaving the existing copy untouched happens
  // inside MakeWorkCopy, not by ImportPhoto skipping the call.
  EXPECT_EQ(copies, 2);
}

// A missing work folder, a null copy function or an unreadable source each make ImportPhoto return
// false and leave the id and imported path empty.
TEST(PhotoSession, ImportRefusals) {
  TempFolder dir;
  const std::wstring source = Portrait(L"frontal-plain-01-woman-white.jpg");
  const PhotoSession::CopyPhoto copy = MakeWorkCopy;
  struct Case {
    const char* name;
    std::wstring workDir;
    PhotoSession::CopyPhoto copyPhoto;
    std::wstring source;
  };
  const Case cases[] = {
      {"no work folder", L"", copy, source},
      {"no copy function", dir.Path(), nullptr, source},
      {"unreadable source", dir.Path(), copy, dir / L"missing.jpg"},
  };
  for (const Case& c : cases) {
    PhotoSession session;
    session.workDir = c.workDir;
    session.copyPhoto = c.copyPhoto;
    EXPECT_FALSE(session.ImportPhoto(c.source)) << c.name;
    EXPECT_TRUE(session.results.photoId.empty()) << c.name;
    EXPECT_TRUE(session.results.importedPath.empty()) << c.name;
  }
}
