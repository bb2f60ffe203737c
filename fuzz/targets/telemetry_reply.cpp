// The collector's reply. The verdict is true exactly when the INI text holds
// section "common" with key "result" whose value is the integer 1; the text
// may be framed (2-byte length, kind, CRC-32 of the text), a frame with a
// wrong CRC is refused, and so is text that is not UTF-8 (a leading
// byte-order mark is skipped) or not INI (a line that is neither a comment, a
// section nor "key=value", a duplicate section or key).
// The value is read as an integer: an optional sign and decimal digits whose
// value fits in 32 bits; any other value counts as 0.
// Checked three ways: a table of replies with known verdicts (once per
// process, with the first input); replies built from the input's choices
// (with results drawn from the whole integer range), whose verdict follows
// from how they were built; and the raw input, whose verdict framing never
// changes.
#include <map>
#include <set>

#include "support.h"
#include "telemetry/protocol.h"

namespace {

using Protocol = kis::telvo::Protocol;

std::string Frame(const std::string& text, uint8_t kind, uint32_t crcDelta) {
  const size_t n = text.size() + Protocol::kReplyHeaderSize;
  const uint32_t crc = BodyCrc32(text.data(), text.size()) ^ crcDelta;
  std::string framed{char(n & 0xFF), char(n >> 8), char(kind)};
  for (int i = 0; i < 4; ++i)
    framed += char(crc >> (8 * i));
  return framed + text;
}

bool LooksFramed(const std::string& reply, uint8_t kind) {
  const size_t n = reply.size();
  return n > Protocol::kReplyHeaderSize &&
         size_t(uint8_t(reply[0]) | uint8_t(reply[1]) << 8) == n && uint8_t(reply[2]) == kind;
}

uint8_t Kind() {
  return uint8_t(Protocol().kind & 0xFF);
}

struct Known {
  std::string reply;
  bool accepted;
};

std::vector<Known> KnownReplies() {
  const std::string ok = "[common]\nresult=1";
  return {
      {ok, true},
      {"[common]\r\nresult=1\r\n", true},
      {"[common]\nresult = 1\n", true},
      {"\xEF\xBB\xBF" + ok, true},
      {"; collector 2\n[other]\nx=y\n[common]\nresult=1\n", true},
      {Frame(ok, Kind(), 0), true},
      {"", false},
      {"[common]\nresult=0", false},
      {"[common]\nresult=2", false},
      {"[common]\nresult=-1", false},
      {"[common]\nresult=11", false},
      {"[common]\nresult=4294967297", false},
      {"[common]\nresult=1.0", false},
      {"[common]\nresult=3", false},
      {"[common]\nresult=+1", true},
      {"[common]\nresult=0001", true},
      {"[common]\nresult=-2147483647", false},
      {"[common]\nresult=2147483649", false},
      {"[common]\nresult=abc", false},
      {"[common]\nresult=", false},
      {"[other]\nresult=1", false},
      {"[Common]\nresult=1", false},
      {"[common]\nResult=1", false},
      {"result=1", false},
      {"[common]\nresult=1\nresult=1", false},
      {"[common]\nresult=1\n[common]\nx=1", false},
      {"[common]\nresult=1\ngarbage", false},
      {"[common]\nresult=1\n; \xFF", false},
      {Frame(ok, Kind(), 1), false},
      {Frame(ok, Kind(), 0x80000000), false},
  };
}

// Builds a reply line by line and judges it by the rules above. As the INI
// reader has it, keys before any section and the sections share one set of
// names, and a section left without keys is dropped when the next one
// starts, so naming it again is no duplicate.
struct Builder {
  std::string text;
  bool parses = true;
  bool utf8 = true;
  std::map<std::string, std::set<std::string>> sections;
  std::set<std::string> topKeys;
  std::string section;       // "" before the first section
  bool resultIsOne = false;  // common.result, when given, reads as 1
  bool hasResult = false;

  void Section(const std::string& name) {
    text += "[" + name + "]";
    if (!section.empty() && sections[section].empty())
      sections.erase(section);
    parses = parses && topKeys.count(name) == 0 && sections.count(name) == 0;
    sections[name];
    section = name;
  }
  // value: its text, and whether it reads as the integer 1.
  void Key(const std::string& key, const std::string& value, bool one, bool spaced) {
    text += key + (spaced ? " = " : "=") + value;
    if (section.empty()) {
      parses = parses && sections.count(key) == 0 && topKeys.insert(key).second;
      return;
    }
    parses = parses && sections[section].insert(key).second;
    if (section == "common" && key == "result") {
      resultIsOne = one;
      hasResult = true;
    }
  }
  bool Accepted() const { return parses && utf8 && hasResult && resultIsOne; }
};

// A value for a key: from a table, or an integer of any size written with
// or without a sign and leading zeros. `one` tells whether it reads as 1.
std::string PickValue(fuzz::Choices& choices, bool& one) {
  static const char* const kValues[] = {"1",   "1",   "0", "2",          "-1",  "10",
                                        "1.0", "abc", "",  "4294967297", "0x1", "1 1"};
  if (choices.Flip()) {
    const std::string value = choices.Pick(kValues);
    one = value == "1";
    return value;
  }
  static const char* const kSigns[] = {"", "", "+", "-"};
  const std::string sign = choices.Pick(kSigns);
  uint64_t magnitude = 0;
  switch (choices.Below(4)) {
    case 0:
      magnitude = choices.Below(10);
      break;
    case 1:
      magnitude = choices.Word();
      break;
    case 2:
      magnitude = choices.Word64();
      break;
    case 3:  // near the ends of 32 bits
      magnitude = (uint64_t(1) << 31) - 2 + choices.Below(4);
      break;
  }
  one = magnitude == 1 && sign != "-";
  return sign + std::string(choices.Below(3), '0') + std::to_string(magnitude);
}

std::string BuildReply(fuzz::Choices& choices, bool& accepted) {
  static const char* const kSections[] = {"common", "common", "other", "Common", "common2"};
  static const char* const kKeys[] = {"result", "result", "Result", "other", "results"};
  Builder b;
  if (choices.Flip())
    b.text = "\xEF\xBB\xBF";
  const size_t lines = choices.Below(7);
  for (size_t i = 0; i < lines; ++i) {
    switch (choices.Below(8)) {
      case 0:
      case 1:
        b.Section(choices.Pick(kSections));
        break;
      case 2:
      case 3:
      case 4: {
        const std::string key = choices.Pick(kKeys);
        bool one = false;
        const std::string value = PickValue(choices, one);
        b.Key(key, value, one, choices.Flip());
      } break;
      case 5: {
        std::string utf8;
        std::wstring utf16;
        const size_t length = choices.Below(10);
        for (size_t k = 0; k < length; ++k)
          fuzz::AppendCodePoint(utf8, utf16, fuzz::PickCodePoint(choices));
        b.text += (choices.Flip() ? ";" : "#") + utf8;
        break;
      }
      case 6:
        if (choices.Flip()) {
          b.text += "; \xFF";  // not UTF-8
          b.utf8 = false;
        }
        break;
      case 7:
        b.text += choices.Flip() ? "garbage" : "=1";
        b.parses = false;
        break;
    }
    b.text += choices.Flip() ? "\r\n" : "\n";
  }
  accepted = b.Accepted();
  const size_t framing = b.text.empty() ? 0 : choices.Below(3);
  if (framing == 1)
    return Frame(b.text, Kind(), 0);
  if (framing == 2) {
    accepted = false;
    return Frame(b.text, Kind(), 1 + choices.Word() % 0xFFFFFFFF);
  }
  return b.text;
}

// Inside the first input's run, so that libFuzzer reports a wrong verdict.
bool CheckKnownReplies() {
  const Protocol protocol;
  for (const Known& known : KnownReplies()) {
    if (protocol.CheckResponse(known.reply) != known.accepted) {
      std::fprintf(stderr, "reply judged wrongly: \"%s\"\n", known.reply.c_str());
      FUZZ_CHECK(protocol.CheckResponse(known.reply) == known.accepted);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = CheckKnownReplies();
  (void)known;
  const Protocol protocol;
  fuzz::Choices choices(data, size);
  bool expected = false;
  const std::string built = BuildReply(choices, expected);
  FUZZ_CHECK(protocol.CheckResponse(built) == expected);

  const std::string reply(reinterpret_cast<const char*>(data), size);
  const bool accepted = protocol.CheckResponse(reply);
  if (LooksFramed(reply, Kind()) || size + Protocol::kReplyHeaderSize > 0xFFFF)
    return 0;
  FUZZ_CHECK(protocol.CheckResponse(Frame(reply, Kind(), 0)) == accepted);
  if (!reply.empty())
    FUZZ_CHECK(!protocol.CheckResponse(Frame(reply, Kind(), 1)));
  return 0;
}
