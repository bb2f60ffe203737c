// Converter: -o DIR --format original|jpeg|png|webp --suffix S [--exif]
// [--width N] [--height N] [--max-size KB | --lossless | --quality N]
// [--overwrite all] [--verbose LEVEL] INPUT; writes DIR/<stem><S>.<ext>.
#include <map>
#include <set>

#include "cli/frontend.h"
#include "imaging/image.h"
#include "imaging/tasks.h"

namespace {

using frontend::Args;
using imaging::Error;

// Options that take no value; any option in kValued consumes the next argument as its value.
const std::set<std::wstring> kFlags = {L"--exif", L"--lossless"};
const std::set<std::wstring> kValued = {L"-o",        L"--format",    L"--suffix",
                                        L"--width",   L"--height",    L"--max-size",
                                        L"--quality", L"--overwrite", L"--verbose"};

int Main(const Args& args, frontend::Progress& progress) {
  std::map<std::wstring, std::wstring> opts;
  std::wstring input;
  // The first argument that is not a known option is the input. Any other such argument that
  // starts with '-' is an unknown option, and a second bare argument is rejected.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    const bool flag = kFlags.count(a) > 0;
    if (!flag && !kValued.count(a)) {
      if (!a.empty() && a[0] == L'-')
        throw Error("unknown option '" + frontend::Utf8(a) + "'");
      if (!input.empty())
        throw Error("only one input file is accepted");
      input = a;
      continue;
    }
    if (opts.count(a))
      throw Error("option " + frontend::Utf8(a) + " given twice");
    if (!flag && i + 1 >= args.size())
      throw Error("option " + frontend::Utf8(a) + " needs a value");
    // The value is taken as it stands, even if it starts with '-', so "--suffix -small" works.
    // Flags are stored with an empty value.
    opts[a] = flag ? L"" : args[++i];
  }
  if (input.empty())
    throw Error("no input file");
  // The three required options must also have non-empty values, since an empty value is accepted
  // as an argument.
  for (const wchar_t* required : {L"-o", L"--format", L"--suffix"})
    if (!opts.count(required) || opts[required].empty())
      throw Error(frontend::Utf8(required) + " is required");
  // Each count is 0 or 1 because duplicates were already rejected, so a sum above 1 means two of
  // the three were given.
  if (opts.count(L"--max-size") + opts.count(L"--lossless") + opts.count(L"--quality") > 1)
    throw Error("--max-size, --lossless and --quality exclude each other");
  imaging::ConvertOptions o;
  o.input = input;
  o.outputDir = opts[L"-o"];
  o.format = frontend::Utf8(opts[L"--format"]);
  o.suffix = opts[L"--suffix"];
  // Keeps the suffix from moving the output out of the -o folder or onto another drive.
  if (o.suffix.find_first_of(L"/\\:") != std::wstring::npos)
    throw Error("--suffix must not hold a path");
  o.exif = opts.count(L"--exif") > 0;
  o.lossless = opts.count(L"--lossless") > 0;
  if (opts.count(L"--width"))
    o.width = int(frontend::ParseNumber(opts[L"--width"], 1, imaging::kMaxSide, "--width"));
  if (opts.count(L"--height"))
    o.height = int(frontend::ParseNumber(opts[L"--height"], 1, imaging::kMaxSide, "--height"));
  if (opts.count(L"--max-size"))
    o.maxSizeKb = frontend::ParseNumber(opts[L"--max-size"], 1, 1u << 30, "--max-size");
  if (opts.count(L"--quality"))
    o.quality = int(frontend::ParseNumber(opts[L"--quality"], 1, 100, "--quality"));
  if (opts.count(L"--overwrite")) {
    if (opts[L"--overwrite"] != L"all")
      throw Error("--overwrite accepts only 'all'");
    o.overwrite = true;
  }
  // The level is checked to be 0 to 9 even when it is 0, but only a level above 0 turns progress
  // lines on.
  if (opts.count(L"--verbose") && frontend::ParseNumber(opts[L"--verbose"], 0, 9, "--verbose") > 0)
    progress.Enable("imc");
  const imaging::Path out =
      imaging::Convert(o, [&progress](const char* what) { progress.Stage(what); });
  // An empty path from Convert gives exit code 1 without an error line.
  return out.empty() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return frontend::Run(argc, argv, Main);
}
