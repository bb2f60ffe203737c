// Inference engine: -t human_matting | crop3 | add_background | jout.
#include <cstdio>
#include <map>
#include <set>

#include "cli/frontend.h"
#include "imaging/image.h"
#include "imaging/tasks.h"

namespace {

using frontend::Args;
using imaging::Error;

// The options a task must be given and the ones it may also take; -t and --verbose apply to every
// task.
struct Task {
  std::set<std::wstring> required;
  std::set<std::wstring> optional;
};

// Built on first use as a function-local static, so its initialisation does not depend on other
// globals.
const std::map<std::wstring, Task>& Tasks() {
  static const std::map<std::wstring, Task> tasks = {
      {L"human_matting", {{L"-i", L"-o"}, {L"--matting_model"}}},
      {L"crop3", {{L"-i", L"-o", L"--width", L"--height"}, {L"--cover"}}},
      {L"add_background", {{L"-i", L"-o", L"-c", L"-k"}, {}}},
      {L"jout", {{L"-i", L"-o", L"--kib"}, {}}},
  };
  return tasks;
}

const std::set<std::wstring> kFlags = {L"--verbose", L"--cover"};
const std::set<std::wstring> kValued = {
    L"-t", L"-i", L"-o", L"--matting_model", L"--width", L"--height", L"-c", L"-k", L"--kib"};

// Unlike the converter, this tool takes no bare argument: every argument must be a known option or
// the value of one.
std::map<std::wstring, std::wstring> ParseOptions(const Args& args) {
  std::map<std::wstring, std::wstring> opts;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    const bool flag = kFlags.count(a) > 0;
    if (!flag && !kValued.count(a))
      throw Error("unknown option '" + frontend::Utf8(a) + "'");
    if (opts.count(a))
      throw Error("option " + frontend::Utf8(a) + " given twice");
    if (!flag && i + 1 >= args.size())
      throw Error("option " + frontend::Utf8(a) + " needs a value");
    opts[a] = flag ? L"" : args[++i];
  }
  return opts;
}

int Main(const Args& args, frontend::Progress& progress) {
  auto opts = ParseOptions(args);
  // A missing -t is looked up as an empty name, which no task has, so it gets the same message as
  // an unknown task.
  const auto task = Tasks().find(opts.count(L"-t") ? opts[L"-t"] : L"");
  if (task == Tasks().end())
    throw Error("-t needs one of human_matting, crop3, add_background, jout");
  // Unused options are rejected before missing ones are reported. For example, "-t jout --width 5"
  // fails on --width even though --kib is also missing.
  for (const auto& [name, value] : opts) {
    if (name != L"-t" && name != L"--verbose" && !task->second.required.count(name) &&
        !task->second.optional.count(name))
      throw Error("option " + frontend::Utf8(name) + " does not apply to " +
                  frontend::Utf8(task->first));
  }
  for (const auto& name : task->second.required)
    if (!opts.count(name))
      throw Error(frontend::Utf8(task->first) + " needs " + frontend::Utf8(name));
  // Both are required by every task, so they are present here; only emptiness remains to be
  // checked.
  const imaging::Path in = opts[L"-i"], out = opts[L"-o"];
  if (in.empty() || out.empty())
    throw Error("-i and -o need a file name");
  // Progress starts only after every check has passed, so an argument error prints no progress
  // line.
  if (opts.count(L"--verbose"))
    progress.Enable("inference");
  auto stage = [&progress](const char* what) { progress.Stage(what); };
  const std::wstring& t = task->first;
  // The models are looked up in a models folder beside the executable, not in the working
  // directory.
  const imaging::Path models = imaging::Path(frontend::ExeDir()) / L"models";
  if (t == L"human_matting") {
    // The stage is set before each load, so an enabled ticker reports the loading time too.
    progress.Stage("loading the person model");
    const auto people = imaging::PersonSegmenter::Load(models / imaging::kPersonModel);
    imaging::HumanMatting(in, out, people, stage);
  } else if (t == L"crop3") {
    // These sides are capped at 9999 here, independent of kMaxSide.
    const int w = int(frontend::ParseNumber(opts[L"--width"], 1, 9999, "--width"));
    const int h = int(frontend::ParseNumber(opts[L"--height"], 1, 9999, "--height"));
    progress.Stage("loading the face model");
    const auto faces = imaging::FaceDetector::Load(models / imaging::kFaceModel);
    const imaging::CropReport report =
        imaging::CropToHead(in, out, w, h, opts.count(L"--cover") > 0, faces, stage);
    // The note is printed only when --verbose is on, because Note needs an enabled Progress.
    if (report.enlargement > imaging::kMaxSharpEnlargement) {
      char note[160];
      // snprintf cuts the text off at 159 characters if the number were ever long enough to
      // overflow the buffer.
      snprintf(note, sizeof note,
               "the photo is small for this size: its pixels are enlarged %.1f times;"
               " a larger photo gives a sharper result",
               report.enlargement);
      progress.Note(note);
    }
  } else if (t == L"add_background") {
    uint8_t rgb[3];
    if (!imaging::ParseColour(frontend::Utf8(opts[L"-c"]), rgb))
      throw Error("-c needs a colour of six hexadecimal digits, got '" +
                  frontend::Utf8(opts[L"-c"]) + "'");
    // The colour is checked before any image work. The size limit, 1 to 2^30, is parsed here
    // inside the call arguments.
    imaging::AddBackground(in, out, rgb, frontend::ParseNumber(opts[L"-k"], 1, 1u << 30, "-k"),
                           stage);
  } else {
    imaging::JpegWithin(in, out, frontend::ParseNumber(opts[L"--kib"], 1, 1u << 30, "--kib"),
                        stage);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return frontend::Run(argc, argv, Main);
}
