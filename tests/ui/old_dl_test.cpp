// The engine set-up dialog driven by its UM_TASK codes and by the loader's
// callbacks from other threads: progress text and bar, the post-install
// step, the error state with its buttons, and how it ends. No loader lies
// beside this executable, so the dialog's own loader calls are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_app.h"
#include "ui/engine_setup.h"
#include "ui/old_dl.h"
#include "ui_named_ids.h"

namespace {

using ux::old::Dl;
namespace id = ux::id;
using Step = std::function<void(Dl&)>;

// Runs the dialog modally; one step per tick inside its loop. A dialog still
// open two seconds after the last step is ended by force: `timedOut`.
struct Script {
  // `next` indexes the step to run on the next tick. `idleTicks` counts ticks after the last step.
  Dl* dialog = nullptr;
  std::vector<Step> steps;
  size_t next = 0;
  int idleTicks = 0;
  bool timedOut = false;
};
// Timer callbacks carry no user pointer, so Tick reaches the script through this pointer, which is
// set only while RunScript runs.
Script* gScript = nullptr;

// Each 50 ms tick runs one step. Once all steps have run, the 41st idle tick (about 2 s) ends a
// dialog that is still modal with the code −2 and marks the run as timed out.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  Script& script = *gScript;
  if (script.next < script.steps.size()) {
    script.steps[script.next++](*script.dialog);
  } else if (++script.idleTicks > 40 && script.dialog->IsModalRunning()) {
    script.timedOut = true;
    script.dialog->EndDialog(-2);
  }
}

// True when the dialog ended by itself.
bool RunScript(Dl& dialog, std::vector<Step> steps) {
  Script script;
  script.dialog = &dialog;
  script.steps = std::move(steps);
  gScript = &script;
  // A thread timer with no window fires through the dialog's modal loop on this thread; DoModal
  // blocks until the dialog ends.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, Tick);
  dialog.DoModal(nullptr);
  KillTimer(nullptr, timer);
  gScript = nullptr;
  return !script.timedOut;
}

void PostProgress(Dl& dl, double percent) {
  // Both the message and the double are allocated on the heap and sent with the post; the test
  // keeps no pointer to either.
  auto* task =
      new TaskMessage{Dl::kNotifyProgress, reinterpret_cast<intptr_t>(new double(percent))};
  PostMessageW(dl.GetHwnd(), UM_TASK, reinterpret_cast<WPARAM>(task), 0);
}

// The loader's callbacks come from a thread of their own.
void FromLoaderThread(const std::function<void()>& call) {
  // Joining makes the callback finish before the step returns; anything the dialog posts to itself
  // in response lands on later ticks.
  std::thread(call).join();
}

void Click(Dl& dl, int controlId) {
  tk::SWindow* control = dl.GetRoot()->FindChildByID(controlId);
  ASSERT_NE(control, nullptr);
  control->FireCommand();
}

bool Shown(Dl& dl, int controlId) {
  tk::SWindow* control = dl.GetRoot()->FindChildByID(controlId);
  return control && control->IsVisible();
}

std::wstring Text(Dl& dl, int controlId) {
  tk::SWindow* control = dl.GetRoot()->FindChildByID(controlId);
  return control ? control->GetWindowText() : L"(none)";
}

double BarDp(Dl& dl) {
  tk::SWindow* bar = dl.GetRoot()->FindChildByID(id::progress);
  if (!bar || !bar->width)
    return -1;
  // Returns the bar's width in dp. A width of zero counts whatever its unit; a nonzero width not
  // in dp, or no width at all, gives −1.
  return bar->width->dp || bar->width->value == 0 ? bar->width->value : -1;
}

constexpr wchar_t kContent[] = L"Lumidor 正在初始化引擎，请稍等...";
constexpr wchar_t kError[] = L"很抱歉，初始化引擎失败，建议重试或联系客服帮您。";

enum class StepKind { None, Succeeds, Fails };

TEST(EngineSetupDialog, NotifyCodesAndEndStates) {
  ASSERT_NE(ProgramApp(), nullptr);
  // These factories turn a UM_TASK code, a progress value, or a loader state or progress call into
  // a Step for the script.
  auto post = [](int code) { return [code](Dl& dl) { PostTask(dl.GetHwnd(), code, 0); }; };
  auto progress = [](double percent) { return [percent](Dl& dl) { PostProgress(dl, percent); }; };
  auto loaderState = [](const wchar_t* name, int state) {
    // The inner [&] refers to the step's own copies of name and state, which outlive the joined
    // thread.
    return [name, state](Dl& dl) { FromLoaderThread([&] { dl.OnStateChanged(name, state); }); };
  };
  auto loaderProgress = [](const wchar_t* name, double percent) {
    return [name, percent](Dl& dl) { FromLoaderThread([&] { dl.OnProgress(name, percent); }); };
  };
  // The expected bar is 370 dp at 100%. A posted 42.9 shows "42%" and a bar of 158 (370 × 0.429
  // truncated); 30 shows "30%" and 111. Of the out-of-range values, the last (−5) leaves "0%" and
  // an empty bar. Loader calls count only for the exact name "vemo32" and states 1 to 3.
  struct Row {
    const char* name;
    StepKind step;
    std::vector<Step> events;
    bool endsByItself;  // otherwise btn_close ends it afterwards
    bool succeeded;
    std::vector<int> failures;  // codes given to the failure handler
    std::wstring content, rate;
    double barDp;
    bool closeShown, cancelShown, rateShown, sideButtonsShown;
  } rows[] = {
      {"progress",
       StepKind::Succeeds,
       {progress(42.9)},
       false,
       false,
       {},
       kContent,
       L"42%",
       158,
       true,
       true,
       true,
       false},
      {"progress from the loader",
       StepKind::Succeeds,
       {loaderProgress(L"vemo32", 100)},
       false,
       false,
       {},
       kContent,
       L"100%",
       370,
       true,
       true,
       true,
       false},
      {"other component, null name, other states: ignored",
       StepKind::Succeeds,
       {loaderProgress(L"vemo64", 50), loaderProgress(nullptr, 50), loaderState(L"vemo64", 1),
        loaderState(nullptr, 1), loaderState(L"VEMO32", 1), loaderState(L"vemo32", 0),
        loaderState(L"vemo32", 4), post(300)},
       false,
       false,
       {},
       kContent,
       L"",
       0,
       true,
       true,
       true,
       false},
      {"progress out of range",
       StepKind::Succeeds,
       {progress(150), progress(-5)},
       false,
       false,
       {},
       kContent,
       L"0%",
       0,
       true,
       true,
       true,
       false},
      {"installed without a step",
       StepKind::None,
       {progress(10), post(258)},
       true,
       true,
       {},
       kContent,
       L"100%",
       370,
       true,
       true,
       true,
       false},
      {"installed (loader state 1), step succeeds",
       StepKind::Succeeds,
       {loaderState(L"vemo32", 1)},
       true,
       true,
       {},
       kContent,
       L"100%",
       370,
       false,
       false,
       false,
       false},
      {"step fails",
       StepKind::Fails,
       {post(258)},
       false,
       false,
       {259},
       kError,
       L"100%",
       370,
       false,
       false,
       false,
       true},
      {"install failed (loader state 2)",
       StepKind::Succeeds,
       {progress(30), loaderState(L"vemo32", 2)},
       false,
       false,
       {257},
       kError,
       L"30%",
       111,
       true,
       false,
       false,
       true},
      {"failed after install (loader state 3)",
       StepKind::Succeeds,
       {loaderState(L"vemo32", 3)},
       false,
       false,
       {259},
       kError,
       L"",
       0,
       true,
       false,
       false,
       true},
  };
  // Each row runs on a fresh dialog. Failure codes are recorded before being passed to
  // OnEngineInitFailure, which may set `retry`.
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dl dl;
    dl.SetTitle(L"Lumidor");
    dl.component = L"vemo32";
    bool retry = false;
    std::vector<int> failures;
    dl.SetOnFailure([&](Dl* dialog, Dl::knotify code) {
      failures.push_back(code);
      OnEngineInitFailure(dialog, code, &retry);
    });
    // With StepKind::None no post-install step is set, so the installed code alone ends the dialog
    // as succeeded.
    if (row.step != StepKind::None) {
      bool result = row.step == StepKind::Succeeds;
      dl.SetPostInstall([result] { return result; });
    }
    std::vector<Step> steps = row.events;
    if (!row.endsByItself) {
      // The empty step spends one tick so the events' posted messages are handled before the
      // checks.
      steps.push_back([](Dl&) {});  // the last posts arrive
      steps.push_back([&](Dl& d) {
        EXPECT_EQ(Text(d, id::tx_content), row.content);
        EXPECT_EQ(Shown(d, id::btn_close), row.closeShown);
        EXPECT_EQ(Shown(d, id::btn_cancel), row.cancelShown);
        EXPECT_EQ(Shown(d, id::tx_rate), row.rateShown);
        EXPECT_FALSE(Shown(d, id::btn_ok));
        EXPECT_EQ(Shown(d, id::btn_left), row.sideButtonsShown);
        EXPECT_EQ(Shown(d, id::btn_right), row.sideButtonsShown);
        if (row.sideButtonsShown) {
          EXPECT_EQ(Text(d, id::btn_left), L"联系客服");
          EXPECT_EQ(Text(d, id::btn_right), L"立即重试");
        }
        // Closed by its close button where it is shown, else by WM_CLOSE.
        if (row.closeShown)
          Click(d, id::btn_close);
        else
          PostMessageW(d.GetHwnd(), WM_CLOSE, 0, 0);
      });
    }
    // True only if the dialog ended without the script's timeout, either by itself or by the close
    // in the last step.
    EXPECT_TRUE(RunScript(dl, steps));
    EXPECT_EQ(Text(dl, id::tx_rate), row.rate);
    EXPECT_EQ(BarDp(dl), row.barDp);
    EXPECT_EQ(dl.IsSucceeded(), row.succeeded);
    EXPECT_EQ(failures, row.failures);
    EXPECT_FALSE(retry);
  }
}

// While the post-install step runs, clicks on cancel, ok and close and a WM_CLOSE are all refused.
// The dialog stays modal until the event lets the step return true.
TEST(EngineSetupDialog, CloseIsRefusedWhileTheStepRuns) {
  ASSERT_NE(ProgramApp(), nullptr);
  // A manual-reset event that starts unset holds the step until the last script step sets it.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Dl dl;
  dl.component = L"vemo32";
  dl.SetPostInstall([release] { return WaitForSingleObject(release, 10000) == WAIT_OBJECT_0; });
  bool ok = RunScript(
      dl, {[](Dl& d) { PostTask(d.GetHwnd(), Dl::kNotifyInstalled, 0); },
           [](Dl& d) {
             EXPECT_FALSE(Shown(d, id::btn_close));
             EXPECT_FALSE(Shown(d, id::btn_cancel));
             EXPECT_FALSE(Shown(d, id::tx_rate));
             Click(d, id::btn_cancel);
             Click(d, id::btn_ok);
             Click(d, id::btn_close);
             PostMessageW(d.GetHwnd(), WM_CLOSE, 0, 0);
           },
           [](Dl& d) { EXPECT_TRUE(d.IsModalRunning()); }, [release](Dl&) { SetEvent(release); }});
  CloseHandle(release);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(dl.IsSucceeded());
}

// The loader may report the installation more than once: only the first
// report starts the post-install step.
TEST(EngineSetupDialog, RepeatedInstalledReportRunsTheStepOnce) {
  ASSERT_NE(ProgramApp(), nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Shared ownership keeps the counter alive for as long as any copy of the step still holds it.
  auto runs = std::make_shared<std::atomic<int>>(0);
  Dl dl;
  dl.component = L"vemo32";
  dl.SetPostInstall([release, runs] {
    ++*runs;
    return WaitForSingleObject(release, 10000) == WAIT_OBJECT_0;
  });
  auto installed = [](Dl& d) { FromLoaderThread([&] { d.OnStateChanged(L"vemo32", 1); }); };
  // Two installed reports, two idle ticks, and then the release that lets the single step finish.
  bool ok = RunScript(
      dl, {installed, installed, [](Dl&) {}, [](Dl&) {}, [release](Dl&) { SetEvent(release); }});
  EXPECT_TRUE(ok);
  EXPECT_TRUE(dl.IsSucceeded());
  // The 200 ms gives a second start time to bump the counter before it is read.
  Sleep(200);  // a second step would have started by now
  EXPECT_EQ(runs->load(), 1);
  CloseHandle(release);
}

TEST(EngineSetupDialog, FailureButtons) {
  ASSERT_NE(ProgramApp(), nullptr);
  Dl dl;
  dl.component = L"vemo32";
  bool retry = false;
  dl.SetOnFailure([&](Dl* dialog, Dl::knotify code) { OnEngineInitFailure(dialog, code, &retry); });
  int leftClicks = 0;
  // After an install failure, OnEngineInitFailure sets up the side buttons. The left one is then
  // replaced by a handler that answers false, and the right one sets `retry` and ends the dialog
  // unsucceeded.
  bool ok = RunScript(dl, {[](Dl& d) { PostTask(d.GetHwnd(), Dl::kNotifyInstallFailed, 0); },
                           [&](Dl& d) {
                             // A left action that answers false keeps the dialog open.
                             d.SetButtonHandler(true, [&] {
                               ++leftClicks;
                               return false;
                             });
                             Click(d, id::btn_left);
                           },
                           [&](Dl& d) {
                             EXPECT_TRUE(d.IsModalRunning());
                             EXPECT_FALSE(retry);
                             Click(d, id::btn_right);
                           }});
  EXPECT_TRUE(ok);
  EXPECT_EQ(leftClicks, 1);
  EXPECT_TRUE(retry);
  EXPECT_FALSE(dl.IsSucceeded());

  // Other codes leave the buttons alone.
  Dl other;
  // kNotifyInstalled is not a failure code, so no button handlers are set. OnRetryEngineInit sets
  // its flag and returns true.
  OnEngineInitFailure(&other, Dl::kNotifyInstalled, &retry);
  EXPECT_FALSE(other.onLeft || other.onRight);
  bool again = false;
  EXPECT_TRUE(OnRetryEngineInit(&again));
  EXPECT_TRUE(again);
}

TEST(EngineSetupDialog, WithoutTitleOrComponent) {
  ASSERT_NE(ProgramApp(), nullptr);
  Dl dl;
  std::wstring content = L"(unset)";
  bool ok = RunScript(dl, {[&](Dl& d) {
                        // With no title the content text is empty, and cancel ends the dialog
                        // unsucceeded.
                        content = Text(d, id::tx_content);
                        Click(d, id::btn_cancel);
                      }});
  EXPECT_TRUE(ok);
  EXPECT_EQ(content, L"");
  EXPECT_FALSE(dl.IsSucceeded());

  Dl titled;
  titled.SetTitle(L"Lumidor");
  // SetTitle fills `content` with the set-up wording, which begins with the title.
  EXPECT_EQ(titled.content, kContent);
}

}  // namespace
