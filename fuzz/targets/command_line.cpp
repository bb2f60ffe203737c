// The command-line parser, two ways from one input.
// As choices: a list of elements (the program's path first, then options,
// their values and free words) is written into one command line by the
// Windows quoting rules that CommandLineToArgvW undoes (outside quotes a blank
// or tab separates; inside them it is kept; 2n backslashes before a quote are
// n backslashes and the quote opens or closes; 2n+1 are n and a literal
// quote; inside quotes two quotes are a literal quote and close them; other
// backslashes are literal; the first element ends at its closing quote or at
// the first blank, with no escapes). A table of splits as Windows makes them
// is checked once per process. The split must give the
// elements back, and the options must be those the rules of the program give
// for them: a single element gives none; "--bg N", "--bg=N", "-i V",
// "--input V" and "--input=V" are read, other options and free words are
// ignored; a "bg" that is not a decimal number of 32 bits or an option
// without its value empties the whole result.
// As raw text (UTF-8): accessors never throw, "input" and "i" agree, a value
// given back is the tail of one element, and parsing again gives the same.
#include <shellapi.h>

#include "app/command_line.h"
#include "core/text.h"
#include "support.h"

namespace {

struct Result {
  std::wstring input;
  std::wstring shortInput;
  unsigned bg;
  bool operator==(const Result& o) const {
    return input == o.input && shortInput == o.shortInput && bg == o.bg;
  }
};

Result Read(const KCommandLine& line) {
  FUZZ_CHECK(line.GetString("") == L"" && line.GetUInt("") == 0);
  FUZZ_CHECK(line.GetString("undeclared") == L"" && line.GetUInt("undeclared") == 0);
  return {line.GetString("input"), line.GetString("i"), line.GetUInt("bg")};
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::wstring> Split(const std::wstring& text) {
  int count = 0;
  wchar_t** elements = CommandLineToArgvW(text.c_str(), &count);
  FUZZ_CHECK(elements != nullptr);
  std::vector<std::wstring> list(elements, elements + count);
  LocalFree(elements);
  return list;
}

// Text made of pieces that exercise the quoting rules; never starts with "-".
// (wchar_t is 32-bit here but holds UTF-16 units, hence the written pair.)
std::wstring PickText(fuzz::Choices& choices) {
  static const wchar_t* const kPieces[] = {
      L"\\",  L"\\\\",   L"\"",           L" ",  L"\t",   L"a",        L"=", L"C:\\dir", L"\\\"",
      L"x y", L"\u5199", L"\xD83D\xDE00", L"--", L"\"\"", L"photo.jpg"};
  std::wstring text;
  const size_t pieces = choices.Below(6);
  for (size_t i = 0; i < pieces; ++i) {
    if (choices.Below(4) == 0) {
      std::string utf8;
      fuzz::AppendCodePoint(utf8, text, fuzz::PickCodePoint(choices));
    } else {
      text += choices.Pick(kPieces);
    }
  }
  if (!text.empty() && text[0] == L'-')
    text.insert(0, L"v");
  return text;
}

// One element after the first, written so that the split gives it back. A
// literal quote is written as \" or, when `tripled`, as """ (inside quotes:
// a literal quote that closes them, and a quote that opens them again).
std::wstring Quote(const std::wstring& element, bool always, bool tripled) {
  if (!always && !element.empty() && element.find_first_of(L" \t\"") == std::wstring::npos)
    return element;
  std::wstring quoted = L"\"";
  size_t slashes = 0;
  for (wchar_t c : element) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"' && tripled) {
      quoted.append(2 * slashes, L'\\');
      quoted += L"\"\"\"";
    } else {
      quoted.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
      quoted += c;
    }
    slashes = 0;
  }
  quoted.append(2 * slashes, L'\\');
  return quoted + L"\"";
}

// Splits as Windows makes them (Wine's CommandLineToArgvW gives the same):
// two quotes inside quotes are a literal quote and close the quotes.
struct Known {
  const wchar_t* line;
  std::vector<std::wstring> elements;
};

// Inside the first input's run, so that libFuzzer reports a wrong split.
bool CheckKnownSplits() {
  const Known known[] = {
      {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      {L"p \"\"\"", {L"p", L"\""}},
      {L"p \"\"\"\"", {L"p", L"\""}},
      {L"p \"\"\"\"\"", {L"p", L"\""}},
      {L"p \"\"\"\"\"\"", {L"p", L"\"\""}},
      {L"p \"\"", {L"p", L""}},
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p a\"\"b", {L"p", L"ab"}},
      {L"p \"a\"\"\"b\"", {L"p", L"a\"b"}},
      {L"p \"a\\\"b\"", {L"p", L"a\"b"}},
      {L"p \"a\\\\\"b c\"", {L"p", L"a\\b", L"c"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
      {L"p \"ab\"\"\" c\"", {L"p", L"ab\" c"}},
      {L"p \"x\"\"y\"\"z\"", {L"p", L"x\"yz"}},
      {L"p \"a\"\" b\"", {L"p", L"a\"", L"b"}},
      {L"p \"\"\"a\"", {L"p", L"\"a"}},
      {L"p a\"b\"\" c d", {L"p", L"ab\"", L"c", L"d"}},
      {L"\"p q\" \"r\"\"s\" t", {L"p q", L"r\"s t"}},
  };
  for (const Known& k : known) {
    if (Split(k.line) != k.elements) {
      std::fprintf(stderr, "line split wrongly: %ls\n", k.line);
      FUZZ_CHECK(Split(k.line) == k.elements);
    }
  }
  return true;
}

struct Case {
  std::vector<std::wstring> elements;
  std::wstring line;
  Result expected{};
};

// A "bg" value: a decimal number of 32 bits, or text that is none.
std::wstring PickBg(fuzz::Choices& choices, bool& valid, unsigned& value) {
  static const wchar_t* const kInvalid[] = {
      L"abc", L"-1",    L"4294967296", L"9999999999", L"18446744073709551617",
      L"12x", L"1001 ", L"1.5"};
  if (choices.Below(3) == 0) {
    valid = false;
    return choices.Pick(kInvalid);
  }
  valid = true;
  value = choices.Flip() ? 1001 : choices.Word();
  return std::to_wstring(value);
}

Case BuildCase(fuzz::Choices& choices) {
  static const wchar_t* const kPrograms[] = {L"C:\\Program Files\\Lumidor\\Lumidor.exe",
                                             L"Lumidor.exe", L"C:\\a b\\\\x.exe", L""};
  static const wchar_t* const kUnknown[] = {L"--foo", L"--foo=1", L"--no-bg", L"--inputs=x", L"-x"};
  Case c;
  c.elements.push_back(choices.Pick(kPrograms));
  bool bgGiven = false, inputGiven = false, error = false, bgValid = true;
  unsigned bg = 0;
  std::wstring input;
  const size_t count = choices.Below(7);
  for (size_t i = 0; i < count; ++i) {
    switch (choices.Below(6)) {
      case 0:  // each option once: a repeat has no rule of its own
        if (!bgGiven) {
          bgGiven = true;
          const std::wstring value = PickBg(choices, bgValid, bg);
          if (choices.Flip()) {
            c.elements.push_back(L"--bg=" + value);
          } else {
            c.elements.push_back(L"--bg");
            c.elements.push_back(value);
          }
        }
        break;
      case 1:
        if (!inputGiven) {
          inputGiven = true;
          input = PickText(choices);
          switch (choices.Below(3)) {
            case 0:
              c.elements.push_back(L"--input=" + input);
              break;
            case 1:
              c.elements.push_back(L"--input");
              c.elements.push_back(input);
              break;
            case 2:
              c.elements.push_back(L"-i");
              c.elements.push_back(input);
              break;
          }
        }
        break;
      case 2:
        c.elements.push_back(choices.Pick(kUnknown));
        break;
      default:
        c.elements.push_back(PickText(choices));
        break;
    }
  }
  // An option as the last element, without its value.
  if (choices.Below(8) == 0) {
    static const wchar_t* const kBare[] = {L"--bg", L"-i", L"--input"};
    const std::wstring option = choices.Pick(kBare);
    if (option == L"--bg" ? !bgGiven : !inputGiven) {
      c.elements.push_back(option);
      error = true;
    }
  }

  // The first element ends at its closing quote, or at the first blank.
  const std::wstring& program = c.elements[0];
  const bool quoteFirst =
      program.empty() || program.find_first_of(L" \t") != std::wstring::npos || choices.Flip();
  c.line = quoteFirst ? L"\"" + program + L"\"" : program;
  for (size_t i = 1; i < c.elements.size(); ++i) {
    c.line += choices.Flip() ? L" " : choices.Flip() ? L"\t" : L"  \t ";
    c.line += Quote(c.elements[i], choices.Below(4) == 0, choices.Flip());
  }
  if (choices.Below(4) == 0)
    c.line += L" ";

  if (c.elements.size() > 1 && !error && bgValid) {
    c.expected.bg = bg;
    c.expected.input = input;
    c.expected.shortInput = input;
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = CheckKnownSplits();
  (void)known;
  fuzz::Choices choices(data, size);
  const Case built = BuildCase(choices);
  FUZZ_CHECK(Split(built.line) == built.elements);
  KCommandLine parsed;
  parsed.Parse(built.line.c_str());
  FUZZ_CHECK(Read(parsed) == built.expected);

  const std::wstring text =
      MultiByteToWString(std::string(reinterpret_cast<const char*>(data), size), 65001);
  KCommandLine line;
  line.Parse(text.c_str());
  const Result first = Read(line);
  FUZZ_CHECK(first.input == first.shortInput);
  if (first.bg != 0)
    FUZZ_CHECK(text.find(L"bg") != std::wstring::npos);
  if (!first.input.empty()) {
    bool found = false;
    for (const std::wstring& element : Split(text)) {
      // The element as the parser saw it: through UTF-8 and back.
      const std::wstring seen = MultiByteToWString(WStringToMultiByte(element, 65001), 65001);
      found = found || EndsWith(seen, first.input);
    }
    FUZZ_CHECK(found);
  }
  line.Parse(text.c_str());
  FUZZ_CHECK(Read(line) == first);
  return 0;
}
