/*
 * Tests how the image engine runs an external process. EngineWatchdog decides from elapsed time
 * and the cancel flag whether a run may go on. RunEngine is checked for a missing executable, a
 * normal run, a lowered time limit and a cancel. EngineErrorLine gathers output pieces and keeps
 * the last error line. Runs use a test child driven by action arguments, so each case sets the
 * child's timing and output through its argument string.
 */
#include "engine/engine_runner.h"

#include "engine/engine_output.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The runner's test child: each argument is an action (out:N, sleep:MS, ...).
const std::wstring kChild = L"Z:" LUMIDOR_RUNNER_CHILD;

// Builds arguments for a child that writes 8 and then pauses 100 ms, `pieces` times over.
// Chatty(50) keeps writing for about five seconds, well past the 600 ms limits below, so the limit
// must stop a child whose output never goes quiet.
std::wstring Chatty(int pieces) {
  std::wstring arguments;
  for (int i = 0; i < pieces; ++i)
    arguments += L"out:8 sleep:100 ";
  return arguments;
}

}  // namespace

TEST(EngineWatchdog, StopsPastTheLimitOrOnCancel) {
  struct Case {
    const char* name;
    int64_t startedMsAgo;
    uint8_t cancel;
    bool goOn;
    bool timedOut;
  };
  // The rows expect kEngineTimeLimitMs to lie above 170000 and at most 180500 ms. They also expect
  // a time stop to be reported even when a cancel is set, while a cancel alone stops the run
  // without timedOut.
  const Case cases[] = {
      {"fresh run", 0, 0, true, false},
      {"just inside the limit", 170000, 0, true, false},
      {"past the limit", 180500, 0, false, true},
      {"past the limit and cancelled", 200000, 1, false, true},
      {"cancelled", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    ImageEngine engine;
    // The flag is set before the watchdog is built, so its very first call already sees it.
    engine.cancelRequested.exchange(c.cancel);
    bool timedOut = false;
    // Backdating the start by startedMsAgo lets a single call see that much elapsed time without
    // waiting.
    EngineWatchdog watchdog(engine, &timedOut,
                            Clock::now() - std::chrono::milliseconds(c.startedMsAgo),
                            kEngineTimeLimitMs);
    // goOn false means the run must stop; timedOut then tells a time stop from a cancel.
    EXPECT_EQ(watchdog("piece"), c.goOn) << c.name;
    EXPECT_EQ(timedOut, c.timedOut) << c.name;
  }
}

TEST(RunEngine, MissingExecutable) {
  TempFolder dir;
  // Both a path that does not exist and a path that names a folder must count as a missing engine.
  for (const std::wstring& exe : {dir / L"missing.exe", dir.Path()}) {
    ImageEngine engine;
    // Preset to true, so the expectation below shows RunEngine writes false rather than leaving
    // the value alone.
    bool timedOut = true;
    EXPECT_FALSE(engine.RunEngine(L"", &timedOut, exe));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(engine.engineMissing.load(), 1);
    // A missing engine is flagged through engineMissing alone; status stays unset.
    EXPECT_EQ(engine.status.load(), kStatusUnset);
  }
}

TEST(RunEngine, RunsToTheEnd) {
  ImageEngine engine;
  bool timedOut = true;
  // A text action runs to its end, and the preset timedOut comes back false.
  EXPECT_TRUE(engine.RunEngine(L"text:done", &timedOut, kChild));
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(engine.engineMissing.load(), 0);
}

// A lowered time limit stops an engine that keeps writing and one that is
// silent, and so does a cancel: none of them reaches its end, which would
// leave its mark file.
TEST(RunEngine, TimeLimitAndCancel) {
  struct Case {
    const char* name;
    std::wstring arguments;
    int64_t limitMs;
    int cancelAfterMs;  // -1: never
    bool result;
    bool timedOut;
  };
  const Case cases[] = {
      {"chatty past the limit", Chatty(50), 600, -1, false, true},
      {"silent past the limit", L"sleep:20000", 600, -1, false, true},
      {"chatty cancelled", Chatty(50), kEngineTimeLimitMs, 300, true, false},
      {"silent cancelled", L"sleep:20000", kEngineTimeLimitMs, 300, true, false},
  };
  TempFolder dir;
  const std::wstring mark = dir / L"ended";
  for (const Case& c : cases) {
    ImageEngine engine;
    std::thread canceller;
    // The canceller sets the flag from its own thread after cancelAfterMs, while RunEngine blocks
    // this one.
    if (c.cancelAfterMs >= 0)
      canceller = std::thread([&engine, &c] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
        engine.cancelRequested.exchange(1);
      });
    bool timedOut = false;
    // Sets the limit this run uses to c.limitMs. The cancel cases keep kEngineTimeLimitMs, so only
    // the cancel can stop them.
    ScopedEngineTimeLimit limit(c.limitMs);
    // A cancel returns true with timedOut false, and a time stop returns false. The mark action
    // comes last, so its file appears only if the child gets through every earlier action.
    EXPECT_EQ(engine.RunEngine(c.arguments + L" mark:" + mark, &timedOut, kChild), c.result)
        << c.name;
    // Joined only after RunEngine returns, so the thread never outlives the engine it writes to.
    if (canceller.joinable())
      canceller.join();
    EXPECT_EQ(timedOut, c.timedOut) << c.name;
    // An absent mark file shows the child was stopped before its last action.
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES)
        << c.name << ": ran to its end";
    EXPECT_EQ(engine.engineMissing.load(), 0) << c.name;
  }
}

TEST(EngineErrorLine, TheLastErrorLineInAnyPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string message;
  } cases[] = {
      {"none", {"crop: starting 0 ms\n", "crop: working 150 ms\n"}, ""},
      {"one", {"crop: working 150 ms\nerror: no face found\n"}, "no face found"},
      {"split over pieces", {"crop: 1 ms\nerr", "or: the chin is", " cut off\r\n"},
       "the chin is cut off"},
      {"the last of two", {"error: one\n", "error: two\n"}, "two"},
      {"unended at the end", {"x\nerror: no face found"}, "no face found"},
      {"the prefix inside a line is none", {"note: error: x\n"}, ""},
  };
  for (const Case& c : cases) {
    // Pieces are fed in arrival order. The cases expect a line split across pieces to be joined
    // and a CR LF ending to be trimmed. A final line with no newline still counts, a later error
    // line replaces an earlier one, and "error:" counts only at the start of a line.
    EngineErrorLine line;
    for (const std::string& piece : c.pieces)
      line.Feed(piece);
    EXPECT_EQ(line.Message(), c.message) << c.name;
  }
}
