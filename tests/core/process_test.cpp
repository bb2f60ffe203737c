/*
 * Tests the process helpers: the length bounds of CopyCommandLine, RunCaptured's hand-over of a
 * child's output, its refusals, and the launchers. Each RunCaptured test starts the runner child
 * with action arguments, such as "out:10" or "text:x". It collects every piece passed to the
 * callback and compares their concatenation with the expected text. OwnConsole gives the test
 * process a fresh console, so a child reporting "console:none" shows that none was shared. The
 * launcher test points an environment variable at a temporary folder and waits for a record file
 * named after each launched program to appear there.
 */
#include "core/process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "temp_folder.h"

namespace {

// The child's path in quotes behind the Z: drive, so the whole path stays the first token of the
// command line.
const std::wstring kChild = L"\"Z:" LUMIDOR_RUNNER_CHILD L"\"";

// The same bytes the child's "out:N" action writes; Pattern(28) is "abcdefghijklmnopqrstuvwxyzab".
std::string Pattern(size_t count) {
  std::string bytes(count, '\0');
  for (size_t n = 0; n < count; ++n)
    bytes[n] = static_cast<char>('a' + n % 26);
  return bytes;
}

TEST(CopyCommandLine, RefusesEmptyAndTooLongBeforeCopying) {
  struct Case {
    const char* name;
    size_t length;
    bool copied;
  };
  // The lengths bracket the bound: 32756 characters are copied, while 32757 and anything longer
  // are refused, and so is empty text.
  const Case cases[] = {
      {"empty", 0, false},        {"one character", 1, true},
      {"longest", 32756, true},   {"exactly the limit", 32757, false},
      {"one more", 32758, false}, {"far longer", 100000, false},
  };
  for (const Case& c : cases) {
    const std::wstring text(c.length, L'x');
    std::unique_ptr<wchar_t[]> copy = CopyCommandLine(text);
    EXPECT_EQ(copy != nullptr, c.copied) << c.name;
    if (copy) {
      EXPECT_EQ(std::wstring(copy.get()), text) << c.name;
    }
  }
  // Five characters are within the bound, so a copy is made; read back as a C string it ends at
  // the embedded NUL and shows only "ab".
  EXPECT_EQ(std::wstring(CopyCommandLine(std::wstring(L"ab\0cd", 5)).get()), L"ab");
}

TEST(RunCaptured, HandsOverEverythingTheChildWrites) {
  struct Case {
    const char* name;
    std::wstring arguments;
    std::string expected;
  };
  // The sizes run from nothing, through one piece, to more than the pipe holds. In the interleaved
  // case the commas come from the arguments: "text:one," writes "one,". The joined text only
  // matches if both handles feed one capture in write order.
  const Case cases[] = {
      {"silent", L"", ""},
      {"small", L"out:10", Pattern(10)},
      {"larger than one piece", L"out:10000", Pattern(10000)},
      {"larger than the pipe", L"out:200000", Pattern(200000)},
      {"standard error interleaved", L"text:one, err:two, text:three, err:four",
       "one,two,three,four"},
      {"no standard input", L"stdin", "stdin:closed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces;
    bool result = RunCaptured(kChild + L" " + c.arguments, [&](const std::string& piece) {
      pieces.push_back(piece);
      return true;
    });
    EXPECT_TRUE(result) << c.name;
    std::string joined;
    for (const std::string& piece : pieces) {
      // No piece handed to the callback is larger than 4096 bytes.
      EXPECT_LE(piece.size(), 4096u) << c.name;
      joined += piece;
    }
    EXPECT_EQ(joined, c.expected) << c.name;
    // A silent child must cause no calls at all, not one call with an empty piece.
    if (c.expected.empty()) {
      EXPECT_TRUE(pieces.empty()) << c.name;
    }
  }
}

// The caller's console for the length of a test, its own standard handles kept.
class OwnConsole {
 public:
  // The three standard handles are saved before FreeConsole and AllocConsole, which can change
  // them.
  OwnConsole() {
    for (int i = 0; i < 3; ++i)
      saved_[i] = GetStdHandle(kHandles[i]);
    FreeConsole();
    made_ = AllocConsole() != FALSE;
  }
  // Frees the console made for the test, then puts the saved handles back so later tests write
  // where they did before.
  ~OwnConsole() {
    FreeConsole();
    for (int i = 0; i < 3; ++i)
      SetStdHandle(kHandles[i], saved_[i]);
  }
  bool Made() const { return made_; }

 private:
  static constexpr DWORD kHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE saved_[3] = {};
  bool made_ = false;
};

// The child gets no console, even from a caller that has one (which it would
// otherwise share).
TEST(RunCaptured, ChildHasNoConsole) {
  // With its own console, the test process has one that a child could share.
  OwnConsole console;
  ASSERT_TRUE(console.Made());
  std::string output;
  EXPECT_TRUE(RunCaptured(kChild + L" console", [&](const std::string& piece) {
    output += piece;
    return true;
  }));
  EXPECT_EQ(output, "console:none");
}

TEST(RunCaptured, CallbackFalseStopsTheChild) {
  TempFolder temp;
  const std::wstring mark = temp / L"finished";
  int calls = 0;
  // The callback refuses the first piece ("x"), so the child must be ended before it sleeps
  // through to "text:y" and its mark.
  bool result =
      RunCaptured(kChild + L" text:x sleep:1500 text:y mark:" + mark, [&](const std::string&) {
        ++calls;
        return false;
      });
  // Stopping through the callback still counts as success.
  EXPECT_TRUE(result);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(FileExists(mark)) << "returned only once the child had ended";
  // 2000 ms is longer than the child's 1500 ms sleep, so a child left running would have created
  // the mark by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_FALSE(FileExists(mark)) << "the child ran on";
}

TEST(RunCaptured, RefusesWhatCannotRun) {
  struct Case {
    const char* name;
    std::wstring commandLine;
  };
  const Case cases[] = {
      {"empty", L""},
      {"missing program", L"\"C:\\no\\such\\program.exe\" a"},
      {"exactly the refused length",
       kChild + L" " +
           std::wstring(kCommandLineLimit, L'x').substr(0, kCommandLineLimit - kChild.size() - 1)},
      {"longer", kChild + L" " + std::wstring(40000, L'x')},
  };
  for (const Case& c : cases) {
    int calls = 0;
    EXPECT_FALSE(RunCaptured(c.commandLine, [&](const std::string&) { return ++calls, true; }))
        << c.name;
    // A refused command line must not produce any output.
    EXPECT_EQ(calls, 0) << c.name;
  }
}

TEST(RunCaptured, AcceptsTheLongestCommandLine) {
  std::wstring commandLine = kChild + L" text:ok ";
  // Pads to 32756 characters, the longest length CopyCommandLine copies; the child still runs and
  // writes "ok".
  commandLine += std::wstring(32756 - commandLine.size(), L'x');
  ASSERT_EQ(commandLine.size(), 32756u);
  std::string joined;
  EXPECT_TRUE(RunCaptured(commandLine, [&](const std::string& piece) {
    joined += piece;
    return true;
  }));
  EXPECT_EQ(joined, "ok");
}

// Waits for a stand-in's record of its command line.
std::wstring WaitForRecord(const std::wstring& path) {
  // Polls up to 100 times, 100 ms apart, about 10 seconds, then reads whatever is there, possibly
  // nothing.
  for (int i = 0; i < 100 && !FileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string utf8 = text.str();
  return std::wstring(utf8.begin(), utf8.end());  // the records are ASCII here
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Launchers, StartSiblingsBesideTheExecutable) {
  TempFolder temp;
  ASSERT_TRUE(SetEnvironmentVariableW(L"LUMIDOR_SIBLING_RECORD", temp.Path().c_str()));

  LaunchFeedback();
  std::wstring feedback = WaitForRecord(temp / L"zazavi.exe.txt");
  EXPECT_NE(feedback.find(L"zazavi.exe"), std::wstring::npos) << feedback;
  // LaunchFeedback adds " -tab:2" at the end of the command line it starts.
  EXPECT_TRUE(EndsWith(feedback, L" -tab:2")) << feedback;

  LaunchSuiteMain(L"--back 1");
  std::wstring suite = WaitForRecord(temp / L"rizuvo.exe.txt");
  EXPECT_NE(suite.find(L"rizuvo.exe"), std::wstring::npos) << suite;
  EXPECT_TRUE(EndsWith(suite, L" --back 1")) << suite;

  // Without this deletion, WaitForRecord would find the first launch's file at once and never see
  // the ShellOpen launch.
  DeleteFileW((temp / L"zazavi.exe.txt").c_str());
  EXPECT_TRUE(ShellOpen(GetExeDir() + L"\\zazavi.exe", L"opened"));
  EXPECT_TRUE(EndsWith(WaitForRecord(temp / L"zazavi.exe.txt"), L" opened"));

  // An empty path and a missing file both make ShellOpen return false.
  EXPECT_FALSE(ShellOpen(L"", L"x"));
  EXPECT_FALSE(ShellOpen(temp / L"missing.exe", L""));
  // Cleared so that launches in later tests write no records.
  SetEnvironmentVariableW(L"LUMIDOR_SIBLING_RECORD", nullptr);
}

}  // namespace
