// The main window's usage events as the telemetry collector stand-in receives
// them: the save and open functions, a specification chosen once however
// often its tile is clicked, and the result of each processing run (success,
// cancelled, engine missing).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "dialog_finder.h"
#include "installed_engines.h"
#include "main_window_teardown.h"
#include "program_app.h"
#include "run_later.h"
#include "telemetry/client_center.h"
#include "telemetry/events.h"
#include "temp_folder.h"
#include "test_support.h"
#include "ui/loading.h"
#include "ui/main_window.h"
#include "ui/vemo_tips.h"
#include "ui_named_ids.h"

namespace fs = std::filesystem;

namespace {

// The leading empty wide literal makes the whole concatenation a wide string, whatever kind of
// literal LUMIDOR_PORTRAITS_DIR is.
const wchar_t kPortrait[] = L"" LUMIDOR_PORTRAITS_DIR L"/frontal-plain-02-man-suit-grey.jpg";

// The collector stand-in, and this process's telemetry client aimed at it
// through data/vemo.ini beside the executable.
class Collected {
 public:
  // The collector is a member initialised before this body runs, so its port can be read when the
  // host line is written below.
  Collected() : collector_(L"--lifetime-s 600") {
    ini_ = GetExeDir() + L"\\data\\vemo.ini";
    WritePrivateProfileStringW(L"telemetry", L"host",
                               (L"127.0.0.1:" + std::to_wstring(collector_.Port())).c_str(),
                               ini_.c_str());
    // Called only after the host has been written to the ini file, so the client it registers can
    // find the collector's address there.
    RegisterTelvoClient();
  }
  // Passing a null key removes the whole [telemetry] section, so later tests don't send their
  // events to a collector that is gone.
  ~Collected() { WritePrivateProfileStringW(L"telemetry", nullptr, nullptr, ini_.c_str()); }

  // The interface event rows (the public row left out), waited for until
  // there are `count`, or a little longer when none more are expected.
  std::vector<std::string> Events(size_t count) const {
    std::vector<std::string> rows;
    // Polls at most 200 times, 50 ms apart, so it waits about ten seconds at most. The list is
    // rebuilt from the collector's current rows each round.
    for (int i = 0; i < 200; ++i) {
      rows.clear();
      for (const std::string& row : collector_.Rows()) {
        // A starts-with test. The trailing space in "row 1 " keeps rows such as "row 183" and "row
        // 169" in the list.
        if (row.rfind("row 1 ", 0) != 0)
          rows.push_back(row);
      }
      // More rows than expected returns at once, so a surplus shows as a mismatch. Exactly `count`
      // rows waits until round 20, about one second, in case more arrive. With count 0 the test
      // still waits that second.
      if (rows.size() > count || (rows.size() == count && i >= 20))
        break;
      Sleep(50);
    }
    return rows;
  }

 private:
  CollectorProcess collector_;
  std::wstring ini_;
};

// The expected texts of the interface rows. Func and Chosen share the row 183 text and differ only
// in which of func and temp carries the number.
std::string Func(int func) {
  return "row 183 show=20 func=" + std::to_string(func) + " ver=3 temp=0";
}
std::string Chosen(int specId) {
  return "row 183 show=20 func=0 ver=3 temp=" + std::to_string(specId);
}
// A successful run gives result=1 and any other gives result=2. The level is passed through
// unchanged.
std::string Result(bool success, int level) {
  return std::string("row 169 egid=202 result=") + (success ? "1" : "2") +
         " rate=0 level=" + std::to_string(level) + " ver=6";
}

class MainEvents : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    // The error_code overload puts a failed copy into `ignored` instead of throwing, so setup goes
    // on to the engine checks either way.
    fs::copy_file(fs::path(L"" LUMIDOR_DEPEND), fs::path(GetExeDir()) / L"nyro_depend.dll",
                  fs::copy_options::overwrite_existing, ignored);
    engines_ = std::make_unique<InstalledEngines>();
    engines_->MarkComponentInstalled();
    ASSERT_TRUE(engines_->Complete()) << "engine executables not built";
    ASSERT_NE(ProgramApp(), nullptr);
    window_ = std::make_unique<ux::Main>();
    hwnd_ = window_->Create(nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // Sent rather than posted, so initialisation has finished before the assertions below. The
    // UM_TASK messages it posts stay queued until the first row drains them.
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(window_->initialised);
    ASSERT_FALSE(window_->catalogue.empty());
    // ClickTile overwrites catalogue[0].specs[0], so at least one group with at least one
    // specification must exist.
    ASSERT_FALSE(window_->catalogue[0].specs.empty());
    window_->photoSession.workDir = work_.Path();
    // With -1, the first specification chosen in this test is reported even if an earlier test
    // ended on the same id.
    g_lastReportedSpecId = -1;  // earlier tests of this process chose specifications too
  }
  void TearDown() override {
    // Pending calls are cancelled first, then the window and its toasts are closed, and the
    // engines are released last.
    CancelPendingCalls();
    CloseMainWindowAndToasts(window_.get());
    engines_.reset();
  }

  void ClickTile(const Spec& spec) {
    // The specification is written into the first tile's slot before its command fires, so one
    // tile can be clicked with any specification.
    window_->catalogue[0].specs[0] = spec;
    tk::SWindow* tile = window_->GetRoot()->FindChildByName(L"rb_spec_0_0");
    ASSERT_NE(tile, nullptr);
    tile->FireCommand();
  }

  TempFolder work_;
  std::unique_ptr<InstalledEngines> engines_;
  std::unique_ptr<ux::Main> window_;
  HWND hwnd_ = nullptr;
};

// Every specification made here has id 7001, so calls with different widths count as the same
// specification. The test uses 301 against 295 to get a new run without a new "chosen" event.
Spec WhiteSpec(uint32_t width) {
  Spec spec;
  spec.name = L"一寸";
  spec.id = 7001;
  spec.bgc = L"ffffff";
  spec.width = width;
  spec.height = 413;
  return spec;
}

// The rows run in order, and each depends on the state the earlier rows left, such as the photo
// opened before the tiles. The events are checked cumulatively, so a repeated or extra event fails
// the row that caused it.
TEST_F(MainEvents, ReachTheCollector) {
  Collected collected;
  std::vector<std::string> expected;
  struct Row {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> events;
  } rows[] = {
      // Posted by WM_INITDIALOG, sent once the window's loop runs.
      {"the window's start",
       [&] {
         MSG msg;
         // Drains only UM_TASK messages for this window, which delivers what WM_INITDIALOG posted
         // without running a full message loop.
         while (PeekMessageW(&msg, hwnd_, UM_TASK, UM_TASK, PM_REMOVE))
           DispatchMessageW(&msg);
       },
       {Func(0)}},
      {"save without a photo", [&] { window_->Get(ux::id::btn_save)->FireCommand(); }, {Func(2)}},
      {"open", [&] { window_->OpenPhotos({kPortrait}); }, {Func(1)}},
      {"a tile", [&] { ClickTile(WhiteSpec(295)); }, {Chosen(7001), Result(true, 0)}},
      {"the same tile again", [&] { ClickTile(WhiteSpec(295)); }, {}},
      {"a cancelled run of the same specification",
       [&] {
         // The switch and the handler live only inside this lambda, so the next row runs without
         // them.
         EngineTestSwitch hang(L"hang");
         WhenDialogOpens<ux::Loading>([](ux::Loading& d) { d.Cancel(); });
         ClickTile(WhiteSpec(301));
         // Clears any call still queued by the cancelled run before the collector is read.
         CancelPendingCalls();
       },
       {Result(false, 1)}},
      {"another specification without its engine",
       [&] {
         // The image tool stays hidden only for this row's scope. The tips dialog that appears is
         // closed by the handler registered on the next line.
         HiddenFile missing(engines_->imageCore);
         WhenDialogOpens<ux::old::VemoTips>([](ux::old::VemoTips& d) { d.Close(); });
         Spec plain = WhiteSpec(302);
         plain.id = 7002;
         plain.bgc = L"";  // only the resize, by the missing tool
         ClickTile(plain);
         CancelPendingCalls();
       },
       {Chosen(7002), Result(false, 2)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.act();
    expected.insert(expected.end(), row.events.begin(), row.events.end());
    EXPECT_EQ(collected.Events(expected.size()), expected);
  }
}

}  // namespace
