/*
 * Tests the small UI helpers against real host windows and hand-made inputs: the ease-out
 * animation and its width variant, the child walk, centring one window over another, the file drop
 * zone and image loading. Most tests are tables of rows run in a loop, and each failure is tagged
 * with the row's name. TestHost builds a program host with the children a test needs. Animations
 * run on the host's timeline, so the tests pump messages until frames arrive, while Recorder keeps
 * each value the animation sets. MakeDrop builds the drop handles that the drop zone reads, and
 * the image tests use the shared portraits and temporary files from the fixtures.
 */
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "fixtures.h"
#include "message_pump.h"
#include "program_app.h"
#include "toolkit/host.h"
#include "ui/helper_dropzone.h"
#include "ui/helper_ease_out.h"
#include "ui/helper_image.h"
#include "ui/helper_window.h"

namespace {

using soui::helper::EaseOut;
using soui::helper::EaseOutValue;
using soui::helper::EaseOutWidth;

// A program host (200 x 130) with extra children, laid out unless asked not to.
struct TestHost : tk::SHostWnd {
  // With layout false the root is not laid out, so its rectangle stays empty; CenterWindowOver's
  // fallback test relies on this.
  TestHost(const std::wstring& children, int x = 100, int y = 100, bool layout = true)
      : tk::SHostWnd(L"LAYOUT:WND_LOADING") {
    // Fetched first so that the application exists before the host window is created; the result
    // is not needed here.
    ProgramApp();
    // If Create fails, no children are added; each test checks GetHwnd before using the host.
    if (Create(nullptr, x, y, 200, 130)) {
      GetRoot()->CreateChildren(children);
      if (layout)
        UpdateNow();
    }
  }
  tk::SWindow* Find(const wchar_t* name) { return GetRoot()->FindChildByName(name); }
};

// The curve is checked only through these rows. From 0 to 100, half time gives 87, and the mirror
// run from 100 to 0 gives 100 - 87 = 13. A run toward a negative target reports 0 where its value
// would drop below 0, as the 10 to -100 row shows.
TEST(EaseOut, ValueCurve) {
  struct Row {
    const char* name;
    int from, to;
    float t;
    int expected;
  } rows[] = {
      {"start", 0, 100, 0.0f, 0},
      {"half way is past 87 %", 0, 100, 0.5f, 87},
      {"near the end", 0, 100, 0.99f, 99},
      {"shrinking", 100, 0, 0.5f, 13},
      {"truncated toward zero when shrinking", 100, 0, 0.1f, 73},
      {"never below 0 toward a negative target", 10, -100, 0.5f, 0},
      {"positive part of a run to a negative target", 100, -10, 0.1f, 71},
  };
  for (auto& r : rows)
    EXPECT_EQ(EaseOutValue(r.from, r.to, r.t), r.expected) << r.name;
}

// Records what the animation sets.
struct Recorder : EaseOut {
  using EaseOut::EaseOut;
  // Both overrides point the animation at the plain field value, so the test sets the start value
  // and reads back every frame.
  int GetValue() override { return value; }
  void SetValue(int v) override {
    value = v;
    sets.push_back(v);
  }
  // Moves the run's start tick back by ms, so the next frame sees a run that is ms older without
  // any waiting.
  void Age(uint32_t ms) { startTick -= ms; }
  // Sets the start tick outright; a start later than now stands for a tick count that wrapped
  // during the run.
  void StartedAt(uint64_t tick) { startTick = tick; }
  int value = 0;
  std::vector<int> sets;
};

TEST(EaseOut, RunsOnTheTimelineToTheExactTarget) {
  TestHost host(L"<window name='w' pos='0,0' size='100,10'/>");
  ASSERT_NE(host.GetHwnd(), nullptr);
  Recorder anim(host.Find(L"w"));
  anim.value = 100;
  // From 100 to -20 over 120 ms. Every frame before the last must be 0 or more and must never
  // rise, and the last frame must be exactly -20.
  anim.Start(-20, 120);
  // Waits for frames until the last recorded value is the target, so the whole run has been seen.
  PumpUntil([&] { return !anim.sets.empty() && anim.sets.back() == -20; });
  ASSERT_FALSE(anim.sets.empty());
  EXPECT_EQ(anim.sets.back(), -20);  // the target itself on the last frame
  // Stops before the last frame, because only the final value may go below 0.
  for (size_t i = 0; i + 1 < anim.sets.size(); ++i) {
    EXPECT_GE(anim.sets[i], 0) << "frame " << i;
    if (i > 0) {
      EXPECT_LE(anim.sets[i], anim.sets[i - 1]) << "frame " << i;
    }
  }
  size_t frames = anim.sets.size();
  // Pumping 100 ms more must add no frames, which shows that the run stopped itself on reaching
  // the target.
  PumpMessages(100);
  EXPECT_EQ(anim.sets.size(), frames) << "no frames after the end";
}

TEST(EaseOut, StartStopAndEndCases) {
  TestHost host(L"<window name='w' pos='0,0' size='100,10'/>");
  ASSERT_NE(host.GetHwnd(), nullptr);
  tk::SWindow* w = host.Find(L"w");
  {  // a tick count that wrapped during the run ends it at once
    Recorder anim(w);
    anim.Start(50, 100000);
    // A start 5000 ms after the current tick makes the elapsed time invalid, so a single frame
    // must set the target 50 and end the run.
    anim.StartedAt(static_cast<uint64_t>(GetTickCount()) + 5000);
    anim.OnNextFrame();
    EXPECT_EQ(anim.sets, std::vector<int>{50});
    PumpMessages(60);
    EXPECT_EQ(anim.sets.size(), 1u) << "unregistered after the end";
  }
  {  // past the duration: the target
    Recorder anim(w);
    anim.Start(50, 1000);
    // Aged by exactly the 1000 ms duration: the boundary already counts as finished, so one frame
    // sets the target.
    anim.Age(1000);
    anim.OnNextFrame();
    EXPECT_EQ(anim.sets, std::vector<int>{50});
    anim.Stop();
  }
  {  // a target equal to the current value stops a run; the value stays
    Recorder anim(w);
    anim.Start(50, 100000);
    PumpMessages(60);
    ASSERT_FALSE(anim.sets.empty());
    // The target is the value the first run last set, so this Start must end that run rather than
    // begin a new one.
    anim.Start(anim.value, 1000);
    size_t frames = anim.sets.size();
    int value = anim.value;
    PumpMessages(60);
    EXPECT_EQ(anim.sets.size(), frames);
    EXPECT_EQ(anim.value, value);
  }
  {  // duration 0 does nothing and a running run goes on
    Recorder anim(w);
    anim.Start(50, 100000);
    // The zero-length Start is ignored, so the run toward 50 keeps producing frames.
    anim.Start(10, 0);
    PumpMessages(60);
    EXPECT_FALSE(anim.sets.empty());
    anim.Stop();
  }
  {  // without a window or a host nothing runs
    Recorder none(nullptr);
    none.Start(50, 100);
    // A window with no host behind it, so there is no timeline to run on.
    tk::SWindow orphan;
    Recorder unhosted(&orphan);
    unhosted.Start(50, 100);
    PumpMessages(40);
    EXPECT_TRUE(none.sets.empty());
    EXPECT_TRUE(unhosted.sets.empty());
  }
}

// The zero-width window reads 0 at 100 %. After the scale becomes 150 %, the 150 px window reads
// as 100 dp. Setting 37 dp gives 55.5 px, which is laid out as 56.
TEST(EaseOutWidth, ReadsAndSetsDp) {
  TestHost host(
      L"<window name='w' pos='0,0' size='150,10'/><window name='z' pos='0,0' size='0,10'/>");
  ASSERT_NE(host.GetHwnd(), nullptr);
  EaseOutWidth zero(host.Find(L"z"));
  EXPECT_EQ(zero.GetValue(), 0);
  host.GetRoot()->SetScale(150);
  // The re-layout applies the new scale to the window rectangles before the width is read.
  host.UpdateNow();
  EaseOutWidth width(host.Find(L"w"));
  EXPECT_EQ(width.GetValue(), 100);  // 150 px at 150 %
  width.SetValue(37);
  host.UpdateNow();
  const RECT& rc = host.Find(L"w")->GetWindowRect();
  EXPECT_EQ(rc.right - rc.left, 56);  // 37 dp at 150 %, rounded
}

// Null and childless parents give 0. Child indices start at 1, and the result is the number of
// children visited.
TEST(Helpers, ForEachChild) {
  ASSERT_NE(ProgramApp(), nullptr);
  EXPECT_EQ(soui::helper::ForEachChild(nullptr, [](unsigned, tk::SWindow*) {}), 0);
  tk::SWindow parent;
  EXPECT_EQ(soui::helper::ForEachChild(&parent, [](unsigned, tk::SWindow*) {}), 0);
  ASSERT_TRUE(parent.CreateChildren(L"<window name='a'/><window name='b'/><window name='c'/>"));
  std::vector<std::pair<unsigned, std::wstring>> seen;
  EXPECT_EQ(soui::helper::ForEachChild(
                &parent, [&](unsigned i, tk::SWindow* w) { seen.emplace_back(i, w->GetName()); }),
            3);
  std::vector<std::pair<unsigned, std::wstring>> expected{{1, L"a"}, {2, L"b"}, {3, L"c"}};
  EXPECT_EQ(seen, expected);
  // A child that goes during the walk is skipped and not counted.
  seen.clear();
  // Destroying child 3 while child 1 is visited leaves two visits and a count of 2, so the last
  // expected entry is dropped.
  EXPECT_EQ(soui::helper::ForEachChild(&parent,
                                       [&](unsigned i, tk::SWindow* w) {
                                         seen.emplace_back(i, w->GetName());
                                         if (i == 1)
                                           parent.DestroyChild(parent.GetChild(3));
                                       }),
            2);
  expected.pop_back();
  EXPECT_EQ(seen, expected);
}

TEST(Helpers, CenterWindowOver) {
  TestHost owner(L"<window name='target' pos='20,30' size='60,40'/>", 100, 100);
  TestHost dialog(L"", 0, 0);
  ASSERT_NE(owner.GetHwnd(), nullptr);
  ASSERT_NE(dialog.GetHwnd(), nullptr);
  // The target lies at {120,130,180,170} on the screen; the dialog is 200 x 130.
  struct Row {
    const char* name;
    int dx, dy, x, y;
  } rows[] = {
      {"centred", 0, 0, 50, 85},
      {"dx 10: 10 pixels left", 10, 0, 40, 85},
      {"dy -6: 6 pixels lower", 0, -6, 50, 91},
  };
  // The target's centre is at (150,150). Half the 200 x 130 dialog puts its top left at (50,85).
  // dx is subtracted from x and dy from y: dx 10 gives 40, and dy -6 gives 91.
  for (auto& r : rows) {
    soui::helper::CenterWindowOver(dialog.GetRoot(), owner.Find(L"target"), r.dx, r.dy);
    RECT wr;
    GetWindowRect(dialog.GetHwnd(), &wr);
    EXPECT_EQ(wr.left, r.x) << r.name;
    EXPECT_EQ(wr.top, r.y) << r.name;
    EXPECT_EQ(wr.right - wr.left, 200) << r.name;
  }
  // A dialog not laid out yet is centred by its window's size.
  TestHost fresh(L"", 0, 0, false);
  // Not laid out, so the root rectangle is empty; the centring must fall back to the 200 x 130
  // native window and still give (50,85).
  ASSERT_TRUE(IsRectEmpty(&fresh.GetRoot()->GetWindowRect()));
  soui::helper::CenterWindowOver(fresh.GetRoot(), owner.Find(L"target"), 0, 0);
  RECT wr;
  GetWindowRect(fresh.GetHwnd(), &wr);
  EXPECT_EQ(wr.left, 50);
  EXPECT_EQ(wr.top, 85);
  soui::helper::CenterWindowOver(nullptr, owner.Find(L"target"), 0, 0);  // nothing
  // A null target is also accepted, and nothing moves.
  soui::helper::CenterWindowOver(dialog.GetRoot(), nullptr, 0, 0);
}

// An HDROP of `paths` as the shell makes it: DROPFILES, then wide names,
// double-terminated. DragFinish frees it.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
  size_t chars = 2;  // the list's terminator, and room for an empty list's
  for (auto& p : paths)
    chars += p.size() + 1;
  // GHND memory is zero-initialised, so every name's terminator and the list's final terminator
  // are already in place, and only the characters are copied. For one path "C:\a.jpg" of 8
  // characters, 2 + 9 = 11 wide characters follow the header.
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  // pFiles is the offset of the first name from the start of the block; here the names start right
  // after the header.
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(files + 1);
  for (auto& p : paths) {
    std::copy(p.begin(), p.end(), text);
    // Skips the name and its zero terminator, which the zeroed memory already holds.
    text += p.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// The zone at (10,10), 100 x 60 with 5 px of padding, has its client area at x 15..105 and y
// 15..65. So (50,40) lies inside, (12,12) lies in the padding, and (150,100) lies outside. A drop
// hands on only its first path, as a one-element list.
TEST(Dropzone, KeepsTheFirstPathOfDropsInTheZone) {
  TestHost host(L"<window name='zone' pos='10,10' size='100,60' padding='5'/>");
  ASSERT_NE(host.GetHwnd(), nullptr);
  const std::wstring longPath = L"C:\\" + std::wstring(300, L'x') + L".jpg";
  struct Row {
    const char* name;
    std::vector<std::wstring> paths;
    POINT point;
    std::vector<std::vector<std::wstring>> expected;
  } rows[] = {
      {"one file", {L"C:\\a.jpg"}, {50, 40}, {{L"C:\\a.jpg"}}},
      {"three files: the first only",
       {L"C:\\a.jpg", L"C:\\b.png", L"C:\\c.jpg"},
       {50, 40},
       {{L"C:\\a.jpg"}}},
      {"outside the zone", {L"C:\\a.jpg"}, {150, 100}, {}},
      {"in the padding: outside the client area", {L"C:\\a.jpg"}, {12, 12}, {}},
      {"a long path is handed on whole", {longPath}, {50, 40}, {{longPath}}},
      {"no files", {}, {50, 40}, {}},
  };
  for (auto& r : rows) {
    std::vector<std::vector<std::wstring>> calls;
    soui::helper::Dropzone zone;
    zone.Init(host.GetHwnd(), host.Find(L"zone"),
              [&](const std::vector<std::wstring>& paths) { calls.push_back(paths); });
    // Feeds the handle straight to OnDrop with a point in host coordinates, standing in for a real
    // drag.
    zone.OnDrop(MakeDrop(r.paths), r.point);
    EXPECT_EQ(calls, r.expected) << r.name;
  }
  // Init must also mark the host window as one that accepts dropped files.
  EXPECT_NE(GetWindowLongW(host.GetHwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  // Before Init nothing is handed on; the same drop after Init is.
  std::vector<std::vector<std::wstring>> calls;
  soui::helper::Dropzone late;
  late.OnDrop(MakeDrop({L"C:\\a.jpg"}), {50, 40});
  late.Init(host.GetHwnd(), host.Find(L"zone"),
            [&](const std::vector<std::wstring>& paths) { calls.push_back(paths); });
  EXPECT_TRUE(calls.empty());
  late.OnDrop(MakeDrop({L"C:\\a.jpg"}), {50, 40});
  EXPECT_EQ(calls, std::vector<std::vector<std::wstring>>{{L"C:\\a.jpg"}});
}

// Checks that LoadImageToWindow shows either the file itself or a JPEG target, and reports the
// shown file's size and dimensions. On failure it must report 0 and -1 x -1 and leave the window's
// image alone.
TEST(ImageLoading, ShowsFilesAndReportsSizes) {
  ASSERT_NE(ProgramApp(), nullptr);
  const std::wstring jpeg = PortraitPath(L"frontal-plain-01-woman-white.jpg");
  const std::wstring png = PortraitPath(L"frontal-plain-03-glasses-lowres.png");
  const std::wstring other = PortraitPath(L"exif-orient3-frontal-plain-01.jpg");
  int jw = 0, jh = 0, pw = 0, ph = 0, ow = 0, oh = 0;
  uint64_t jsize = 0;
  ASSERT_TRUE(soui::helper::ReadImageInfo(jpeg, &jsize, &jw, &jh));
  EXPECT_EQ(jsize, GetFileSize64(jpeg));
  EXPECT_GT(jw, 0);
  ASSERT_TRUE(soui::helper::ReadImageInfo(png, nullptr, &pw, &ph));
  ASSERT_TRUE(soui::helper::ReadImageInfo(other, nullptr, &ow, &oh));

  // The file is deleted at once, so the PNG row's conversion must create the target itself.
  const std::wstring target = TempFilePath(L"lit");  // exists, empty
  DeleteFileW(target.c_str());
  // Filled with a different portrait, so a row that shows it reports that portrait's size (ow, oh)
  // instead of the source's: an existing target is used without converting again.
  const std::wstring existing = TempFilePath(L"lie");
  CopyFileW(other.c_str(), existing.c_str(), FALSE);
  const std::wstring notImage = TempFilePath(L"lin");
  { std::ofstream(std::filesystem::path(notImage)) << "not an image"; }

  struct Row {
    const char* name;
    std::wstring path, jpegTarget;
    std::wstring shown;  // "" for a failure
    int width, height;
  } rows[] = {
      {"the file itself", jpeg, L"", jpeg, jw, jh},
      {"a PNG converted to the JPEG target", png, target, target, pw, ph},
      {"an existing target is shown as it is", jpeg, existing, existing, ow, oh},
      {"a missing file", L"Z:/no/such/photo.jpg", L"", L"", -1, -1},
      {"not an image", notImage, L"", L"", -1, -1},
      {"a conversion that fails", L"Z:/no/such/photo.jpg", target + L".x.jpg", L"", -1, -1},
  };
  for (auto& r : rows) {
    tk::SImageWnd img;
    std::shared_ptr<tk::SBitmap> before = ProgramApp()->GetRenderFactory()->CreateBitmap();
    img.SetImage(before);
    // The values start at 99, so every row proves that the outputs are written, including the
    // failure values.
    uint64_t size = 99;
    int w = 99, h = 99;
    std::wstring shown =
        soui::helper::LoadImageToWindow(&img, r.path, r.jpegTarget, &size, &w, &h, 3);
    EXPECT_EQ(shown, r.shown) << r.name;
    EXPECT_EQ(w, r.width) << r.name;
    EXPECT_EQ(h, r.height) << r.name;
    if (r.shown.empty()) {
      EXPECT_EQ(size, 0u) << r.name;
      // The bitmap set before the call must be the one still shown after a failure.
      EXPECT_EQ(img.GetImage(), before) << r.name << ": the image stays";
    } else {
      EXPECT_EQ(size, GetFileSize64(r.shown)) << r.name;
      ASSERT_NE(img.GetImage(), nullptr);
      EXPECT_EQ(img.GetImage()->Width(), r.width) << r.name;
    }
  }
  // Without a window nothing is loaded, and the result is empty.
  EXPECT_TRUE(
      soui::helper::LoadImageToWindow(nullptr, jpeg, L"", nullptr, nullptr, nullptr, 3).empty());
  uint64_t size = 5;
  int w = 5, h = 5;
  // ReadImageInfo's failure also overwrites its outputs: size 0, width and height -1.
  EXPECT_FALSE(soui::helper::ReadImageInfo(notImage, &size, &w, &h));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  DeleteFileW(target.c_str());
  DeleteFileW(existing.c_str());
  DeleteFileW(notImage.c_str());
}

}  // namespace
