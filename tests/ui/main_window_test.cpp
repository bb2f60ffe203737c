// The main window's frame and its size classes, in process on the program's
// own resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "core/paths.h"
#include "fixtures.h"
#include "message_pump.h"
#include "program_app.h"
#include "run_later.h"
#include "temp_folder.h"
#include "toolkit/combo_dropdown.h"
#include "toolkit/combobox.h"
#include "toolkit/listbox.h"
#include "toolkit/render.h"
#include "ui/dpi.h"
#include "ui/global_message.h"
#include "ui/main_window.h"
#include "ui/singleton.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace {

TEST(MainLayout, SizeClassOfTheWidth) {
  struct Row {
    int width, scale;
    ux::SizeClass expected;
  } rows[] = {
      {0, 100, 1},    {1199, 100, 1}, {1200, 100, 2}, {1535, 100, 2}, {1536, 100, 3},
      {1799, 150, 1}, {1800, 150, 2}, {2304, 150, 3}, {1199, 110, 1},  // 110 counts as 100
  };
  for (const Row& r : rows)
    EXPECT_EQ(ux::SizeClassOf(r.width, r.scale), r.expected) << r.width << " at " << r.scale;
}

// GetSpecGridMetrics writes tile width, height and column count through its out parameters. The
// result depends on the group and the size class. Group 11 gets 64-high tiles with 2 columns at
// class 1 and 3 above. Groups 1 and 0 get 60-high tiles with 3 or 4 columns.
TEST(MainLayout, SpecGridMetrics) {
  struct Row {
    std::uint32_t group;
    ux::SizeClass sizeClass;
    int width, height, columns;
  } rows[] = {
      {11, 1, 176, 64, 2}, {11, 2, 168, 64, 3}, {11, 3, 168, 64, 3},
      {1, 1, 114, 60, 3},  {1, 2, 123, 60, 4},  {0, 3, 123, 60, 4},
  };
  for (const Row& r : rows) {
    // The out values start at zero, so a call that writes nothing fails the checks instead of
    // reading indeterminate values.
    int width = 0, height = 0, columns = 0;
    ux::GetSpecGridMetrics(r.group, r.sizeClass, width, height, &columns);
    EXPECT_EQ(width, r.width) << r.group << "/" << int(r.sizeClass);
    EXPECT_EQ(height, r.height) << r.group << "/" << int(r.sizeClass);
    EXPECT_EQ(columns, r.columns) << r.group << "/" << int(r.sizeClass);
  }
}

// Apply sizes the target and places the follower inside it at the target width minus the gap minus
// the follower's width: 114 − 8 − 26 = 80. A 4-wide target leaves less room than 8 + 26, so that
// follower is left without a position. A default-constructed ControlMetrics has no target and
// changes nothing.
TEST(MainLayout, ControlMetricsPlaceTheFollowerInsideTheTarget) {
  ASSERT_NE(ProgramApp(), nullptr);
  tk::SWindow target, follower;
  ux::ControlMetrics{&target, 8, 114, -1, &follower, 8, 26}.Apply();
  // Apply creates width and pos, which start empty; asserting them first keeps the dereferences
  // below valid.
  ASSERT_TRUE(target.width && follower.pos);
  EXPECT_EQ(target.width->value, 114);
  EXPECT_TRUE(target.width->dp);
  EXPECT_EQ(target.margin.left.value, 8);
  EXPECT_EQ((*follower.pos)[0].offset.value, 80);  // 114 - 8 - 26

  tk::SWindow narrow, untouched;
  ux::ControlMetrics{&narrow, -1, 4, -1, &untouched, 8, 26}.Apply();
  EXPECT_FALSE(untouched.pos) << "a gap wider than the target leaves the follower";
  ux::ControlMetrics{}.Apply();  // no target: nothing
}

// Creates the window but does not initialise it; tests call Init themselves, so behaviour before
// initialisation can be checked too.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ProgramApp(), nullptr);
    window_ = std::make_unique<ux::Main>();
    hwnd_ = window_->Create(nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    // Drops calls queued with RunLater, so none of them runs after this test's window is gone.
    CancelPendingCalls();
    // Some tests destroy the window themselves, for example with the close button, so the handle
    // is checked before a second destroy.
    if (IsWindow(hwnd_))
      window_->DestroyWindow();
    PumpMessages(50);  // the quit message of the application window
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  void Init() { SendMessageW(hwnd_, WM_INITDIALOG, 0, 0); }
  int WidthOf(int id) {
    window_->UpdateNow();
    const RECT& rc = window_->Get(id)->GetWindowRect();
    return rc.right - rc.left;
  }
  // Unlike Get, this searches the whole tree from the root, so it works for uncached controls and
  // before Init.
  bool Visible(int id) { return window_->GetRoot()->FindChildByID(id)->IsVisible(); }

  std::unique_ptr<ux::Main> window_;
  HWND hwnd_ = nullptr;
};

TEST_F(MainWindowTest, InitialisationCachesItsControls) {
  Init();
  EXPECT_TRUE(window_->initialised);
  for (int id : {ux::id::box_frame, ux::id::btn_close, ux::id::box_left, ux::id::box_spec,
                 ux::id::ed_width, ux::id::cb_filesize_unit, ux::id::ls_search_result})
    EXPECT_NE(window_->Get(id), nullptr) << id;
  // Get returns only the controls initialisation caches; btn_kefu exists in the layout but not in
  // that set.
  EXPECT_EQ(window_->Get(ux::id::btn_kefu), nullptr) << "only the listed controls are cached";
  EXPECT_FALSE(Visible(ux::id::btn_back));
  EXPECT_FALSE(window_->photoSession.workDir.empty());
}

TEST_F(MainWindowTest, PrivateMessagesWithoutRequestDoNothing) {
  Init();
  // Each private message sent with zero parameters returns 0 and starts nothing, so savePending
  // stays false.
  for (UINT msg : {UM_REPROCESS, UM_SAVE, UM_PROCESS})
    EXPECT_EQ(SendMessageW(hwnd_, msg, 0, 0), 0) << msg;
  EXPECT_FALSE(window_->savePending);
}

// KillTimer returns nonzero only while the timer still exists. That tells apart a handler that
// left timer 1 running (before Init) from one that killed it (after).
TEST_F(MainWindowTest, TimerOneIsStoppedOnlyAfterInitialisation) {
  SetTimer(hwnd_, 1, 100000, nullptr);
  SendMessageW(hwnd_, WM_TIMER, 1, 0);
  EXPECT_TRUE(KillTimer(hwnd_, 1)) << "before initialisation the timer runs on";
  Init();
  SetTimer(hwnd_, 1, 100000, nullptr);
  SendMessageW(hwnd_, WM_TIMER, 1, 0);
  EXPECT_FALSE(KillTimer(hwnd_, 1)) << "the handler killed it";
}

TEST_F(MainWindowTest, SizeBeforeInitialisationChangesNothing) {
  // Before Init, WM_SIZE changes no buttons: even a maximise leaves maximise shown and restore
  // hidden.
  SendMessageW(hwnd_, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1600, 900));
  EXPECT_FALSE(Visible(ux::id::btn_restore));
  EXPECT_TRUE(Visible(ux::id::btn_maximize));
}

// One process-wide size class: the rows run in order.
TEST_F(MainWindowTest, SizeClassesAndWindowButtons) {
  Init();
  // Edit widths are 114 by default, as in the restored narrow state. Class 3 or maximised widens
  // both size edits to 166 and the file-size edit to 164. A minimise keeps whatever the previous
  // row set. The frame is inset 16 px when not maximised and 0 when maximised.
  EXPECT_EQ(WidthOf(ux::id::ed_width), 114);
  struct Row {
    const char* name;
    UINT type;
    int width;
    bool maximised;  // buttons and frame as when maximised
    int editWidth, fileSizeWidth;
  } rows[] = {
      {"maximised wide", SIZE_MAXIMIZED, 1600, true, 166, 164},
      {"restored narrow", SIZE_RESTORED, 1000, false, 114, 94},
      {"minimised changes nothing", SIZE_MINIMIZED, 1600, false, 114, 94},
      {"restored at class 3", SIZE_RESTORED, 1600, false, 166, 164},
      {"maximised at class 2", SIZE_MAXIMIZED, 1300, true, 166, 164},
  };
  for (const Row& r : rows) {
    // The height stays 800 in every row; only the size type and the width decide the outcome.
    SendMessageW(hwnd_, WM_SIZE, r.type, MAKELPARAM(r.width, 800));
    EXPECT_EQ(Visible(ux::id::btn_restore), r.maximised) << r.name;
    EXPECT_EQ(Visible(ux::id::btn_maximize), !r.maximised) << r.name;
    window_->UpdateNow();
    EXPECT_EQ(window_->Get(ux::id::box_frame)->GetWindowRect().left, r.maximised ? 0 : 16)
        << r.name;
    EXPECT_EQ(WidthOf(ux::id::ed_width), r.editWidth) << r.name;
    EXPECT_EQ(WidthOf(ux::id::ed_height), r.editWidth) << r.name;
    EXPECT_EQ(WidthOf(ux::id::ed_filesize), r.fileSizeWidth) << r.name;
  }
  // Leaves the process-wide size class back at the narrow state, so later tests start from it.
  SendMessageW(hwnd_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 800));
}

// The settings and search panels are disabled in the layout: only a window
// that initialisation set up takes clicks there.
TEST_F(MainWindowTest, PanelsStartDisabledUntilInitialised) {
  window_->UpdateNow();
  tk::SWindow* root = window_->GetRoot();
  tk::SWindow* width = root->FindChildByID(ux::id::ed_width);
  for (int id : {ux::id::box_settings, ux::id::box_search})
    EXPECT_TRUE(root->FindChildByID(id)->IsDisabled()) << id;
  // ClickAt sends a real press and release at the edit. Before Init the disabled panel gives focus
  // to nothing; after Init the same click focuses the edit.
  ClickAt(hwnd_, width->GetWindowRect());
  EXPECT_EQ(window_->GetFocus(), nullptr) << "a disabled panel takes no click";
  Init();
  for (int id : {ux::id::box_settings, ux::id::box_search})
    EXPECT_FALSE(root->FindChildByID(id)->IsDisabled()) << id;
  ClickAt(hwnd_, width->GetWindowRect());
  EXPECT_EQ(window_->GetFocus(), width);
}

// Moves the catalogue beside the tests away while it lives.
class CatalogueAway {
 public:
  // The catalogue is renamed with an ".away" suffix. MOVEFILE_REPLACE_EXISTING overwrites an
  // ".away" file left by an earlier run.
  CatalogueAway() : path_(GetExeDir() + L"\\data\\categories.dat") {
    moved_ = MoveFileExW(path_.c_str(), (path_ + L".away").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  // The file is restored only if it was moved, so a failed move leaves whatever is there
  // untouched.
  ~CatalogueAway() {
    if (moved_)
      MoveFileExW((path_ + L".away").c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  // Copying is deleted so that only one object ever moves the file back.
  CatalogueAway(const CatalogueAway&) = delete;
  CatalogueAway& operator=(const CatalogueAway&) = delete;
  bool Moved() const { return moved_; }

 private:
  std::wstring path_;
  bool moved_ = false;
};

// Called for each window of the thread; it posts WM_CLOSE to those owned by `owner` and returns
// TRUE to keep enumerating.
BOOL CALLBACK CloseOwned(HWND hwnd, LPARAM owner) {
  if (GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner))
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

// Without a catalogue the window still opens, colours and sizes photos; the
// missing catalogue is told once the window is up.
TEST_F(MainWindowTest, WithoutACatalogueTheRestOfTheWindowWorks) {
  {
    // The inner scope restores the catalogue right after Init, so only the load done during
    // initialisation sees it missing.
    CatalogueAway away;
    ASSERT_TRUE(away.Moved());
    Init();
  }
  EXPECT_TRUE(window_->initialised);
  EXPECT_TRUE(window_->catalogue.empty());
  EXPECT_FALSE(window_->Get(ux::id::box_settings)->IsDisabled());
  auto& toasts = SingletonT<ux::GlobalMessage>::self().toasts;
  // The toast is raised later from the message loop; it appears only once messages are pumped.
  EXPECT_TRUE(toasts.empty()) << "not before the window is up";
  PumpUntil([&] { return !toasts.empty(); });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]->text, L"尺寸模板加载失败，可使用自定义尺寸");
  EXPECT_EQ(toasts[0]->anchor, window_->Get(ux::id::box_first));

  // A failure's dialog would wait for an answer: closed after a while.
  RunLater(3000, [this] {
    // Runs after three seconds: every window owned by the main window gets WM_CLOSE, so a modal
    // failure dialog inside OpenPhotos returns.
    EnumThreadWindows(GetCurrentThreadId(), CloseOwned, reinterpret_cast<LPARAM>(hwnd_));
  });
  // The expected width of 115 and the text "115" below follow from this fixture photo.
  const std::wstring photo = PortraitPath(L"frontal-plain-03-glasses-lowres.png");
  // A test-owned work folder keeps this session's files apart from other processes.
  TempFolder work;  // other test processes' windows clear the shared work folder
  window_->photoSession.workDir = work.Path();
  window_->OpenPhotos({photo});
  // OpenPhotos has returned by now, so the delayed close is dropped if it has not fired yet.
  CancelPendingCalls();
  EXPECT_EQ(window_->photoSession.results.sourcePath, photo);
  EXPECT_EQ(window_->photoInfo.width, 115u);
  EXPECT_EQ(window_->GetText(ux::id::ed_width), L"115");
  tk::SWindow* width = window_->Get(ux::id::ed_width);
  // The width is committed when focus leaves the edit: typing "300" and then clearing the focus
  // sets the engine's crop width.
  window_->SetFocus(width);
  width->SetWindowText(L"300");
  window_->SetFocus(nullptr);
  EXPECT_EQ(window_->photoSession.engine.settings.crop.width, 300u);
}

// Multi-line tooltips break their lines on Windows only below a widest line.
TEST_F(MainWindowTest, TooltipsHaveAWidestLine) {
  Init();
  window_->UpdateNow();
  const RECT& rc = window_->Get(ux::id::btn_close)->GetWindowRect();
  // A move to the centre of the close button sets the window's tooltip text synchronously; the
  // native tooltip window is made only once messages are dispatched.
  SendMessageW(hwnd_, WM_MOUSEMOVE, 0,
               MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  ASSERT_EQ(window_->GetToolTip().text, L"关闭");
  DispatchPendingMessages();  // the tooltip is made after the move
  HWND tooltip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
  // With a null parent, FindWindowExW walks top-level windows; the owner check skips tooltips that
  // belong to other windows.
  while (tooltip && GetWindow(tooltip, GW_OWNER) != hwnd_)
    tooltip = FindWindowExW(nullptr, tooltip, TOOLTIPS_CLASSW, nullptr);
  ASSERT_NE(tooltip, nullptr);
  // The maximum tip width is kToolTipMaxWidthDp converted to pixels at the window's scale.
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0),
            tk::DpToPx(tk::kToolTipMaxWidthDp, window_->GetScale()));
}

// Maximised, the window leaves the taskbar free: it fills the work area of
// its monitor.
TEST_F(MainWindowTest, MaximisedItFillsTheWorkArea) {
  Init();
  MONITORINFO mi{sizeof(mi)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi));
  MINMAXINFO info{};
  SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // ptMaxPosition is relative to the monitor's origin, so it is the work area's offset within the
  // monitor. For example, a 40 px taskbar along the top gives y = 40, while the size is the work
  // area's own.
  EXPECT_EQ(info.ptMaxPosition.x, mi.rcWork.left - mi.rcMonitor.left);
  EXPECT_EQ(info.ptMaxPosition.y, mi.rcWork.top - mi.rcMonitor.top);
  EXPECT_EQ(info.ptMaxSize.x, mi.rcWork.right - mi.rcWork.left);
  EXPECT_EQ(info.ptMaxSize.y, mi.rcWork.bottom - mi.rcWork.top);
}

// At every scale the window, grown about its centre and centred as start-up
// does, lies within the work area: shrunk to it where it is larger.
TEST_F(MainWindowTest, AtEveryScaleItFitsTheWorkArea) {
  Init();
  MONITORINFO mi{sizeof(mi)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi));
  const RECT& work = mi.rcWork;
  RECT base;
  GetWindowRect(hwnd_, &base);
  // Each scale grows the base rect about its centre, applies it through OnScaleChanged, then
  // centres the window. The height must be the grown height where it fits, and exactly the
  // work-area height where it does not.
  for (int scale : {100, 150, 200, 250, 300}) {
    const RECT grown = ScaleRectAboutCentre(base, scale);
    window_->OnScaleChanged(scale, grown);
    window_->CenterWindow();
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    EXPECT_TRUE(rc.left >= work.left && rc.top >= work.top && rc.right <= work.right &&
                rc.bottom <= work.bottom)
        << scale << " %: {" << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom
        << "} in {" << work.left << "," << work.top << "," << work.right << "," << work.bottom
        << "}";
    const LONG height = grown.bottom - grown.top;
    EXPECT_EQ(rc.bottom - rc.top, std::min(height, work.bottom - work.top)) << scale << " %";
  }
}

// Each row of the unit list is painted over its own background: a second
// paint over the first, as a hover repaint may do, changes no pixel of it.
TEST_F(MainWindowTest, UnitListRowsPaintOnceOverTheirBackground) {
  Init();
  window_->UpdateNow();
  auto* unit = window_->Get<tk::SComboBox>(ux::id::cb_filesize_unit);
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(unit->DropDown());
  tk::SComboDropDown* popup = unit->GetDropDown();
  ASSERT_NE(popup, nullptr);
  popup->UpdateNow();
  tk::SListBox* list = popup->GetList();
  ASSERT_NE(list, nullptr);
  const RECT rc = list->GetWindowRect();
  const int rowHeight = list->GetItemHeight();
  RECT wr;
  GetWindowRect(popup->GetHwnd(), &wr);
  for (int row = 0; row < list->GetCount(); ++row) {
    // Rows are taken to start at the list's top with a uniform item height; y is the middle of row
    // `row`.
    const int y = rc.top + row * rowHeight + rowHeight / 2;
    SendMessageW(popup->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 4, y));
    // A row that does not become hot stops the test, since the pixel comparison would then not
    // test a hovered row.
    ASSERT_EQ(list->GetHotItem(), row);
    popup->UpdateNow();
    tk::RenderTarget once(wr.right - wr.left, wr.bottom - wr.top);
    tk::RenderTarget twice(once.Width(), once.Height());
    popup->Render(once);
    popup->Render(twice);
    // `twice` gets the popup's full render and then the whole tree painted a second time over it;
    // any row drawn without first filling its background would differ from `once`.
    popup->GetRoot()->PaintTree(twice);
    int differing = 0;
    for (int py = rc.top; py < rc.bottom; ++py)
      for (int px = rc.left; px < rc.right; ++px)
        differing += once.PixelAt(px, py) != twice.PixelAt(px, py);
    EXPECT_EQ(differing, 0) << "hovered row " << row;
  }
  unit->CloseUp();
}

// While the pointer is over the unit list only the row under it is drawn
// chosen, as in a Windows combo list; the box's own choice changes only with
// a click.
TEST_F(MainWindowTest, UnitListHighlightsOnlyTheHoveredRow) {
  Init();
  window_->UpdateNow();
  auto* unit = window_->Get<tk::SComboBox>(ux::id::cb_filesize_unit);
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->GetCurSel(), 0);  // KB
  ASSERT_TRUE(unit->DropDown());
  tk::SComboDropDown* popup = unit->GetDropDown();
  ASSERT_NE(popup, nullptr);
  tk::SListBox* list = popup->GetList();
  ASSERT_NE(list, nullptr);
  popup->UpdateNow();
  // Matched exactly against PixelAt values; the check counts pixels of this colour inside each
  // row's rect.
  constexpr unsigned kLit = 0xFFE5F0FF;  // the chosen and the hovered row's background
  RECT wr;
  GetWindowRect(popup->GetHwnd(), &wr);
  // Only the hovered row may show the lit colour. This includes the case where another row is
  // hovered while row 0 (KB) holds the box's choice: row 0 must then show none.
  for (int hovered = 0; hovered < list->GetCount(); ++hovered) {
    const RECT rc = list->GetItemRect(hovered);
    SendMessageW(popup->GetHwnd(), WM_MOUSEMOVE, 0,
                 MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2));
    popup->UpdateNow();
    tk::RenderTarget shown(wr.right - wr.left, wr.bottom - wr.top);
    popup->Render(shown);
    for (int row = 0; row < list->GetCount(); ++row) {
      const RECT item = list->GetItemRect(row);
      int lit = 0;
      for (int y = item.top; y < item.bottom; ++y)
        for (int x = item.left; x < item.right; ++x)
          lit += shown.PixelAt(x, y) == kLit;
      if (row == hovered)
        EXPECT_GT(lit, 0) << "row " << row << " hovered";
      else
        EXPECT_EQ(lit, 0) << "row " << row << " while row " << hovered << " is hovered";
    }
  }
  // A press outside the list closes it: KB stays chosen.
  SendMessageW(popup->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, -5));
  // A press at (−5, −5) falls outside the popup, which closes it without choosing, so the
  // selection stays at 0.
  EXPECT_EQ(unit->GetDropDown(), nullptr);
  EXPECT_EQ(unit->GetCurSel(), 0);
}

TEST_F(MainWindowTest, CloseButtonDestroysTheWindow) {
  Init();
  // The close command marks the window closing and destroys it synchronously; TearDown's IsWindow
  // check then skips a second destroy.
  ASSERT_TRUE(window_->Get(ux::id::btn_close)->FireCommand());
  EXPECT_TRUE(window_->closing);
  EXPECT_FALSE(IsWindow(hwnd_));
}

}  // namespace
