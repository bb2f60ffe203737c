// Applying a specification and processing, and the size edits, on the real
// main window: the engines, the loader stand-in and a ready engine component
// are put beside this executable, so a run goes through the real chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "dialog_finder.h"
#include "engine/engine_archive.h"
#include "engine/units.h"
#include "installed_engines.h"
#include "message_pump.h"
#include "program_app.h"
#include "run_later.h"
#include "temp_folder.h"
#include "toolkit/combo_dropdown.h"
#include "toolkit/combobox.h"
#include "toolkit/image_wnd.h"
#include "toolkit/listbox.h"
#include "toolkit/units.h"
#include "ui/global_message.h"
#include "ui/loading.h"
#include "ui/main_window.h"
#include "ui/singleton.h"
#include "ui/specification.h"
#include "ui/task_message.h"
#include "ui/vemo_tips.h"
#include "ui_named_ids.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kPortrait[] = L"" LUMIDOR_PORTRAITS_DIR L"/frontal-plain-02-man-suit-grey.jpg";

// The loader stand-in and a component it reports ready, beside the engines.
// The loader stays loaded until the process ends, and so stays in this
// executable's own folder.
class ReadyEngines {
 public:
  ReadyEngines() {
    std::error_code ignored;
    fs::copy_file(fs::path(L"" LUMIDOR_DEPEND), fs::path(GetExeDir()) / L"nyro_depend.dll",
                  fs::copy_options::overwrite_existing, ignored);
    engines_.MarkComponentInstalled();
  }
  bool Complete() const { return engines_.Complete(); }

 private:
  InstalledEngines engines_;
};

class MainProcess : public testing::Test {
 protected:
  static void SetUpTestSuite() { engines_ = new ReadyEngines(); }
  static void TearDownTestSuite() {
    delete engines_;
    engines_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(engines_->Complete()) << "engine executables not built";
    ASSERT_NE(ProgramApp(), nullptr);
    window_ = std::make_unique<ux::Main>();
    hwnd_ = window_->Create(nullptr);
    ASSERT_NE(hwnd_, nullptr);
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(window_->initialised);
    ASSERT_FALSE(window_->catalogue.empty());
    ASSERT_FALSE(window_->catalogue[0].specs.empty());
    // A work folder of the test's own: nothing left by an earlier run is taken
    // for a finished step.
    window_->photoSession.workDir = work_.Path();
  }
  TempFolder work_;
  void TearDown() override {
    CancelPendingCalls();
    if (IsWindow(hwnd_))
      window_->DestroyWindow();
    PumpMessages(50);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  void OpenPhoto() {
    window_->OpenPhotos({kPortrait});
    ASSERT_FALSE(window_->photoSession.results.sourcePath.empty());
    ASSERT_EQ(window_->photoInfo.width, 512u);
  }
  // The first tile, carrying `spec`.
  tk::SWindow* Tile(const Spec& spec) {
    window_->catalogue[0].specs[0] = spec;
    return window_->GetRoot()->FindChildByName(L"rb_spec_0_0");
  }
  void ClickTile(const Spec& spec) {
    tk::SWindow* tile = Tile(spec);
    ASSERT_NE(tile, nullptr);
    tile->FireCommand();
  }
  void ClickSwatch(const wchar_t* key) {
    tk::SWindow* swatch = window_->GetRoot()->FindChildByName(std::wstring(L"rb_bgc_") + key);
    ASSERT_NE(swatch, nullptr);
    swatch->FireCommand();
  }
  void Preview() { window_->GetRoot()->FindChildByID(ux::id::btn_preview)->FireCommand(); }
  // The pixel size of the image the preview shows; 0 x 0 without one.
  SIZE Shown() {
    auto* preview = window_->Get<tk::SImageWnd>(ux::id::img_preview);
    const auto& image = preview ? preview->GetImage() : nullptr;
    return image ? SIZE{image->Width(), image->Height()} : SIZE{0, 0};
  }
  // Closes the toasts left open; the texts they showed, oldest first.
  std::vector<std::wstring> CloseToasts() {
    std::vector<std::wstring> texts;
    for (ux::Message* toast : SingletonT<ux::GlobalMessage>::self().toasts) {
      texts.push_back(toast->text);
      toast->DestroyWindow();
    }
    PumpMessages(50);
    return texts;
  }
  StepResult& Current() { return window_->photoSession.results.current; }
  std::wstring Text(int id) { return window_->GetText(id); }

  static ReadyEngines* engines_;
  std::unique_ptr<ux::Main> window_;
  HWND hwnd_ = nullptr;
};

ReadyEngines* MainProcess::engines_ = nullptr;

Spec WhiteSpec() {
  Spec spec;
  spec.name = L"一寸";
  spec.id = 7001;
  spec.bgc = L"ffffff";
  spec.width = 295;
  spec.height = 413;
  return spec;
}

Spec StampedSpec() {
  Spec spec = WhiteSpec();
  spec.method = 105;
  return spec;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(MainProcess, TileWithoutAPhotoShowsTheToastAndRunsNothing) {
  ux::GlobalMessage& toasts = SingletonT<ux::GlobalMessage>::self();
  const size_t before = toasts.toasts.size();
  ClickTile(WhiteSpec());
  ASSERT_EQ(toasts.toasts.size(), before + 1);
  EXPECT_EQ(toasts.toasts.back()->text, L"先打开照片再操作吧");
  EXPECT_EQ(window_->specRadio.checkedKey, L"rb_spec_0_0");
  EXPECT_EQ(window_->colorRadio.checkedKey, L"rb_bgc_ffffff");
  EXPECT_EQ(Text(ux::id::ed_width), L"295");
  EXPECT_EQ(Text(ux::id::ed_height), L"413");
  const RequestSet& applied = window_->photoSession.engine.applied;
  EXPECT_EQ(applied.crop.width, 295u) << "the settings are applied all the same";
  EXPECT_EQ(applied.background.colour, L"ffffff");
  EXPECT_TRUE(Current().path.empty());
  EXPECT_EQ(window_->photoSession.engine.status.load(), kStatusUnset);
  toasts.toasts.back()->DestroyWindow();
  PumpMessages(50);
}

TEST_F(MainProcess, ChoicesRunTheChainAndShowTheResult) {
  OpenPhoto();
  struct Row {
    const char* name;
    std::function<void()> act;
    bool runs;
    const wchar_t* resultTail;  // of the current result's path
    const wchar_t* title;
  } rows[] = {
      {"a tile with a white background", [&] { ClickTile(WhiteSpec()); }, true,
       L"_bgc_295_413_0_0_ffffff_50.jpg", L"一寸"},
      {"the same tile again runs nothing", [&] { ClickTile(WhiteSpec()); }, false, nullptr,
       nullptr},
      {"no background ends after cropping", [&] { ClickSwatch(L"transparent"); }, true,
       L"_crop_295_413_0.png", L"* 一寸"},
      {"a colour click runs", [&] { ClickSwatch(L"638cce"); }, true,
       L"_bgc_295_413_0_0_638cce_50.jpg", L"* 一寸"},
      {"the same colour again runs too", [&] { ClickSwatch(L"638cce"); }, true,
       L"_bgc_295_413_0_0_638cce_50.jpg", L"* 一寸"},
      {"preview with nothing changed runs nothing", [&] { Preview(); }, false, nullptr, nullptr},
      {"an edit's request with nothing changed runs nothing",
       [&] { SendMessageW(hwnd_, UM_PROCESS, 1, 0); }, false, nullptr, nullptr},
      {"a forced request runs", [&] { SendMessageW(hwnd_, UM_REPROCESS, 1, 0); }, true,
       L"_bgc_295_413_0_0_638cce_50.jpg", L"* 一寸"},
      {"a stamped specification runs the stamp too", [&] { ClickTile(StampedSpec()); }, true,
       L"_vidp_295_413_0_0_ffffff_50_105.jpg", L"一寸"},
  };
  for (const Row& r : rows) {
    Current() = {L"marker", 1};
    r.act();
    if (!r.runs) {
      EXPECT_EQ(Current().path, L"marker") << r.name;
      continue;
    }
    EXPECT_TRUE(EndsWith(Current().path, r.resultTail))
        << r.name << ": " << testing::PrintToString(Current().path);
    EXPECT_GT(Current().fileSize, 0u) << r.name;
    auto* preview = window_->Get<tk::SImageWnd>(ux::id::img_preview);
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview->GetImage(), nullptr) << r.name;
    EXPECT_TRUE(window_->Get(ux::id::tx_spec)->IsVisible()) << r.name;
    EXPECT_EQ(Text(ux::id::tx_spec), r.title) << r.name;
    EXPECT_EQ(Text(ux::id::tx_xsize), L"25×35mm") << r.name;
  }
}

// The bad examples the photo-requirements dialog shows.
std::vector<std::wstring> ShownBadExamples(ux::Specification& d) {
  std::vector<std::wstring> shown;
  const std::pair<int, const wchar_t*> examples[] = {{ux::id::bad_no_person, L"no person"},
                                                     {ux::id::bad_covered, L"covered"},
                                                     {ux::id::bad_blurred, L"blurred"},
                                                     {ux::id::bad_tilted, L"tilted"}};
  for (const auto& [control, name] : examples)
    if (d.GetRoot()->FindChildByID(control)->IsVisible(true))
      shown.push_back(name);
  return shown;
}

// What a failed run shows: the photo-requirements dialog with the reasons
// that hold, a refusal that says what is wrong with no retry, or the tips.
TEST_F(MainProcess, FailuresAreNamedInADialog) {
  OpenPhoto();
  ClickTile(WhiteSpec());  // the matting output is there from now on
  ASSERT_GT(Current().fileSize, 0u);
  const std::vector<std::wstring> allBad{L"no person", L"covered", L"blurred", L"tilted"};
  struct Row {
    const char* name;
    const wchar_t* engineMode;
    std::uint32_t width;            // a new crop size makes the crop run again
    bool requirements;              // the photo-requirements dialog, not the tips
    std::vector<std::wstring> bad;  // its bad examples
    const wchar_t* text;            // of the tips; null: no tips
  } rows[] = {
      {"the crop fails without saying why", L"fail", 300, true, allBad, nullptr},
      {"no face found", L"fail=no face found", 302, true, {L"no person"}, nullptr},
      {"the frame cannot hold the chin",
       L"fail=the photo cannot be framed at this size: the chin is cut off",
       303,
       false,
       {},
       L"照片无法裁成 303×413 像素：下巴被截去了。请更换照片或选择其他尺寸。"},
      {"the frame needs two people",
       L"fail=the photo cannot be framed at this size: it needs two people",
       304,
       false,
       {},
       L"照片无法裁成 304×413 像素：需要两人合照，照片中只有一人。请更换照片或选择其他尺寸。"},
      {"a cancel is only reported", L"hang", 301, false, {}, nullptr},
  };
  for (const Row& r : rows) {
    EngineTestSwitch mode(r.engineMode);
    bool requirementsSeen = false;
    std::vector<std::wstring> bad;
    std::wstring tipsText, tipsButton;
    WhenDialogOpens<ux::Specification>([&](ux::Specification& d) {
      requirementsSeen = true;
      d.UpdateNow();
      bad = ShownBadExamples(d);
      d.Close();
    });
    if (!r.requirements && !r.text)
      WhenDialogOpens<ux::Loading>([](ux::Loading& d) { d.Cancel(); });
    WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
      tipsText = d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText();
      tipsButton = d.GetRoot()->FindChildByID(ux::id::btn1)->GetWindowText();
      d.GetRoot()->FindChildByID(ux::id::btn1)->FireCommand();
    });
    Spec spec = WhiteSpec();
    spec.width = r.width;
    ClickTile(spec);
    CancelPendingCalls();
    EXPECT_EQ(requirementsSeen, r.requirements) << r.name;
    EXPECT_EQ(bad, r.bad) << r.name;
    EXPECT_EQ(tipsText, r.text ? r.text : L"") << r.name;
    if (r.text) {
      EXPECT_EQ(tipsButton, L"我知道了") << r.name;
      MSG retry;
      EXPECT_FALSE(PeekMessageW(&retry, hwnd_, UM_REPROCESS, UM_REPROCESS, PM_REMOVE))
          << r.name << ": a retry that cannot succeed";
    }
    EXPECT_TRUE(Current().path.empty()) << r.name;
    EXPECT_FALSE(window_->Get(ux::id::tx_spec)->IsVisible()) << r.name;
    // Nothing of the run is shown: the preview holds the photo as opened.
    EXPECT_EQ(Shown().cx, 512) << r.name;
    EXPECT_EQ(Shown().cy, 678) << r.name;
    EXPECT_EQ(Text(ux::id::tx_xsize), L"43×57mm") << r.name;
  }
}

// The real crop refuses a photo cut at the chin for a size that needs it:
// the refusal says what the frame needs, and offers no retry.
TEST_F(MainProcess, APhotoThatCannotBeFramedIsToldWhatTheFrameNeeds) {
  window_->OpenPhotos({L"" LUMIDOR_PORTRAITS_DIR L"/tight-02-woman-white-cropped.jpg"});
  ASSERT_FALSE(window_->photoSession.results.sourcePath.empty());
  bool requirementsSeen = false;
  std::wstring tipsText;
  WhenDialogOpens<ux::Specification>([&](ux::Specification& d) {
    requirementsSeen = true;
    d.Close();
  });
  WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
    tipsText = d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText();
    d.GetRoot()->FindChildByID(ux::id::btn1)->FireCommand();
  });
  ClickTile(WhiteSpec());
  CancelPendingCalls();
  EXPECT_FALSE(requirementsSeen);
  EXPECT_EQ(tipsText.rfind(L"照片无法裁成 295×413 像素：", 0), 0u)
      << testing::PrintToString(tipsText);
  EXPECT_EQ(window_->photoSession.engine.status.load(), 8);
  MSG retry;
  EXPECT_FALSE(PeekMessageW(&retry, hwnd_, UM_REPROCESS, UM_REPROCESS, PM_REMOVE));
  EXPECT_TRUE(Current().path.empty());
}

// A save after a refusal tells the refusal again, as it was told, with no
// retry: the same settings would meet it once more.
TEST_F(MainProcess, ASaveAfterARefusalTellsItAgain) {
  window_->OpenPhotos({L"" LUMIDOR_PORTRAITS_DIR L"/tight-02-woman-white-cropped.jpg"});
  ASSERT_FALSE(window_->photoSession.results.sourcePath.empty());
  std::vector<std::pair<std::wstring, std::wstring>> told;  // text, button
  auto answer = [&](ux::old::VemoTips& d) {
    told.emplace_back(d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText(),
                      d.GetRoot()->FindChildByID(ux::id::btn1)->GetWindowText());
    d.GetRoot()->FindChildByID(ux::id::btn1)->FireCommand();
  };
  WhenDialogOpens<ux::old::VemoTips>(answer);
  ClickTile(WhiteSpec());
  CancelPendingCalls();
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(told[0].first.rfind(L"照片无法裁成 295×413 像素：", 0), 0u)
      << testing::PrintToString(told[0].first);
  WhenDialogOpens<ux::old::VemoTips>(answer);
  window_->Save(true);
  CancelPendingCalls();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], told[0]);
  EXPECT_EQ(told[1].second, L"我知道了");
  MSG retry;
  for (UINT request : {UM_REPROCESS, UM_SAVE, UM_PROCESS})
    EXPECT_FALSE(PeekMessageW(&retry, hwnd_, request, request, PM_REMOVE)) << request;
}

// A file that fails to open leaves the photo that was open as it was: its
// result, its settings and the preview.
TEST_F(MainProcess, AFailedOpenKeepsThePhotoAndItsResult) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  const StepResult result = Current();
  ASSERT_FALSE(result.path.empty());
  const std::wstring source = window_->photoSession.results.sourcePath;
  const std::wstring notImage = work_.Path() + L"\\not_a_photo.jpg";
  std::ofstream(notImage.c_str()) << "this is not a photo";
  std::wstring told;
  WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
    told = d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText();
    d.Close();
  });
  window_->OpenPhotos({notImage});
  CancelPendingCalls();
  EXPECT_EQ(told, L"not_a_photo.jpg：加载图片失败(0x132)，请稍后重试或者联系客服帮您处理。");
  EXPECT_EQ(window_->photoSession.results.sourcePath, source);
  EXPECT_EQ(Current().path, result.path);
  EXPECT_EQ(Shown().cx, 295);
  EXPECT_EQ(Shown().cy, 413);
  EXPECT_EQ(window_->specRadio.checkedKey, L"rb_spec_0_0");
  EXPECT_EQ(window_->photoSession.engine.applied.background.colour, L"ffffff");
  EXPECT_EQ(Text(ux::id::ed_width), L"295");
  EXPECT_FALSE(window_->Get(ux::id::box_dropzone)->IsVisible());
  // Nothing is due: the result stays the settings' result.
  Current() = {L"marker", 1};
  Preview();
  EXPECT_EQ(Current().path, L"marker");
}

TEST_F(MainProcess, AMattingFailureOffersARetry) {
  OpenPhoto();
  // Earlier runs left this photo's matting output in the work folder.
  DeleteFileW((window_->photoSession.results.basePath + L"_hm.png").c_str());
  EngineTestSwitch mode(L"fail");
  std::wstring message;
  WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
    message = d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText();
    d.GetRoot()->FindChildByID(ux::id::btn1)->FireCommand();  // "立即重试"
  });
  Spec spec = WhiteSpec();
  spec.bgc = L"d74532";  // nothing of this photo is cached for this colour
  ClickTile(spec);
  CancelPendingCalls();
  EXPECT_EQ(message, L"很抱歉，智能抠图失败(0x4)，建议您重试或者联系客服帮您处理。");
  MSG retry;
  EXPECT_TRUE(PeekMessageW(&retry, hwnd_, UM_REPROCESS, UM_REPROCESS, PM_REMOVE));
  EXPECT_EQ(retry.wParam, 1u);
  EXPECT_TRUE(Current().path.empty());
}

// A result that the engine reports as made but that cannot be shown is a
// failure: it is named, nothing of it is kept for a save, and its file goes,
// so that "立即重试", pressed with the mouse, makes it again.
TEST_F(MainProcess, AResultThatCannotBeShownIsAFailureAndTheRetryMakesItAgain) {
  OpenPhoto();
  // The resize finds a file of its name and takes it as done.
  const std::wstring planted = window_->photoSession.results.basePath + L"_jcrop_512_678_50.jpg";
  std::ofstream(fs::path(planted)) << "not a photo";
  std::vector<std::wstring> messages;
  std::function<void(ux::old::VemoTips&)> answer = [&](ux::old::VemoTips& d) {
    messages.push_back(d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText());
    if (messages.size() > 1) {
      d.Close();  // the retry failed again
      return;
    }
    d.UpdateNow();
    ClickAt(d.GetHwnd(), d.GetRoot()->FindChildByID(ux::id::btn1)->GetWindowRect());  // "立即重试"
    WhenDialogOpens<ux::old::VemoTips>(answer);
  };
  WhenDialogOpens<ux::old::VemoTips>(answer);
  Preview();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], L"很抱歉，操作失败(0x255)，建议您重试或者联系客服帮您处理。");
  EXPECT_TRUE(Current().path.empty());
  EXPECT_EQ(window_->lastRun, ux::RunOutcome::Failed);
  EXPECT_FALSE(window_->Get(ux::id::tx_spec)->IsVisible());
  PumpMessages(300);  // the retry arrives as UM_REPROCESS and runs
  CancelPendingCalls();
  EXPECT_EQ(messages.size(), 1u) << "the retry did not fail";
  EXPECT_EQ(window_->lastRun, ux::RunOutcome::Succeeded);
  EXPECT_EQ(Current().path, planted);
  EXPECT_EQ(Shown().cx, 512);
  DeleteFileW(planted.c_str());
}

// "palette" names the colour dialog, not a colour: a specification that
// gives it as its colour opens no dialog and asks for no background.
TEST_F(MainProcess, APaletteColourOnATileIsNoColour) {
  OpenPhoto();
  Spec spec = WhiteSpec();
  spec.bgc = L"palette";
  bool tipsSeen = false;
  WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
    tipsSeen = true;
    d.Close();
  });
  // The colour dialog, should one open, is cancelled.
  DialogAnswerer colourDialog([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  ClickTile(spec);
  CancelPendingCalls();
  EXPECT_FALSE(colourDialog.Finish()) << "no colour dialog";
  EXPECT_FALSE(tipsSeen) << "no failure";
  EXPECT_TRUE(window_->photoSession.engine.applied.background.colour.empty());
  EXPECT_TRUE(window_->colorRadio.checkedKey.empty());
  EXPECT_TRUE(EndsWith(Current().path, L"_jcrop_295_413_50.jpg"))
      << testing::PrintToString(Current().path);
  EXPECT_EQ(Text(ux::id::tx_spec), L"一寸") << "the specification is met";
}

// The size edits: what a committed text stores and shows.
class MainSizeEdits : public MainProcess {
 protected:
  void SetUp() override {
    MainProcess::SetUp();
    // The pointer rests on the preview: a commit asks for processing.
    PointAt(ux::id::img_preview);
  }
  void PointAt(int control) {
    window_->UpdateNow();
    const RECT& rc = window_->GetRoot()->FindChildByID(control)->GetWindowRect();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(hwnd_, &pt);
    SetCursorPos(pt.x, pt.y);
  }
  void SetUnit(int combo, int item) { window_->Get<tk::SComboBox>(combo)->SetCurSel(item); }
  // Chooses an item of a drop-down list with the mouse: a click opens the
  // list, a click on the item chooses it.
  void Choose(int combo, int item) {
    ClickOn(combo);
    tk::SComboDropDown* list = window_->Get<tk::SComboBox>(combo)->GetDropDown();
    ASSERT_NE(list, nullptr);
    list->UpdateNow();
    ClickAt(list->GetHwnd(), list->GetList()->GetItemRect(item));
    PumpMessages(50);
    ASSERT_EQ(window_->GetCurSel(combo), item);
  }
  // Empties the focused edit with the keyboard and types `text`.
  void Retype(const std::wstring& text) {
    Key(VK_END);
    for (int i = 0; i < 6; ++i)
      Key(VK_BACK);
    Type(text);
  }
  // The pointer moves onto a control and the left button goes down and up:
  // at its centre, or for an edit near its left end (clear of what it holds).
  void ClickOn(int control) {
    PointAt(control);
    RECT rc = window_->GetRoot()->FindChildByID(control)->GetWindowRect();
    if (control == ux::id::ed_width || control == ux::id::ed_height ||
        control == ux::id::ed_filesize)
      rc.right = rc.left + 24;
    ClickAt(hwnd_, rc);
  }
  void Key(UINT key) { SendMessageW(hwnd_, WM_KEYDOWN, key, 0); }
  void Type(const std::wstring& text) {
    for (wchar_t c : text)
      SendMessageW(hwnd_, WM_CHAR, c, 0);
  }
  bool ProcessingAskedFor() {
    MSG msg;
    return PeekMessageW(&msg, hwnd_, UM_PROCESS, UM_PROCESS, PM_REMOVE) != 0;
  }
  // Types `text` into the edit and leaves it; true when processing was asked for.
  bool Commit(int edit, const std::wstring& text) {
    tk::SWindow* box = window_->Get(edit);
    window_->SetFocus(box);
    box->SetWindowText(text);
    window_->SetFocus(nullptr);
    MSG msg;
    return PeekMessageW(&msg, hwnd_, UM_PROCESS, UM_PROCESS, PM_REMOVE) != 0;
  }
  RequestSet& Settings() { return window_->photoSession.engine.settings; }
};

TEST_F(MainSizeEdits, CommittedTextsAreReadInTheirUnit) {
  struct Row {
    const char* name;
    int edit;
    int unit;  // of cb_dimension or cb_filesize_unit
    const wchar_t* text;
    std::uint64_t stored;
    const wchar_t* shown;
    bool requested;
  } rows[] = {
      {"pixels", ux::id::ed_width, 0, L"600", 600, L"600", true},
      {"millimetres", ux::id::ed_height, 1, L"35", 413, L"35", true},
      {"millimetres are whole", ux::id::ed_height, 1, L"24.7", 283, L"24", true},
      {"zero is not taken", ux::id::ed_width, 0, L"0", 295, L"295", true},
      {"not a number", ux::id::ed_width, 0, L"abc", 295, L"abc", false},
      {"empty", ux::id::ed_width, 0, L"", 295, L"", false},
      {"infinite", ux::id::ed_width, 0, L"inf", 295, L"inf", false},
      {"beyond any side", ux::id::ed_width, 0, L"1e40", 295, L"295", true},
      {"millimetres beyond 9999 pixels", ux::id::ed_width, 1, L"847", 295, L"25", true},
      {"846 millimetres", ux::id::ed_width, 1, L"846", 9992, L"846", true},
      {"KB", ux::id::ed_filesize, 0, L"120", 120, L"120", true},
      {"MB", ux::id::ed_filesize, 1, L"1.5", 1536, L"1.5", true},
      {"MB: the whole KB within", ux::id::ed_filesize, 1, L"0.49", 501, L"0.49", true},
      {"less than a KB is not taken", ux::id::ed_filesize, 1, L"0.0001", 50, L"0.049", true},
  };
  for (const Row& r : rows) {
    Settings().crop.width = 295;
    Settings().crop.height = 295;
    Settings().background.sizeLimitKb = 50;
    const bool size = r.edit != ux::id::ed_filesize;
    SetUnit(size ? ux::id::cb_dimension : ux::id::cb_filesize_unit, r.unit);
    EXPECT_EQ(Commit(r.edit, r.text), r.requested) << r.name;
    const std::uint64_t stored = r.edit == ux::id::ed_width    ? Settings().crop.width
                                 : r.edit == ux::id::ed_height ? Settings().crop.height
                                                               : Settings().background.sizeLimitKb;
    EXPECT_EQ(stored, r.stored) << r.name;
    EXPECT_EQ(Text(r.edit), r.shown) << r.name;
    SetUnit(ux::id::cb_dimension, 0);
    SetUnit(ux::id::cb_filesize_unit, 0);
  }
  // A value that is not taken is told.
  const std::vector<std::wstring> told = CloseToasts();
  for (const wchar_t* text : {L"宽和高须在 1 到 9999 像素（846 毫米）之间", L"期望大小至少为 1 KB"})
    EXPECT_NE(std::find(told.begin(), told.end(), text), told.end())
        << testing::PrintToString(std::wstring(text));
}

// Typed with the keyboard: the edits take digits and one decimal point, read
// as typed and cut to whole units. Left, the edit shows what a run uses.
TEST_F(MainSizeEdits, TypingTakesWhatTheUnitNeeds) {
  struct Row {
    const char* name;
    int edit;
    int unit;
    const wchar_t* typed;
    const wchar_t* shown;  // before the edit is left
    std::uint64_t stored;
    const wchar_t* left;  // shown after it is left
  } rows[] = {
      {"half a MB", ux::id::ed_filesize, 1, L"0.5", L"0.5", 512, L"0.5"},
      {"one point only", ux::id::ed_filesize, 1, L"1.2.5", L"1.25", 1280, L"1.25"},
      {"KB", ux::id::ed_filesize, 0, L"120", L"120", 120, L"120"},
      {"KB: a decimal cut to whole KB", ux::id::ed_filesize, 0, L"20.5", L"20.5", 20, L"20"},
      {"KB: less than one is not taken", ux::id::ed_filesize, 0, L"0.5", L"0.5", 50, L"50"},
      {"a hundred MB", ux::id::ed_filesize, 1, L"100", L"100", 102400, L"100"},
      {"pixels are whole", ux::id::ed_width, 0, L"30.5", L"30.5", 30, L"30"},
      {"millimetres are whole", ux::id::ed_width, 1, L"25.7", L"25.7", 295, L"25"},
      {"millimetres beyond 9999 pixels", ux::id::ed_width, 1, L"900", L"900", 600, L"51"},
  };
  for (const Row& r : rows) {
    Settings().crop.width = 600;
    Settings().background.sizeLimitKb = 50;
    const bool size = r.edit != ux::id::ed_filesize;
    const int combo = size ? ux::id::cb_dimension : ux::id::cb_filesize_unit;
    if (window_->GetCurSel(combo) != r.unit)
      Choose(combo, r.unit);
    ClickOn(r.edit);
    ASSERT_EQ(window_->GetFocus(), window_->Get(r.edit)) << r.name;
    Retype(r.typed);
    EXPECT_EQ(Text(r.edit), r.shown) << r.name;
    ClickOn(ux::id::box_first);  // the edit is left
    EXPECT_TRUE(ProcessingAskedFor()) << r.name;
    EXPECT_EQ(size ? Settings().crop.width : Settings().background.sizeLimitKb, r.stored) << r.name;
    EXPECT_EQ(Text(r.edit), r.left) << r.name;
    SetUnit(ux::id::cb_dimension, 0);
    SetUnit(ux::id::cb_filesize_unit, 0);
  }
  CloseToasts();
}

// A value shown in another unit and left without typing keeps what it
// showed: the limit, the size and with them the stamp stay, and nothing runs.
TEST_F(MainSizeEdits, ShownValuesReadBackUnchanged) {
  OpenPhoto();
  Spec spec = StampedSpec();
  spec.width = 300;    // 25 mm, which is 295 px
  spec.filesize = 42;  // shown in MB as 0.042, which read would be 43 KB
  ClickTile(spec);
  ASSERT_FALSE(Current().path.empty());
  struct Row {
    const char* name;
    int combo, edit;
    const wchar_t* shown;
  } rows[] = {
      {"42 KB in MB", ux::id::cb_filesize_unit, ux::id::ed_filesize, L"0.042"},
      {"300 px in mm", ux::id::cb_dimension, ux::id::ed_width, L"25"},
  };
  for (const Row& r : rows) {
    SetUnit(r.combo, 1);
    EXPECT_EQ(Text(r.edit), r.shown) << r.name;
    ClickOn(r.edit);
    ClickOn(ux::id::box_first);  // the edit is left
    EXPECT_EQ(Settings().background.sizeLimitKb, 42u) << r.name;
    EXPECT_EQ(Settings().crop.width, 300u) << r.name;
    EXPECT_EQ(Settings().stamp.selector, 105u) << r.name;
    EXPECT_EQ(Text(r.edit), r.shown) << r.name;
    Current() = {L"marker", 1};
    ASSERT_TRUE(ProcessingAskedFor()) << r.name;
    SendMessageW(hwnd_, UM_PROCESS, 1, 0);
    EXPECT_EQ(Current().path, L"marker") << r.name << ": nothing to run";
    EXPECT_EQ(Text(ux::id::tx_spec), L"一寸") << r.name;
    SetUnit(r.combo, 0);
  }
}

TEST_F(MainSizeEdits, UnitChangesShowTheSettingsAgain) {
  struct Row {
    const char* name;
    int combo, item;
    std::uint32_t width;
    std::uint64_t limitKb;
    int edit;
    const wchar_t* shown;
  } rows[] = {
      {"600 px in mm", ux::id::cb_dimension, 1, 600, 50, ux::id::ed_width, L"51"},
      {"295 px in mm", ux::id::cb_dimension, 1, 295, 50, ux::id::ed_width, L"25"},
      {"back to pixels", ux::id::cb_dimension, 0, 295, 50, ux::id::ed_width, L"295"},
      {"50 KB in MB", ux::id::cb_filesize_unit, 1, 295, 50, ux::id::ed_filesize, L"0.049"},
      {"1536 KB in MB", ux::id::cb_filesize_unit, 1, 295, 1536, ux::id::ed_filesize, L"1.5"},
      {"102400 KB in MB", ux::id::cb_filesize_unit, 1, 295, 102400, ux::id::ed_filesize, L"100"},
      {"1280 KB in MB", ux::id::cb_filesize_unit, 1, 295, 1280, ux::id::ed_filesize, L"1.25"},
      {"500 KB in MB: not below it", ux::id::cb_filesize_unit, 1, 295, 500, ux::id::ed_filesize,
       L"0.489"},
      {"back to KB", ux::id::cb_filesize_unit, 0, 295, 50, ux::id::ed_filesize, L"50"},
  };
  for (const Row& r : rows) {
    Settings().crop.width = r.width;
    Settings().background.sizeLimitKb = r.limitKb;
    // From the other item, so that the selection changes.
    window_->Get<tk::SComboBox>(r.combo)->SetCurSel(1 - r.item);
    SetUnit(r.combo, r.item);
    EXPECT_EQ(Text(r.edit), r.shown) << r.name;
  }
}

TEST_F(MainSizeEdits, WherePointerRestsDecidesTheRequest) {
  struct Row {
    const char* name;
    int control;
    bool requested, pending;
  } rows[] = {
      {"the preview", ux::id::img_preview, true, false},
      {"another edit", ux::id::ed_height, false, false},
      {"the unit", ux::id::cb_dimension, false, false},
      {"the tiles", ux::id::box_spec, false, false},
      {"the save button", ux::id::btn_save, false, true},
  };
  for (const Row& r : rows) {
    window_->savePending = false;
    PointAt(r.control);
    EXPECT_EQ(Commit(ux::id::ed_width, L"300"), r.requested) << r.name;
    EXPECT_EQ(window_->savePending, r.pending) << r.name;
  }
}

// Enter asks for processing wherever the pointer happens to rest.
TEST_F(MainSizeEdits, EnterAsksForProcessingWhereverThePointerRests) {
  for (int control :
       {ux::id::box_spec, ux::id::ed_height, ux::id::cb_dimension, ux::id::btn_save}) {
    window_->savePending = false;
    ClickOn(ux::id::ed_width);
    Retype(L"300");
    PointAt(control);
    Key(VK_RETURN);
    EXPECT_NE(window_->GetFocus(), window_->Get(ux::id::ed_width)) << control;
    EXPECT_TRUE(ProcessingAskedFor()) << control;
    EXPECT_FALSE(window_->savePending) << control;
  }
}

TEST_F(MainSizeEdits, EnterCommitsAndTheStampFollowsTheSpecification) {
  Spec spec = WhiteSpec();
  spec.method = 105;
  ClickTile(spec);
  ASSERT_EQ(Settings().stamp.selector, 105u);
  struct Row {
    const char* name;
    const wchar_t* text;
    std::uint32_t selector;
  } rows[] = {
      {"away from the specification", L"300", 0},
      {"back to it", L"295", 105},
  };
  for (const Row& r : rows) {
    tk::SWindow* edit = window_->Get(ux::id::ed_width);
    window_->SetFocus(edit);
    edit->SetWindowText(r.text);
    SendMessageW(hwnd_, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_NE(window_->GetFocus(), edit) << r.name;
    EXPECT_EQ(Settings().stamp.selector, r.selector) << r.name;
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, hwnd_, UM_PROCESS, UM_PROCESS, PM_REMOVE)) << r.name;
  }
  for (ux::Message* toast : SingletonT<ux::GlobalMessage>::self().toasts)
    toast->DestroyWindow();
  PumpMessages(50);
}

// From the moment a photo is opened, the file-size edit shows the limit a
// run without a specification uses, in either unit, and the run uses it.
TEST_F(MainSizeEdits, WithoutColourTheRunUsesTheLimitTheEditShows) {
  struct Row {
    const char* name;
    const wchar_t* photo;
    const wchar_t *kb, *mb;
    const wchar_t* resultTail;
    std::uint64_t limitKb;
  } rows[] = {
      {"a photo of 512 x 678", L"frontal-plain-02-man-suit-grey.jpg", L"50", L"0.049",
       L"_jcrop_512_678_50.jpg", 50},
      {"a side of 1500 pixels or more", L"frontal-plain-04-grimace-bw.jpg", L"100", L"0.098",
       L"_jcrop_1280_1920_100.jpg", 100},
  };
  for (const Row& r : rows) {
    window_->OpenPhotos({std::wstring(L"" LUMIDOR_PORTRAITS_DIR L"/") + r.photo});
    ASSERT_FALSE(window_->photoSession.results.sourcePath.empty()) << r.name;
    EXPECT_EQ(Text(ux::id::ed_filesize), r.kb) << r.name;
    Choose(ux::id::cb_filesize_unit, 1);
    EXPECT_EQ(Text(ux::id::ed_filesize), r.mb) << r.name;
    ClickOn(ux::id::btn_preview);
    EXPECT_TRUE(EndsWith(Current().path, r.resultTail))
        << r.name << ": " << testing::PrintToString(Current().path);
    EXPECT_GT(Current().fileSize, 0u) << r.name;
    EXPECT_LE(Current().fileSize, r.limitKb * 1024) << r.name;
  }
}

// A specification's colour brings its stamp back: on a stamped one, another
// swatch drops the stamp, its own colour restores it.
TEST_F(MainSizeEdits, TheStampFollowsTheSpecificationsColour) {
  OpenPhoto();
  window_->UpdateNow();
  ClickAt(hwnd_, Tile(StampedSpec())->GetWindowRect());
  ASSERT_TRUE(EndsWith(Current().path, L"_vidp_295_413_0_0_ffffff_50_105.jpg"));
  struct Row {
    const char* name;
    const wchar_t* swatch;
    std::uint32_t selector;
    const wchar_t* title;
    const wchar_t* resultTail;
  } rows[] = {
      {"blue", L"rb_bgc_638cce", 0, L"* 一寸", L"_bgc_295_413_0_0_638cce_50.jpg"},
      {"white again", L"rb_bgc_ffffff", 105, L"一寸", L"_vidp_295_413_0_0_ffffff_50_105.jpg"},
  };
  for (const Row& r : rows) {
    window_->UpdateNow();
    ClickAt(hwnd_, window_->GetRoot()->FindChildByName(r.swatch)->GetWindowRect());
    EXPECT_EQ(Settings().stamp.selector, r.selector) << r.name;
    EXPECT_EQ(Text(ux::id::tx_spec), r.title) << r.name;
    EXPECT_TRUE(EndsWith(Current().path, r.resultTail))
        << r.name << ": " << testing::PrintToString(Current().path);
  }
}

// A catalogue's specification that no run can make is refused with what is
// wrong, instead of a run that fails with an unnamed code.
TEST_F(MainSizeEdits, SettingsNoRunCanUseAreNamed) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  ASSERT_FALSE(Current().path.empty());
  Spec notAColour = WhiteSpec();
  notAColour.bgc = L"blue";
  Spec tooWide = WhiteSpec();
  tooWide.width = 12000;
  struct Row {
    const char* name;
    Spec spec;
    const wchar_t* told;
  } rows[] = {
      {"a colour that is none", notAColour, L"背景色无效，请选择其他背景色"},
      {"a width beyond 9999 pixels", tooWide, L"尺寸超出范围：宽和高须在 1 到 9999 像素之间"},
  };
  for (const Row& r : rows) {
    bool tipsSeen = false;
    WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
      tipsSeen = true;
      d.Close();
    });
    window_->UpdateNow();
    ClickAt(hwnd_, Tile(r.spec)->GetWindowRect());
    CancelPendingCalls();
    EXPECT_FALSE(tipsSeen) << r.name;
    EXPECT_EQ(CloseToasts(), std::vector<std::wstring>{r.told}) << r.name;
    EXPECT_TRUE(Current().path.empty()) << r.name;
    EXPECT_EQ(window_->lastRun, ux::RunOutcome::Failed) << r.name;
    EXPECT_EQ(Shown().cx, 512) << r.name << ": the photo as opened";
  }
  // The specification of the result shown before makes it again.
  window_->UpdateNow();
  ClickAt(hwnd_, Tile(WhiteSpec())->GetWindowRect());
  EXPECT_TRUE(EndsWith(Current().path, L"_bgc_295_413_0_0_ffffff_50.jpg"))
      << testing::PrintToString(Current().path);
  EXPECT_EQ(window_->lastRun, ux::RunOutcome::Succeeded);
}

// A whole JPEG of exactly `bytes` bytes: the photo, filled up in a comment.
std::string JpegOfSize(const std::wstring& photo, size_t bytes) {
  std::ifstream in{fs::path(photo), std::ios::binary};
  std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t fill = bytes - jpeg.size();
  std::string comments;
  while (fill > 0) {
    const size_t body = std::min<size_t>(fill - 4, 60000);
    comments += std::string("\xFF\xFE") + char((body + 2) >> 8) + char((body + 2) & 0xFF);
    comments += std::string(body, 'x');
    fill -= body + 4;
  }
  return jpeg.insert(2, comments);
}

// The stamped photo meets its KB limit with the stamp's trailer: the
// composition before the stamp leaves room for it, even when a composition
// right at the limit is there from a run without the stamp.
TEST_F(MainSizeEdits, TheStampedPhotoMeetsItsLimit) {
  OpenPhoto();
  const std::wstring& base = window_->photoSession.results.basePath;
  const char* data = std::getenv("LUMIDOR_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string atTheLimit =
      JpegOfSize(L"Z:" + fs::path(data).wstring() + L"/engines/orient_1.jpg", 20 * 1024);
  ASSERT_EQ(atTheLimit.size(), 20u * 1024);
  std::ofstream(fs::path(base + L"_bgc_295_413_0_0_ffffff_20.jpg"), std::ios::binary) << atTheLimit;
  Spec spec = StampedSpec();
  spec.filesize = 20;
  window_->UpdateNow();
  ClickAt(hwnd_, Tile(spec)->GetWindowRect());
  ASSERT_TRUE(EndsWith(Current().path, L"_vidp_295_413_0_0_ffffff_20_105.jpg"))
      << testing::PrintToString(Current().path);
  EXPECT_LE(GetFileSize64(Current().path), 20u * 1024);
}

// Types `text` into a size edit with the keyboard after a click on it.
class MainClicksAfterTyping : public MainSizeEdits {
 protected:
  void TypeInto(int edit, const std::wstring& text) {
    ClickOn(edit);
    ASSERT_EQ(window_->GetFocus(), window_->Get(edit));
    Retype(text);
  }
  // A click on `control` as the system delivers it: what the press posts
  // comes before the release (posted messages go before input), and a
  // release that comes while a modal dialog has disabled the window is lost.
  void ClickAsDelivered(tk::SWindow* control) {
    window_->UpdateNow();
    const RECT& rc = control->GetWindowRect();
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(hwnd_, &pt);
    SetCursorPos(pt.x, pt.y);
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, at);
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    bool released = false;
    RunLater(1, [&] {
      if (IsWindowEnabled(hwnd_))
        SendMessageW(hwnd_, WM_LBUTTONUP, 0, at);
      released = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return released; }));
    PumpMessages(100);  // what the click asked for
  }
};

// A click on a control while a size edit holds a typed value applies the
// value and then does what the control does; the run it asks for keeps the
// control's effect.
TEST_F(MainClicksAfterTyping, TheClickedControlActsAndTheRunUsesTheTypedValue) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  ASSERT_TRUE(EndsWith(Current().path, L"_bgc_295_413_0_0_ffffff_50.jpg"));
  tk::SComboBox* unit = window_->Get<tk::SComboBox>(ux::id::cb_filesize_unit);
  struct Row {
    const char* name;
    int edit;
    const wchar_t* typed;
    std::function<tk::SWindow*()> control;
    std::function<void()> acted;  // checks the control's own effect
    const wchar_t* resultTail;    // null: no run
  } rows[] = {
      {"a colour swatch", ux::id::ed_width, L"300",
       [&] { return window_->GetRoot()->FindChildByName(L"rb_bgc_638cce"); },
       [&] { EXPECT_EQ(window_->colorRadio.checkedKey, L"rb_bgc_638cce"); },
       L"_bgc_300_413_0_0_638cce_50.jpg"},
      {"a category tab", ux::id::ed_width, L"301",
       [&] { return window_->GetRoot()->FindChildByName(L"rb_category_1"); },
       [&] { EXPECT_EQ(window_->categoryRadio.checkedKey, L"rb_category_1"); },
       L"_bgc_301_413_0_0_638cce_50.jpg"},
      {"the unit box beside the typed limit", ux::id::ed_filesize, L"45",
       [&] { return static_cast<tk::SWindow*>(unit); },
       [&] {
         EXPECT_NE(unit->GetDropDown(), nullptr) << "the list is open";
         EXPECT_EQ(Settings().background.sizeLimitKb, 45u);
         unit->CloseUp();
       },
       nullptr},
  };
  for (const Row& r : rows) {
    Current() = {L"marker", 1};
    TypeInto(r.edit, r.typed);
    tk::SWindow* control = r.control();
    ASSERT_NE(control, nullptr) << r.name;
    ClickAsDelivered(control);
    r.acted();
    EXPECT_EQ(Text(r.edit), r.typed) << r.name;
    if (r.resultTail) {
      EXPECT_TRUE(EndsWith(Current().path, r.resultTail))
          << r.name << ": " << testing::PrintToString(Current().path);
    } else {
      EXPECT_EQ(Current().path, L"marker") << r.name << ": nothing runs";
    }
  }
}

// 更换图片 opens the open dialog; the typed width is run once it is closed.
TEST_F(MainClicksAfterTyping, ChangePhotoOpensItsDialog) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  TypeInto(ux::id::ed_width, L"300");
  {
    std::atomic<bool> seen{false};
    DialogAnswerer openDialog([&seen](HWND dialog) {
      seen = true;
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ClickAsDelivered(window_->GetRoot()->FindChildByID(ux::id::btn_chimg));
    PumpUntil([&] { return seen.load(); }, 5000);
    EXPECT_TRUE(openDialog.Finish()) << "the open dialog";
  }
  PumpMessages(200);
  EXPECT_TRUE(EndsWith(Current().path, L"_bgc_300_413_0_0_ffffff_50.jpg"))
      << testing::PrintToString(Current().path);
}

// A width typed and then 更换图片 with another photo chosen: the commit's run,
// deferred behind the dialogs, was the old photo's; the new photo shows as
// opened, with the size of its own file.
TEST_F(MainClicksAfterTyping, ChangePhotoDropsTheRunTypedForTheOldPhoto) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  TypeInto(ux::id::ed_width, L"260");
  std::wstring other = L"" LUMIDOR_PORTRAITS_DIR L"/frontal-busy-03-press-wall.jpg";
  std::replace(other.begin(), other.end(), L'/', L'\\');  // as the dialog gives it
  {
    std::atomic<bool> seen{false};
    DialogAnswerer openDialog([&seen, other](HWND dialog) {
      seen = true;
      SetDlgItemTextW(dialog, 0x47C, other.c_str());  // the explorer-style file name box
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    ClickAsDelivered(window_->GetRoot()->FindChildByID(ux::id::btn_chimg));
    PumpUntil([&] { return seen.load(); }, 5000);
    EXPECT_TRUE(openDialog.Finish()) << "the open dialog";
  }
  ASSERT_TRUE(PumpUntil([&] { return window_->photoSession.results.sourcePath == other; }, 30000));
  PumpMessages(300);  // a request that came behind the dialogs
  EXPECT_TRUE(Current().path.empty()) << testing::PrintToString(Current().path);
  EXPECT_EQ(Text(ux::id::tx_filesize), FormatByteSize(GetFileSize64(other)));
  EXPECT_EQ(window_->lastRun, ux::RunOutcome::None);
}

// A limit that the asked size cannot reach is refused where it is typed,
// naming the smallest that it can; a limit that the estimate lets through
// but the engine cannot meet is told as such after the run, without a retry.
TEST_F(MainSizeEdits, AnUnreachableLimitIsRefusedAndTold) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  ASSERT_FALSE(Current().path.empty());
  Commit(ux::id::ed_filesize, L"1");
  EXPECT_EQ(Settings().background.sizeLimitKb, 50u);
  EXPECT_EQ(Text(ux::id::ed_filesize), L"50");
  EXPECT_EQ(CloseToasts(),
            std::vector<std::wstring>{L"期望大小至少为 2 KB：295×413 像素的照片压缩不到更小"});

  EngineTestSwitch mode(L"fail=the image cannot fit in 3 KB even at the lowest quality");
  std::wstring tipsText, tipsButton;
  WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
    tipsText = d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText();
    tipsButton = d.GetRoot()->FindChildByID(ux::id::btn1)->GetWindowText();
    d.GetRoot()->FindChildByID(ux::id::btn1)->FireCommand();
  });
  Spec spec = WhiteSpec();
  spec.filesize = 3;
  ClickTile(spec);
  CancelPendingCalls();
  EXPECT_EQ(tipsText, L"295×413 像素的照片无法压缩到 3 KB 以内，请把期望大小设为至少 4 KB。");
  EXPECT_EQ(tipsButton, L"我知道了");
  MSG retry;
  EXPECT_FALSE(PeekMessageW(&retry, hwnd_, UM_REPROCESS, UM_REPROCESS, PM_REMOVE));
  EXPECT_TRUE(Current().path.empty());
}

// A limit the engine cannot meet for this photo names the smallest it can,
// found for the photo: set, the next run meets it. Rows: a photo resized
// without a colour, whose smallest JPEG is KBs above a flat colour's;
// a stamped specification, whose composition leaves a KB for the stamp.
TEST_F(MainSizeEdits, TheSmallestLimitNamedIsReached) {
  struct Row {
    const char* name;
    const wchar_t* photo;
    std::function<void()> run;  // at a limit the photo cannot meet
  } rows[] = {
      {"resized", L"frontal-plain-04-grimace-bw.jpg",
       [&] {
         ASSERT_EQ(window_->photoInfo.width, 1280u);
         Commit(ux::id::ed_filesize, L"15");  // the estimate for 1280 x 1920
         ASSERT_EQ(Settings().background.sizeLimitKb, 15u);
         Preview();
       }},
      {"stamped", L"frontal-plain-02-man-suit-grey.jpg",
       [&] {
         Spec spec = StampedSpec();
         spec.width = 590;
         spec.height = 826;
         spec.filesize = 4;
         ClickTile(spec);
       }},
  };
  for (const Row& r : rows) {
    window_->OpenPhotos({std::wstring(L"" LUMIDOR_PORTRAITS_DIR L"/") + r.photo});
    ASSERT_FALSE(window_->photoSession.results.sourcePath.empty()) << r.name;
    std::wstring told;
    WhenDialogOpens<ux::old::VemoTips>([&](ux::old::VemoTips& d) {
      told = d.GetRoot()->FindChildByID(ux::id::tx_1)->GetWindowText();
      d.GetRoot()->FindChildByID(ux::id::btn1)->FireCommand();
    });
    r.run();
    CancelPendingCalls();
    const std::wstring mark = L"请把期望大小设为至少 ";
    const size_t at = told.find(mark);
    ASSERT_NE(at, std::wstring::npos) << r.name << ": " << testing::PrintToString(told);
    const std::uint64_t named = std::wcstoull(told.c_str() + at + mark.size(), nullptr, 10);
    Commit(ux::id::ed_filesize, std::to_wstring(named));
    ASSERT_EQ(Settings().background.sizeLimitKb, named) << r.name;
    WhenDialogOpens<ux::old::VemoTips>([](ux::old::VemoTips& d) { d.Close(); });  // a refusal
    EXPECT_EQ(window_->Process(false), ux::RunOutcome::Succeeded)
        << r.name << ": " << named << " KB";
    CancelPendingCalls();
    EXPECT_GT(Current().fileSize, 0u) << r.name;
    EXPECT_LE(Current().fileSize, named * 1000) << r.name;
    CloseToasts();
  }
}

// A width x height beyond what the engines make is refused where it is
// typed, naming the largest the typed side can be beside the other.
TEST_F(MainSizeEdits, SizesTheEnginesCannotMakeAreRefusedAsTyped) {
  struct Row {
    const char* name;
    int edit;
    std::uint32_t width, height;  // before
    const wchar_t* typed;
    std::uint32_t stored;
    const wchar_t* told;  // null: taken
  } rows[] = {
      {"6000 wide beside 8000 high", ux::id::ed_width, 295, 8000, L"6000", 295,
       L"宽×高至多 4000 万像素：高为 8000 像素时，宽最多 5000 像素"},
      {"5000 wide beside 8000 high", ux::id::ed_width, 295, 8000, L"5000", 5000, nullptr},
      {"6400 high beside 6400 wide", ux::id::ed_height, 6400, 413, L"6400", 413,
       L"宽×高至多 4000 万像素：宽为 6400 像素时，高最多 6250 像素"},
      {"9999 high beside 413 wide", ux::id::ed_height, 413, 295, L"9999", 9999, nullptr},
  };
  for (const Row& r : rows) {
    Settings().crop.width = r.width;
    Settings().crop.height = r.height;
    Commit(r.edit, r.typed);
    EXPECT_EQ(r.edit == ux::id::ed_width ? Settings().crop.width : Settings().crop.height, r.stored)
        << r.name;
    const std::vector<std::wstring> told = CloseToasts();
    if (r.told)
      EXPECT_EQ(told, std::vector<std::wstring>{r.told}) << r.name;
    else
      EXPECT_TRUE(told.empty()) << r.name;
  }
}

// Tab and Shift+Tab move among 宽, 高 and 期望大小 as in a dialog: the edit
// left is committed without a run, and what is typed next replaces the
// next edit's text.
TEST_F(MainSizeEdits, TabMovesAmongTheEdits) {
  Settings().crop.width = 295;
  Settings().crop.height = 413;
  Settings().background.sizeLimitKb = 50;
  window_->RefreshSizeEdits(-1);
  window_->RefreshFileSizeEdit(-1);
  ClickOn(ux::id::ed_width);
  Retype(L"30");
  Key(VK_TAB);
  Type(L"40");
  EXPECT_EQ(window_->GetFocus(), window_->Get(ux::id::ed_height));
  EXPECT_EQ(Text(ux::id::ed_width), L"30");
  EXPECT_EQ(Text(ux::id::ed_height), L"40");
  EXPECT_EQ(Settings().crop.width, 30u);
  EXPECT_FALSE(ProcessingAskedFor()) << "moving on runs nothing";
  Key(VK_TAB);
  EXPECT_EQ(window_->GetFocus(), window_->Get(ux::id::ed_filesize));
  EXPECT_EQ(Settings().crop.height, 40u);
  Key(VK_TAB);
  EXPECT_EQ(window_->GetFocus(), window_->Get(ux::id::ed_width)) << "round to the first";
  BYTE keys[256];
  GetKeyboardState(keys);
  const BYTE shift = keys[VK_SHIFT];
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  Key(VK_TAB);
  keys[VK_SHIFT] = shift;
  SetKeyboardState(keys);
  EXPECT_EQ(window_->GetFocus(), window_->Get(ux::id::ed_filesize)) << "Shift+Tab goes back";
  Key(VK_RETURN);
  EXPECT_TRUE(ProcessingAskedFor()) << "Enter still runs";
}

// A refused value is told where it was typed: the toast lies across the
// edit, just under its row, and leaves the edit in sight.
TEST_F(MainSizeEdits, RefusalsAreToldUnderTheEdit) {
  OpenPhoto();
  ClickTile(WhiteSpec());
  ASSERT_FALSE(Current().path.empty());
  struct Row {
    const char* name;
    int edit;
    const wchar_t* typed;
    const wchar_t* told;
  } rows[] = {
      {"a width of 0", ux::id::ed_width, L"0", L"宽和高须在 1 到 9999 像素（846 毫米）之间"},
      {"a limit under the smallest JPEG", ux::id::ed_filesize, L"1",
       L"期望大小至少为 2 KB：295×413 像素的照片压缩不到更小"},
  };
  for (const Row& r : rows) {
    ClickOn(r.edit);
    Retype(r.typed);
    ClickOn(ux::id::box_first);  // the edit is left
    ProcessingAskedFor();
    const std::vector<ux::Message*>& open = SingletonT<ux::GlobalMessage>::self().toasts;
    ASSERT_EQ(open.size(), 1u) << r.name;
    EXPECT_EQ(open[0]->text, r.told) << r.name;
    RECT toast, edit = window_->Get(r.edit)->GetWindowRect(), frame;
    GetWindowRect(open[0]->GetHwnd(), &toast);
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&edit), 2);
    GetWindowRect(hwnd_, &frame);
    EXPECT_LE(toast.left, edit.left) << r.name;
    EXPECT_GE(toast.right, edit.right) << r.name;
    EXPECT_GE(toast.top, edit.bottom) << r.name << ": the edit in sight";
    EXPECT_LE(toast.top, edit.bottom + tk::DpToPx(8, window_->GetScale())) << r.name;
    EXPECT_GE(toast.left, frame.left) << r.name << ": within the window";
    EXPECT_LE(toast.right, frame.right) << r.name << ": within the window";
    CloseToasts();
  }
}

// 大小 tells the size of the file the user opened, also once a failed run
// shows the photo again.
TEST_F(MainProcess, SizeShowsTheOpenedFilesSize) {
  OpenPhoto();
  const std::wstring own = FormatByteSize(GetFileSize64(kPortrait));
  EXPECT_EQ(Text(ux::id::tx_filesize), own);
  EngineTestSwitch mode(L"fail");
  WhenDialogOpens<ux::old::VemoTips>([](ux::old::VemoTips& d) { d.Close(); });
  WhenDialogOpens<ux::Specification>([](ux::Specification& d) { d.Close(); });
  ClickTile(WhiteSpec());
  CancelPendingCalls();
  EXPECT_TRUE(Current().path.empty());
  EXPECT_EQ(Text(ux::id::tx_filesize), own);
}

// Before any save the window tells what the chosen format keeps: with PNG
// no size limit, and for a cut-out no background; with JPG of a cut-out the
// white it is saved on.
TEST_F(MainProcess, PngTellsWhatItKeepsOfTheSettings) {
  OpenPhoto();
  auto* format = window_->Get<tk::SComboBox>(ux::id::cb_format);
  tk::SWindow* note = window_->Get(ux::id::tx_format_note);
  struct Row {
    const char* name;
    std::function<void()> act;
    int format;
    const wchar_t* note;  // null: none shown
  } rows[] = {
      {"JPG", [] {}, 0, nullptr},
      {"PNG of the photo resized",
       [&] { window_->GetRoot()->FindChildByID(ux::id::btn_preview)->FireCommand(); }, 1,
       L"PNG 不受期望大小限制"},
      {"PNG of a white result: the cut-out", [&] { ClickTile(WhiteSpec()); }, 1,
       L"PNG 不受期望大小限制，保存透明背景的抠图"},
      {"back to JPG", [] {}, 0, nullptr},
      {"JPG of a cut-out: on white", [&] { ClickSwatch(L"transparent"); }, 0,
       L"JPG 不能透明，保存为白色背景"},
      {"PNG of the cut-out", [] {}, 1, L"PNG 不受期望大小限制，保存透明背景的抠图"},
  };
  for (const Row& r : rows) {
    r.act();
    format->SetCurSel(r.format);
    EXPECT_EQ(note->IsVisible(true), r.note != nullptr) << r.name;
    if (r.note) {
      EXPECT_EQ(note->GetWindowText(), r.note) << r.name;
    }
  }
}

}  // namespace
